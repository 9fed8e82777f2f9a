// Layers a renderer records from its eye rays for compositing, beside the
// colour: coverage (the fraction of a pixel's samples that hit geometry),
// and from the pixel's first sample that hits: the depth in front of the
// camera (scene units), the shading normal (world space, turned towards the
// camera) and the object's label. Pixels no sample hits keep zeros.
//
// They live in two extra buffers of the film:
//   kEyeNormalBuffer  (normal x, y, z, 0)
//   kEyeInfoBuffer    (depth, label, coverage, 0)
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

// Adds the two buffers to film (after Film::reset).
void add_eye_layer_buffers(Film* film);

class EyeLayerPixel {
  public:
    // One eye sample: hit is null for a miss. dir is the unit eye-ray direction.
    void add(const Camera& camera, const Hit* hit, Vec3f dir, std::uint32_t label) {
        ++samples_;
        if (hit == nullptr) return;
        if (hits_++ > 0) return;
        depth_ = -camera.world_to_camera(hit->point).z;
        normal_ = hit->normal;
        if (dot(to_vec(hit->normal_geom), dir) > 0.0f) normal_ = -normal_;
        label_ = label;
    }
    void store(Film* film, int x, int y) const;

  private:
    int samples_ = 0, hits_ = 0;
    float depth_ = 0.0f;
    Normal3f normal_{0, 0, 0};
    std::uint32_t label_ = 0;
};

}  // namespace pv
