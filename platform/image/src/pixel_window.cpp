/*
 * Parses a half-open pixel rectangle from text and separately checks it against a frame size, so
 * negative corners pass the parser and are refused only by the check.
 */
#include "pv/pixel_window.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "pv/text.h"

namespace pv {

bool parse_pixel_window(const std::string& text, PixelWindow* window, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "region '" + text + "': " + why;
        return false;
    };
    int v[4];
    int count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string part = trim(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // A fifth part is refused before it could be stored past the end of v.
        if (count == 4) return fail("expected four numbers x0,y0,x1,y1");
        char* end = nullptr;
        errno = 0;
        const long n = part.empty() ? 0 : std::strtol(part.c_str(), &end, 10);
        // An empty part skips strtol and leaves end null, so it must be tested before *end is
        // read.
        if (part.empty() || *end != '\0') return fail("'" + part + "' is not a whole number");
        // Where long has 64 bits, 3000000000 parses without ERANGE, so the int limits are tested
        // too.
        if (errno == ERANGE || n < INT_MIN || n > INT_MAX)
            return fail("'" + part + "' is too large");
        v[count++] = static_cast<int>(n);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (count != 4) return fail("expected four numbers x0,y0,x1,y1");
    const PixelWindow w{v[0], v[1], v[2], v[3]};
    // Equal corners fail as well: 5,5,5,9 has no columns. A failure leaves *window as it was.
    if (w.x1 <= w.x0 || w.y1 <= w.y0)
        return fail(
            "x1 must be greater than x0 and y1 greater than y0 (x1 and y1 are "
            "excluded)");
    *window = w;
    return true;
}

bool check_window_in_frame(const PixelWindow& window, int width, int height, std::string* error) {
    // x1 may equal width: 0,0,640,480 fits a 640 x 480 frame.
    if (!window.empty() && window.x0 >= 0 && window.y0 >= 0 && window.x1 <= width &&
        window.y1 <= height)
        return true;
    if (error)
        *error = "region '" + to_string(window) + "' is outside the " + std::to_string(width) +
                 "x" + std::to_string(height) + " frame (pixels 0,0 to " + std::to_string(width) +
                 "," + std::to_string(height) + ", the end excluded)";
    return false;
}

std::string to_string(const PixelWindow& w) {
    return std::to_string(w.x0) + "," + std::to_string(w.y0) + "," + std::to_string(w.x1) + "," +
           std::to_string(w.y1);
}

}  // namespace pv
