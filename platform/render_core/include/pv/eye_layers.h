// Layers a renderer records from its eye rays for compositing, beside the
// colour: coverage (the fraction of a pixel's samples that hit geometry),
// and from the pixel's first sample that hits: the depth in front of the
// camera (scene units), the shading normal (world space, turned towards the
// camera) and the object's label. Pixels no sample hits keep zeros. And for
// ID mattes, the objects the samples hit: up to kEyeObjectRanks of them, each
// with the fraction of the pixel's samples that hit it, most covering first.
//
// They live in extra buffers of the film (kEyeLayerBuffers in all):
//   kEyeNormalBuffer   (normal x, y, z, 0)
//   kEyeInfoBuffer     (depth, label, coverage, 0)
//   kEyeObjectBuffers  (object index, coverage, object index, coverage) each,
//                      two ranks per buffer; coverage 0 ends the list. The
//                      index is the hit's object (Hit::geom) as a float.
//
// Thread safety: an accumulator belongs to one pixel on one thread; store()
// writes only that pixel.
#pragma once

#include <cstdint>

#include "pv/camera.h"
#include "pv/film.h"
#include "pv/ray_scene.h"

namespace pv {

constexpr const char* kEyeNormalBuffer = "eye normal";
constexpr const char* kEyeInfoBuffer = "eye info";
constexpr int kEyeObjectRanks = 6;
constexpr const char* kEyeObjectBuffers[kEyeObjectRanks / 2] = {"eye objects 0", "eye objects 1",
                                                                "eye objects 2"};
constexpr int kEyeLayerBuffers = 2 + kEyeObjectRanks / 2;

// Adds the two buffers to film (after Film::reset).
void add_eye_layer_buffers(Film* film);

class EyeLayerPixel {
  public:
    // One eye sample: hit is null for a miss. dir is the unit eye-ray direction.
    void add(const Camera& camera, const Hit* hit, Vec3f dir, std::uint32_t label) {
        ++samples_;
        if (hit == nullptr) return;
        count_object(hit->geom);
        if (hits_++ > 0) return;
        depth_ = -camera.world_to_camera(hit->point).z;
        normal_ = hit->normal;
        if (dot(to_vec(hit->normal_geom), dir) > 0.0f) normal_ = -normal_;
        label_ = label;
    }
    void store(Film* film, int x, int y) const;

  private:
    // Counts a sample on object geom; a pixel's objects past the last slot
    // are left out of the ranks.
    void count_object(std::uint32_t geom) {
        for (int k = 0; k < objects_; ++k) {
            if (object_[k] == geom) {
                ++object_samples_[k];
                return;
            }
        }
        if (objects_ == kEyeObjectRanks) return;
        object_[objects_] = geom;
        object_samples_[objects_++] = 1;
    }

    int samples_ = 0, hits_ = 0;
    int objects_ = 0;
    std::uint32_t object_[kEyeObjectRanks] = {};
    int object_samples_[kEyeObjectRanks] = {};
    float depth_ = 0.0f;
    Normal3f normal_{0, 0, 0};
    std::uint32_t label_ = 0;
};

}  // namespace pv
