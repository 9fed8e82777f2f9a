// The reference an ambient-occlusion frame of the renderers is measured
// against: the fastest plain loop over Embree that traces the rays they trace.
//
// The scene is built straight on Embree (one geometry per object, world-space
// vertices, the renderer's build quality). Per pixel one eye ray goes through
// the pixel centre, as the renderers' eye rays at one sample do. At every hit
// the probes start where the shader's start: the hit point moved by `offset`
// along the interpolated normal facing the eye (the shader's surface offset
// rule), and they skip the triangle they start on, as the shader's do. Each of
// the `probes` directions is cosine-distributed about that normal, as the
// shader's are at spread 90; a direction below the geometric surface is not
// traced, as the shader traces none. Each probe asks for the nearest hit
// within `radius`, because the shader weights its hits by distance.
//
// What the loop leaves out is what the renderers do beyond tracing: the
// directions come from a 64-bit hash of pixel and probe number (the cheapest
// generator of the same distribution; the shader's are scrambled Sobol'
// points, so the probe hits agree in expectation, not probe by probe),
// nothing is shaded (the value is the fraction of probes that hit, so the
// work cannot be dropped), and the ray records are written as Embree reads
// them (origin with tnear and direction with time as 16 bytes each). Why the
// offset matters: a probe that starts exactly on its own triangle makes Embree
// call the skip filter for that triangle about ten times as often and
// traverse about 1.6 times as much, which slows the loop and flatters the
// renderers measured against it.
//
// Tiles of 16 x 16 pixels run on the renderers' tile scheduler. Each worker
// counts its rays and hits in a slot of its own, summed after the frame.
//
// Thread safety: build() on one thread; frame() runs its own worker threads
// and may be called again and again, not concurrently.
#pragma once

#include <cstdint>
#include <vector>

#include <embree3/rtcore.h>

#include "pv/camera.h"
#include "pv/mr_renderer.h"
#include "pv/scene_description.h"

namespace pv_bench {

// What an AO frame traced: eye rays and their hits, probes and theirs, as
// the renderer counts its frames.
using RayCounts = pv::mr::FrameRayCounts;

struct ProbeSettings {
    int probes = 16;
    float radius = 50.0f;  // scene units
    float offset = 0.0f;   // scene units along the normal, as the shader's surface offset
};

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
    double frame(const ProbeSettings& settings, int threads) const;
    // What the last frame traced.
    const RayCounts& last_counts() const { return counts_; }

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
    mutable RayCounts counts_;
};

// The surface offset of the shader's probes in the units of a scene: its
// "Surface Offset" of mm millimetres.
float probe_offset(const pv::SceneDescription& desc, float mm);

}  // namespace pv_bench
