// Float RGBA image of the render plus named extra buffers of the same size.
//
// Pixels are stored row by row, top row first (raster y = row).
//
// Thread safety: distinct pixels may be written from different threads at
// once; adding buffers must happen before rendering starts. reset() and
// add_buffer() clear large buffers on TBB's threads and return when done.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pv/vecmath.h"

namespace pv {

// True when a width x height frame with `extra_buffers` buffers beside the
// colour fits the pixel budget (pv/pixel_budget.h), counting the copy made
// when it is written; else false with a text giving the size. Renderers call
// it before reset().
bool check_film_size(int width, int height, int extra_buffers, std::string* error);

class Film {
  public:
    Film() = default;
    Film(int width, int height) { reset(width, height); }
    void reset(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    Color4f& at(int x, int y) { return color_[std::size_t(y) * width_ + x]; }
    const Color4f& at(int x, int y) const { return color_[std::size_t(y) * width_ + x]; }
    const std::vector<Color4f>& color() const { return color_; }
    std::vector<Color4f>& color() { return color_; }

    // Adds (or clears) an extra buffer called name, filled with (0, 0, 0, 0).
    void add_buffer(const std::string& name);
    std::vector<Color4f>* buffer(const std::string& name);
    const std::vector<Color4f>* buffer(const std::string& name) const;
    std::vector<std::string> buffer_names() const;

  private:
    int width_ = 0, height_ = 0;
    std::vector<Color4f> color_;
    std::map<std::string, std::vector<Color4f>> extra_;
};

}  // namespace pv
