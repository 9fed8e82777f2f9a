// One render thread's V-Ray state: the ray context with its embedded shade
// context, the spawn contexts it hands out, its ray server and the adaptive
// rule.
//
// Thread safety: a RenderThreadContext is used by exactly one render thread
// during a frame; the scene it reads is shared and read-only.
#pragma once

#include <cstdint>
#include <vector>

#include "pv/camera.h"
#include "pv/ray_scene.h"
#include "vray/render.h"
#include "max/render_global_context.h"
#include "vray/vray_context.h"
#include "sample_sequence.h"

namespace pv {
namespace vray {

// Nearest-hit queries against a RayScene, counted per thread.
class SceneRayServer final : public VR::RayServer {
  public:
    SceneRayServer(const RayScene* scene, const std::vector<VR::HitNode>* nodes)
        : scene_(scene), nodes_(nodes) {}
    bool findNearest(const VR::RayQuery& ray, VR::IntersectResult& hit) const override;
    mutable std::uint64_t queries = 0;

  private:
    const RayScene* scene_;
    const std::vector<VR::HitNode>* nodes_;
};

class SampleSpawnContext final : public VR::SpawnContext {
  public:
    double getSampleValue(int dim) override;
    // Starts the sequence of a sampler run.
    void startSequence(std::uint32_t scramble);
    // Makes sample i the current one; its first two coordinates are
    // computed here, once, for the renderer and the client to read.
    void setSample(std::uint32_t i) {
        index = i;
        std::uint32_t d0, d1;
        first_digits(i, &d0, &d1);
        value0 = to_unit(d0 ^ keys_.dim0);
        value1 = to_unit(d1 ^ keys_.dim1);
    }
    std::uint32_t index = 0;            // current sample
    std::uint32_t scramble = 0;         // of the running sampler
    double value0 = 0.0, value1 = 0.0;  // coordinates 0 and 1 of the current sample
    bool inUse = false;

  private:
    SequenceKeys keys_ = sequence_keys(0);
};

class RenderThreadContext;

// The shade context of the current camera hit. The internal frame is the
// camera frame, as in the host.
class HitShadeContext final : public VR::VRayShadeContext {
  public:
    explicit HitShadeContext(RenderThreadContext* owner) : owner_(owner) {}

    TimeValue CurTime() override { return 0; }
    int NodeID() override;
    Point3 P() override;
    Point3 PObj() override;
    Point3 Normal() override;
    Point3 GNormal() override;
    Point3 V() override;
    Point3 UVW(int channel) override;
    Point3 DUVW(int channel) override;
    void ScreenUV(Point2& uv, Point2& duv) override;
    Point3 PointTo(const Point3& p, RefFrame f) override;
    Point3 PointFrom(const Point3& p, RefFrame f) override;
    Point3 VectorTo(const Point3& v, RefFrame f) override;
    Point3 VectorFrom(const Point3& v, RefFrame f) override;
    Point3 VectorToNoScale(const Point3& v, RefFrame f) override;
    Point3 VectorFromNoScale(const Point3& v, RefFrame f) override;

  private:
    RenderThreadContext* owner_;
};

// Aligned to a cache line: its counters are written on every probe, and the
// contexts of different threads must not share a line.
class alignas(64) RenderThreadContext final : public VR::VRayContext {
  public:
    RenderThreadContext(const RayScene* scene, const std::vector<VR::HitNode>* nodes,
                        const Camera* camera, RenderGlobalContext* global,
                        const RenderOptions* options, int threadIndex, int threadCount);
    ~RenderThreadContext() = default;

    // Fills the context for a camera hit; scrambleSeed identifies the pixel sample.
    void beginHit(const Hit& hit, const Vec3f& dir, float rasterX, float rasterY,
                  std::uint32_t scrambleSeed);

    VR::SpawnContext* newSpawnContext(int rayKind, const Color& weight, int rayTypeFlags,
                                      const Point3& normal) override;
    void releaseSpawnContext(VR::SpawnContext* spawn) override;
    Color adaptiveSample(VUtils::AdaptiveColorSampler& sampler, VR::SpawnContext& spawn,
                         int minSamples, int sequenceId) override;
    void setExtraTexture(int channel, const Color& c) override;

    HitShadeContext& hitShadeContext() { return shade_; }

    // Frame state read by the shade context.
    const RayScene* scene;
    const Camera* camera;
    const RenderOptions* options;
    Hit hit;
    Vec3f viewDir;
    float rasterX = 0, rasterY = 0;
    std::uint32_t scrambleSeed = 0;
    // Extra-texture output of the current pixel sample.
    bool extraSet = false;
    Color extra;

    SceneRayServer server;
    std::uint64_t samplerRuns = 0;
    std::uint64_t samples = 0;

  private:
    HitShadeContext shade_;
    static constexpr int kSpawnPool = 4;
    SampleSpawnContext spawnPool_[kSpawnPool];
    std::int32_t nextKey_ = 0;
    const std::vector<VR::HitNode>* nodes_ = nullptr;
};

// Hit normals facing the ray's origin.
void face_ray(const Vec3f& dir, Normal3f& normal, Normal3f& geometric);

}  // namespace vray
}  // namespace pv
