/*
 * Adds two film buffers and writes one pixel's normal, depth, label and hit fraction into them;
 * until both buffers exist, store() writes nothing.
 */
#include "pv/eye_layers.h"

namespace pv {

void add_eye_layer_buffers(Film* film) {
    film->add_buffer(kEyeNormalBuffer);
    film->add_buffer(kEyeInfoBuffer);
}

void EyeLayerPixel::store(Film* film, int x, int y) const {
    std::vector<Color4f>* normal = film->buffer(kEyeNormalBuffer);
    std::vector<Color4f>* info = film->buffer(kEyeInfoBuffer);
    if (normal == nullptr || info == nullptr) return;
    const std::size_t i = std::size_t(y) * std::size_t(film->width()) + std::size_t(x);
    // Without hits both entries are overwritten with zeros; otherwise 3 hits in 4 samples store
    // 0.75.
    if (hits_ == 0) {
        (*normal)[i] = Color4f{0, 0, 0, 0};
        (*info)[i] = Color4f{0, 0, 0, 0};
        return;
    }
    (*normal)[i] = Color4f{normal_.x, normal_.y, normal_.z, 0.0f};
    (*info)[i] = Color4f{depth_, float(label_), float(hits_) / float(samples_), 0.0f};
}

}  // namespace pv
