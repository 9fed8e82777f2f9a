// The weathering computation of one V-Ray shading call: probe passes over
// the point settings. The model (pass set-up, slope test, a hit's value,
// dry factor, sill edges: common/weathering) is shared with the shader
// library and runs with the map's rounding (model::MapRounding); the
// evaluator is its adapter to V-Ray: how probes are cast, directions drawn
// and sub-maps evaluated.
//
// The V-Ray entry creates one evaluator on its stack per shading call,
// fills the point settings and, before each pass, the pass geometry; then
// preparePass() sets the pass up and the adaptive sampler calls
// sampleDirection() once per direction through a PatinovaSampler, which
// stores the sample pair (u, v) first. Probes go through the ray server of
// the bound ray context; sub-maps at hit points are evaluated through an
// ownShadeContext around the bound shade context.
//
// Thread safety: an evaluator belongs to one shading call on one thread.
#pragma once

#include <cstdint>

#include "common/object_variation.h"
#include "common/weathering/pass_setup.h"
#include "common/weathering/sill_edge.h"
#include "common/weathering/streak_sample.h"
#include "max/point3.h"
#include "plugin/vray/point_settings.h"
#include "vray/vray_context.h"

class ShadeContext;

namespace patinova {
namespace vray {

// A hit as the evaluator keeps it.
struct ProbeHit {
    Point3 point;
    Point3 n1;  // first normal, as reported (shading normal)
    Point3 n2;  // second normal, normalised (geometric normal)
    // From the origin of the trace that found it; after an accepted march,
    // from the probe origin.
    double distance = 0.0;
    // After an accepted march: the distance of its last trace (or the one the
    // sill test set), from that trace's origin.
    double lastTrace = 0.0;
    std::int32_t instance = -1;
    std::int32_t primitive = -1;
    const VR::HitNode* node = nullptr;
};

using model::StreakSample;

// Object identifier of a hit node; 0 without node or object id.
std::uint32_t hit_object_id(const VR::HitNode* node);

class OcclusionEvaluator {
  public:
    // V-Ray binding.
    VR::SpawnContext* spawn = nullptr;
    VR::VRayContext* rc = nullptr;
    ShadeContext* sc = nullptr;
    VR::SurfaceTag hitTag;
    double su = 0.0, sv = 0.0;  // sample pair of sampleDirection(inside, invalid)

    PointSettings ps = neutral_point_settings();

    // Pass geometry.
    Point3 N;      // shading normal (uncorrected)
    Point3 Ng;     // geometric normal
    Point3 origN;  // normal before bump
    Point3 P;      // shading point
    Point3 O;      // probe origin

    // Back to the state of a new call (settings, geometry and pass).
    void clear() { *this = OcclusionEvaluator(); }

    // Sets the pass up; false when the pass is not sampled (it counts 0).
    bool preparePass(bool inside);
    // One direction from the sample pair (u, v): its value, or invalid =
    // true when the direction lies on the wrong side of the surface.
    float sampleDirection(double u, double v, bool inside, bool& invalid);
    // The same from (su, sv).
    float sampleDirection(bool inside, bool& invalid) {
        return sampleDirection(su, sv, inside, invalid);
    }

    // Probe along dir from origin with the hit filters of the pass. True on
    // an accepted hit; hit.distance is then measured from origin.
    bool probeWithFilters(const Point3& dir, const Point3& origin, float maxDist, ProbeHit& hit,
                          float& thinWeight, ObjectVariation& ov);
    // Nearest hit within maxDist; exclude keeps the ray off the shaded surface.
    bool trace(const Point3& dir, const Point3& origin, double maxDist, bool exclude,
               ProbeHit& hit) const;

    // Terms of single hits (exposed for tests).
    bool mergeTest(const Point3& hitPoint) const;
    StreakSample streakSample(const Point3& at, bool builtin) const;
    model::WindValues windValues(const Point3& at) const;
    float dryFactor(const Point3& at, const Point3& dir, double d, float mx, std::int32_t b) const;
    // Sill test of a hit at trace distance d; false when the probe ends.
    bool sillTest(const ProbeHit& hit, double d, double& newDistance) const;
    // The model's edge profile around the hit pe (hit normal nh) with probes
    // of length c.
    model::EdgeProfile edgeProfile(const Point3& pe, const Point3& nh, float c) const;

    // Prepared per pass.
    Point3 passN;
    model::PassSetup setup{};
    Point3 A0, Ha, T1, T2, b1, b2;
    float Rmax = 0.0f;

  private:
    // The ray server's nearest hit along dir from origin, as trace() asks
    // for it.
    bool query(const Point3& dir, const Point3& origin, double maxDist, bool exclude,
               VR::IntersectResult& r) const {
        if (spawn == nullptr || rc == nullptr || rc->rayServer == nullptr) return false;
        spawn->setRay(dir, VR::TracePoint(origin), maxDist, 0.0,
                      exclude ? hitTag : VR::SurfaceTag());
        return rc->rayServer->findNearest(spawn->ray, r);
    }
    // The hit of a query as the evaluator keeps it.
    static void keep(const VR::IntersectResult& r, ProbeHit& hit);
    // sampleDirection() after its first trace found hit: the filters, the
    // march and the value of the direction (the pass is set up).
    float hitValue(const Point3& d, float maxDist, ProbeHit& hit);
    // probeWithFilters() from the hit of its first trace.
    bool filterProbe(const Point3& dir, const Point3& origin, float maxDist, ProbeHit& hit,
                     float& thinWeight, ObjectVariation& ov);
    Point3 toObjectSpace(const Point3& p) const;
    bool sillPass() const { return ps.streak.sill_style > 0; }
};

}  // namespace vray
}  // namespace patinova
