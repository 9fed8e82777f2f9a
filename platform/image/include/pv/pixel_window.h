// A rectangle of pixels of a frame: columns x0 <= x < x1 and rows
// y0 <= y < y1 (half-open; raster y = 0 is the top row). Renderers shade only
// the pixels of the window, with exactly the values a render of the whole
// frame gives them, and image files store the window as their data window.
//
// Thread safety: plain values and pure functions.
#pragma once

#include <string>

namespace pv {

struct PixelWindow {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    int width() const { return x1 > x0 ? x1 - x0 : 0; }
    int height() const { return y1 > y0 ? y1 - y0 : 0; }
    bool empty() const { return width() == 0 || height() == 0; }
    bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    bool operator==(const PixelWindow& o) const {
        return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
    }
    bool operator!=(const PixelWindow& o) const { return !(*this == o); }
};

// The whole frame.
inline PixelWindow full_window(int width, int height) {
    return PixelWindow{0, 0, width, height};
}

// The window to render: the whole frame when window is empty (no region
// given), else window itself.
inline PixelWindow window_or_full(const PixelWindow& window, int width, int height) {
    return window.empty() ? full_window(width, height) : window;
}

// "x0,y0,x1,y1": four integers separated by commas (blanks allowed), with
// x0 < x1 and y0 < y1. False with a text naming the value otherwise.
bool parse_pixel_window(const std::string& text, PixelWindow* window, std::string* error);

// True when window is not empty and lies inside a width x height frame; false
// with a text naming the window and the frame otherwise.
bool check_window_in_frame(const PixelWindow& window, int width, int height, std::string* error);

// "x0,y0,x1,y1", the form parse_pixel_window() reads.
std::string to_string(const PixelWindow& window);

}  // namespace pv
