// The cost floor of an ambient-occlusion frame: the scene built straight on
// Embree (one geometry per object, world-space vertices, the renderer's build
// quality), one eye ray per pixel through the pixel centre, and at every hit
// `probes` cosine-distributed probe rays of length `radius` about the hit's
// interpolated normal (facing the eye), skipping the triangle they start on.
// Tiles of 16 x 16 pixels run on TBB as the renderer's do. Nothing is shaded:
// the value is the fraction of probes that hit, so the work cannot be dropped.
//
// Thread safety: build() on one thread; frame() runs its own worker threads
// and may be called again and again.
#pragma once

#include <cstdint>
#include <vector>

#include <embree3/rtcore.h>

#include "pv/camera.h"
#include "pv/scene_description.h"

namespace pv_bench {

class RawEmbreeFrame {
  public:
    RawEmbreeFrame() = default;
    ~RawEmbreeFrame();
    RawEmbreeFrame(const RawEmbreeFrame&) = delete;
    RawEmbreeFrame& operator=(const RawEmbreeFrame&) = delete;

    // Builds the scene and the camera; false when Embree or the camera fail.
    bool build(const pv::SceneDescription& desc);
    // One frame on `threads` threads (0: all); the sum of the per-pixel hit
    // fractions.
    double frame(int probes, float radius, int threads) const;
    // Probes traced by the last frame.
    std::uint64_t last_probe_count() const { return probes_traced_; }

  private:
    struct Object {
        std::vector<pv::Point3f> positions;
        std::vector<pv::Normal3f> normals;  // world, unit; empty: face normal
        std::vector<std::uint32_t> indices;
    };
    void release();

    std::vector<Object> objects_;
    pv::Camera camera_;
    RTCDevice device_ = nullptr;
    RTCScene scene_ = nullptr;
    mutable std::uint64_t probes_traced_ = 0;
};

}  // namespace pv_bench
