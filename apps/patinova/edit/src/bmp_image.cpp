/*
 * Makes BMP files in memory by two routes that share one 14-byte file header. Float RGBA pixels
 * are rounded to 24-bit colour and written bottom row first; a packed bitmap with a 40-byte info
 * header is checked and copied whole behind a new header. All numbers are written low byte first
 * whatever the machine's own order. An empty string means that the input was refused.
 */
#include "editor/bmp_image.h"

#include <algorithm>
#include <cstring>

namespace pv::editor {

namespace {

void put16(std::string& s, std::size_t at, std::uint32_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::string file_header(std::size_t total, std::size_t pixels_at) {
    std::string h(14, '\0');
    h[0] = 'B';
    h[1] = 'M';
    put32(h, 2, static_cast<std::uint32_t>(total));
    put32(h, 10, static_cast<std::uint32_t>(pixels_at));
    return h;
}

}  // namespace

std::string encode_bmp(int width, int height, const float* rgba) {
    if (width <= 0 || height <= 0 || rgba == nullptr) return std::string();
    // Rows are padded to a multiple of 4 bytes: a width of 3 gives 9 bytes, stored as 12.
    const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t(3);
    const std::size_t pixels = row * static_cast<std::size_t>(height);
    std::string out = file_header(54 + pixels, 54);
    std::string info(40, '\0');
    put32(info, 0, 40);
    put32(info, 4, static_cast<std::uint32_t>(width));
    put32(info, 8, static_cast<std::uint32_t>(height));  // positive: bottom-up rows
    put16(info, 12, 1);
    put16(info, 14, 24);
    put32(info, 20, static_cast<std::uint32_t>(pixels));
    out += info;
    out.resize(54 + pixels, '\0');
    auto byte = [](float v) {
        // The negated test sends NaN to 0 as well; 0.5 becomes 128.
        if (!(v > 0.0f)) return 0;
        if (v >= 1.0f) return 255;
        return static_cast<int>(v * 255.0f + 0.5f);
    };
    for (int y = 0; y < height; ++y) {
        // Source row 0 is the top one, so it lands last in the file.
        char* dst = &out[54 + row * static_cast<std::size_t>(height - 1 - y)];
        const float* src = rgba + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, src += 4) {
            *dst++ = static_cast<char>(byte(src[2]));
            *dst++ = static_cast<char>(byte(src[1]));
            *dst++ = static_cast<char>(byte(src[0]));
        }
    }
    return out;
}

std::string dib_to_bmp(const std::uint8_t* dib, std::size_t size) {
    if (dib == nullptr || size < 40 || get32(dib) != 40) return std::string();
    const std::int32_t w = static_cast<std::int32_t>(get32(dib + 4));
    const std::int32_t h = static_cast<std::int32_t>(get32(dib + 8));
    const int bits = dib[14] | dib[15] << 8;
    if (w <= 0 || h == 0 || (bits != 24 && bits != 32)) return std::string();
    const std::size_t row = (static_cast<std::size_t>(w) * bits / 8 + 3) & ~std::size_t(3);
    // A negative height marks top-down rows; widening before the negation keeps the lowest 32-bit
    // value from overflowing.
    const std::size_t rows = static_cast<std::size_t>(h < 0 ? -std::int64_t(h) : h);
    if (size < 40 + row * rows) return std::string();
    std::string out = file_header(14 + size, 14 + 40);
    out.append(reinterpret_cast<const char*>(dib), size);
    return out;
}

}  // namespace pv::editor
