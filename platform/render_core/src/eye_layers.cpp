/*
 * Writes one pixel's eye-ray results into named film buffers: normal, depth, label and hit
 * fraction, plus the objects seen, ranked by coverage. add_eye_layer_buffers() has to run on the
 * film first, because store() writes nothing when the normal or info buffer is absent.
 */
#include "pv/eye_layers.h"

#include <algorithm>

namespace pv {

void add_eye_layer_buffers(Film* film) {
    film->add_buffer(kEyeNormalBuffer);
    film->add_buffer(kEyeInfoBuffer);
    for (const char* name : kEyeObjectBuffers) film->add_buffer(name);
}

void EyeLayerPixel::store(Film* film, int x, int y) const {
    std::vector<Color4f>* normal = film->buffer(kEyeNormalBuffer);
    std::vector<Color4f>* info = film->buffer(kEyeInfoBuffer);
    if (normal == nullptr || info == nullptr) return;
    const std::size_t i = std::size_t(y) * std::size_t(film->width()) + std::size_t(x);
    // The objects by coverage, the most first; ties in the order first hit.
    int order[kEyeObjectRanks];
    for (int k = 0; k < kEyeObjectRanks; ++k) order[k] = k;
    std::stable_sort(order, order + objects_,
                     [this](int a, int b) { return object_samples_[a] > object_samples_[b]; });
    // Pairs of object and share of samples, two pairs to a buffer. With 8 samples, 2 on object 3
    // and 6 on object 7, the first buffer gets (7, 0.75, 3, 0.25). Unused ranks stay 0.
    float ranks[kEyeObjectRanks * 2] = {};
    for (int k = 0; k < objects_; ++k) {
        ranks[2 * k] = float(object_[order[k]]);
        ranks[2 * k + 1] = float(object_samples_[order[k]]) / float(samples_);
    }
    for (int b = 0; b < kEyeObjectRanks / 2; ++b) {
        std::vector<Color4f>* objects = film->buffer(kEyeObjectBuffers[b]);
        if (objects != nullptr)
            (*objects)[i] =
                Color4f{ranks[4 * b], ranks[4 * b + 1], ranks[4 * b + 2], ranks[4 * b + 3]};
    }
    if (hits_ == 0) {
        (*normal)[i] = Color4f{0, 0, 0, 0};
        (*info)[i] = Color4f{0, 0, 0, 0};
        return;
    }
    (*normal)[i] = Color4f{normal_.x, normal_.y, normal_.z, 0.0f};
    (*info)[i] = Color4f{depth_, float(label_), float(hits_) / float(samples_), 0.0f};
}

}  // namespace pv
