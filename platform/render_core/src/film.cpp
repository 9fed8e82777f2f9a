#include "pv/film.h"

#include "pv/pixel_budget.h"

namespace pv {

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
    color_.assign(std::size_t(width_) * height_, Color4f{});
    for (auto& kv : extra_) kv.second.assign(color_.size(), Color4f{});
}

void Film::add_buffer(const std::string& name) {
    extra_[name].assign(color_.size(), Color4f{});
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
