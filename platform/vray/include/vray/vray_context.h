// The renderer's ray context as a texture map sees it.
//
// Every shading call of the renderer hands a map a host ShadeContext that is
// embedded in a VRayContext: the shade context's ClassID() is
// VRAY_SHADE_CONTEXT_CLASS_ID and getVRayContext() reaches the ray context
// from it. The ray context carries the state of the current hit as plain
// fields and offers the renderer's services (secondary rays, the adaptive
// sampler, render-element output) as virtual operations.
//
// Thread safety: a ray context and the spawn contexts made from it belong to
// the render thread that shades the hit; the ray server is shared by all
// render threads and answers queries concurrently.
#pragma once

#include <cstdint>

#include "max/color.h"
#include "max/max_types.h"
#include "max/point3.h"
#include "max/shade_context.h"
#include "vray/adaptive_color_sampler.h"
#include "vray/vray_types.h"

namespace VR {

// Class identity of the renderer's shade contexts.
constexpr Class_ID VRAY_SHADE_CONTEXT_CLASS_ID(0x777f469e, 0x4b0675f2);

// Ray-type flag bits.
namespace ray_flags {
// Secondary evaluation that asks clients for their cheapest estimate: a
// client hands 0 as minimum sample count to the adaptive sampler.
constexpr int kMinimalSampling = 1 << 5;
// The shading result must not be served from or stored in a client's cache.
constexpr int kNoResultCache = 1 << 22;
// Flags of the probe rays a texture spawns: a secondary ray (bit 3) that
// does not shade what it hits (bit 4).
constexpr int kProbeRays = (1 << 3) | (1 << 4);
}  // namespace ray_flags

// Kind of ray of a spawn context; 2 is a probe (visibility) ray.
constexpr int kProbeRayKind = 2;

// Channel of the "vrayextratex" render element.
constexpr int kExtraTexChannel = 1000;

// Answers nearest-hit queries against the frame's scene.
class RayServer {
  public:
    // True and the nearest hit in [minDist, maxDist) when the ray hits
    // something other than the skipped surface.
    virtual bool findNearest(const RayQuery& ray, IntersectResult& hit) const = 0;

  protected:
    ~RayServer() = default;
};

// Context of the secondary rays a client spawns from the current hit.
class SpawnContext {
  public:
    TracePoint origin;  // the hit point the rays start from
    Point3 normal;      // normal handed in when the context was made
    int rayKind = 0;
    Color weight;
    int rayTypeFlags = 0;
    // Ray differentials of the spawned rays (dDdx, dDdy); 0 for rays that
    // carry no footprint.
    float rayDiff[6] = {0, 0, 0, 0, 0, 0};
    RayQuery ray;  // the ray of the next query

    void setRay(const Point3& dir, const TracePoint& org, double maxDist, double minDist,
                const SurfaceTag& skip) {
        ray.dir = dir;
        ray.origin = org;
        ray.maxDist = maxDist;
        ray.minDist = minDist;
        ray.skip = skip;
    }

    // Coordinate dim of the current sample of the adaptive sampler running
    // on this context (dimension 0 is the u handed to the client).
    virtual double getSampleValue(int dim) = 0;

  protected:
    ~SpawnContext() = default;
};

class VRayContext;

// The host shade context embedded in a ray context.
class VRayShadeContext : public ShadeContext {
  public:
    Class_ID ClassID() override { return VRAY_SHADE_CONTEXT_CLASS_ID; }
    VRayContext* vrayContext = nullptr;
};

class VRayContext {
  public:
    // State of the current hit.
    int rayDepth = 0;      // 0 for camera hits, +1 per nested ray
    int rayTypeFlags = 0;  // ray_flags bits
    Point3 normal;         // shading normal (after bump)
    Point3 gnormal;        // geometric normal
    Point3 origNormal;     // shading normal before bump
    Point3 rayDir;         // direction of the ray that made the hit
    TracePoint hitPoint;
    int instance = -1;  // index of the shaded instance
    const HitNode* node = nullptr;
    // The hit triangle's vertex normals as its mesh stores them (object
    // space); vertexNormalCount is 3, or 0 when the mesh has none.
    int vertexNormalCount = 0;
    Point3 vertexNormals[3];
    int threadIndex = 0;  // 0 .. threadCount-1, stable for the frame
    int threadCount = 1;
    int hitKey = 0;     // identifies the current hit
    SurfaceTag hitTag;  // self-intersection tag of the current hit
    // Added to a client's depth slot unless slotMode equals 2.
    int slotAdjust = 0;
    unsigned slotMode : 2;
    const RayServer* rayServer = nullptr;

    VRayContext() : slotMode(0) {}
    VRayContext(const VRayContext&) = delete;
    VRayContext& operator=(const VRayContext&) = delete;

    ShadeContext& shadeContext() { return *shadeContext_; }

    // A context for secondary rays from the hit point; release it again.
    virtual SpawnContext* newSpawnContext(int rayKind, const Color& weight, int rayTypeFlags,
                                          const Point3& normal) = 0;
    virtual void releaseSpawnContext(SpawnContext* spawn) = 0;
    // Runs the adaptive rule on sampler and returns the mean colour of its
    // valid samples (black when none was valid). minSamples is the number
    // taken before the rule looks at the noise; sequenceId decorrelates the
    // sample sequences of different passes at one hit.
    virtual Color adaptiveSample(VUtils::AdaptiveColorSampler& sampler, SpawnContext& spawn,
                                 int minSamples, int sequenceId) = 0;
    // Hands a colour to a render element of the current pixel sample.
    virtual void setExtraTexture(int channel, const Color& c) = 0;

  protected:
    ~VRayContext() = default;
    // The deriving renderer embeds a VRayShadeContext and points here at it.
    void attachShadeContext(VRayShadeContext* sc) {
        shadeContext_ = sc;
        sc->vrayContext = this;
    }

  private:
    VRayShadeContext* shadeContext_ = nullptr;
};

// The ray context of a shade context whose ClassID() is
// VRAY_SHADE_CONTEXT_CLASS_ID; null for any other context.
inline VRayContext* getVRayContext(ShadeContext& sc) {
    if (sc.ClassID() != VRAY_SHADE_CONTEXT_CLASS_ID) return nullptr;
    return static_cast<VRayShadeContext&>(sc).vrayContext;
}

}  // namespace VR
