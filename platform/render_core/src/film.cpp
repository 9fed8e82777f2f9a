#include "pv/film.h"

#include <algorithm>

#include "pv/pixel_budget.h"

#if !defined(PV_PLAIN_THREADS)
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#endif

namespace pv {

namespace {

// Buffers of at least this many pixels (1 MiB) are cleared on all cores: a
// frame's buffers are cleared before every frame, and one core clearing
// 11 MB is a serial millisecond in front of the render threads.
constexpr std::size_t kParallelClear = std::size_t(1) << 16;

// v holds n pixels (0, 0, 0, 0) afterwards.
void clear_pixels(std::vector<Color4f>& v, std::size_t n) {
    if (v.capacity() < n) {
        // New memory; what was there is not kept.
        std::vector<Color4f>(n).swap(v);
        return;
    }
    v.resize(n);
#if !defined(PV_PLAIN_THREADS)
    if (n >= kParallelClear) {
        Color4f* p = v.data();
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, kParallelClear / 4),
                          [p](const tbb::blocked_range<std::size_t>& r) {
                              std::fill(p + r.begin(), p + r.end(), Color4f{});
                          });
        return;
    }
#endif
    std::fill(v.begin(), v.end(), Color4f{});
}

}  // namespace

bool check_film_size(int width, int height, int extra_buffers, std::string* error) {
    const std::uint64_t per_pixel =
        sizeof(Color4f) * std::uint64_t(2 + (extra_buffers > 0 ? extra_buffers : 0));
    std::string why;
    if (check_pixel_budget(width, height, per_pixel, &why)) return true;
    if (error) *error = "the frame of " + why;
    return false;
}

void Film::reset(int width, int height) {
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    clear_pixels(color_, std::size_t(width_) * height_);
    for (auto& kv : extra_) clear_pixels(kv.second, color_.size());
}

void Film::add_buffer(const std::string& name) {
    clear_pixels(extra_[name], color_.size());
}

std::vector<Color4f>* Film::buffer(const std::string& name) {
    auto it = extra_.find(name);
    return it == extra_.end() ? nullptr : &it->second;
}

const std::vector<Color4f>* Film::buffer(const std::string& name) const {
    auto it = extra_.find(name);
    return it == extra_.end() ? nullptr : &it->second;
}

std::vector<std::string> Film::buffer_names() const {
    std::vector<std::string> names;
    for (const auto& kv : extra_) names.push_back(kv.first);
    return names;
}

}  // namespace pv
