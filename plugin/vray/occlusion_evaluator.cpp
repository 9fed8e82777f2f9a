/*
 * Casts the probe rays of a shading call and turns their hits into weathering values, with the
 * formulas left to the model templates. preparePass() derives the cone axis, bases and reach;
 * sampleDirection() then turns a sample pair into a ray and passes a first hit to hitValue(),
 * which filters it, samples streaks and wind there and combines the terms. The helper probes for
 * merging, drying and sill edges use the same query as the main rays. preparePass() must have
 * returned true before directions are sampled, because they read the state it leaves behind.
 */
#include "plugin/vray/occlusion_evaluator.h"

#include <algorithm>
#include <cmath>

#include "common/option_flags.h"
#include "common/weathering/dry_factor.h"
#include "common/weathering/hit_value.h"
#include "common/weathering/merge_test.h"
#include "common/weathering/horizontal_axis.h"
#include "common/weathering/rounding.h"
#include "common/weathering/slope_test.h"
#include "common/weathering/streak_sample.h"
#include "max/shade_context.h"
#include "max/texmap.h"
#include "plugin/vray/own_shade_context.h"
#include "plugin/vray/unit_length.h"

namespace patinova {
namespace vray {

namespace {

// A march passes through at most 20 rejected surfaces; each is found at most
// twice in a row (again from its own plane), so at most 40 traces.
constexpr int kMaxMarchSurfaces = 20;
constexpr int kMaxMarchProbes = 40;

constexpr model::Normalization kNormalize = model::MapRounding::kNormalize;

Point3 neg(const Point3& a) {
    return Point3(-a.x, -a.y, -a.z);
}

}  // namespace

std::uint32_t hit_object_id(const VR::HitNode* node) {
    if (node == nullptr || node->hasObjectId == 0) return 0;
    return node->objectId;
}

// Goes from world space to the context's internal space and from there to object space. Without a
// shade context the point comes back unchanged.
Point3 OcclusionEvaluator::toObjectSpace(const Point3& p) const {
    if (sc == nullptr) return p;
    return sc->PointTo(sc->PointFrom(p, REF_WORLD), REF_OBJECT);
}

bool OcclusionEvaluator::trace(const Point3& dir, const Point3& origin, double maxDist,
                               bool exclude, ProbeHit& hit) const {
    VR::IntersectResult r;
    if (!query(dir, origin, maxDist, exclude, r)) return false;
    keep(r, hit);
    return true;
}

void OcclusionEvaluator::keep(const VR::IntersectResult& r, ProbeHit& hit) {
    hit.point = VR::toPoint3(r.point);
    hit.n1 = r.normal;
    hit.n2 = NormalizeNearUnit(r.gnormal);
    hit.distance = r.distance;
    hit.instance = r.instance;
    hit.primitive = r.primitive;
    hit.node = r.node;
}

bool OcclusionEvaluator::preparePass(bool inside) {
    const float R = ps.radius.radius;
    setup = model::pass_setup(ps, inside);

    // The bump choice affects only the cone axis; the slope test and the side test of sampled
    // directions use Ng in either case.
    passN = (ps.bias.mode & bias_mode::kIgnoreBump) != 0 ? origN : N;
    Ha = model::horizontal_axis<kNormalize>(ps.up, Ng);

    const int slopeMode = ps.bias.mode & bias_mode::kSlopeMask;
    if (slopeMode != 0) {
        const model::SlopeResult<Point3> slope = model::slope_test<kNormalize>(
            slopeMode, ps.up, Ng, Ha, ps.bias.sin_slope_up, ps.bias.sin_slope_down);
        if (slope.outcome == model::SlopeOutcome::kLevel) {
            // A level surface has no streaks for the rest of the call.
            ps.streak.streak_ao = false;
            ps.streak.streak_io = false;
        }
        // kLevel fails this test too, so a level surface also ends the current pass; the flags
        // cleared above act on passes set up later from the same settings.
        if (slope.outcome != model::SlopeOutcome::kSample) return false;
        if (slope.replace_bias) ps.bias.bias = slope.bias;
    }

    // The signs differ because sampleDirection() negates inside directions at the end: -(N + b) is
    // -N - b, so the bias shifts the rays of both passes by -b.
    A0 = Normalize(inside ? passN + ps.bias.bias : passN - ps.bias.bias);
    // With an extension of 2 and a radius of 5, Rmax is 10; a radius_mult_world of 0.5 then makes
    // the probes 15 long.
    Rmax = setup.extension * R;

    Point3 k(0.643782f, 0.98432f, 0.324632f);
    Point3 t1 = CrossProd(A0, k);
    // A cross product this small means A0 is almost parallel to k, and normalising it would give
    // an unreliable axis. The second helper vector points elsewhere and avoids that.
    if (DotProd(t1, t1) < 1e-12f) {
        k = Point3(0.432902f, 0.43223f, 0.908953f);
        t1 = CrossProd(A0, k);
    }
    T1 = Normalize(t1);
    T2 = Normalize(CrossProd(A0, T1));

    // b1 and b2 serve the flat cone, T1 and T2 the round one in sampleDirection().
    const model::ConeBasis<Point3> basis = model::flat_cone_basis<kNormalize>(A0);
    b1 = basis.b1;
    b2 = basis.b2;
    return true;
}

float OcclusionEvaluator::sampleDirection(double su_, double sv_, bool inside, bool& invalid) {
    invalid = false;
    const float u = static_cast<float>(su_);
    const float v = static_cast<float>(sv_);

    const float s = setup.spread;
    Point3 d;
    if (setup.flat) {
        const float alpha = u * 6.28318f;
        // The forward part runs from 0.2 * s + 0.025 to s + 0.025. For s = 0.5 that is 0.125 to
        // 0.525, against a sideways part of 0.5; the constant keeps some forward part even at s =
        // 0.
        const float L = (v * 0.8f + 0.2f) * s + 0.025f;
        d = Normalize(A0 * L + (b2 * std::cos(alpha) + b1 * std::sin(alpha)) * (1.0f - s));
    } else {
        const float phi = v * 6.2831855f;
        // Cosine-weighted hemisphere around A0: height sqrt(u) and radius sqrt(1 - u) give a
        // length of 1. For u = 0.25 the height is 0.5 and the radius about 0.866.
        const float r = std::sqrt(1.0f - u);
        Point3 dd = T1 * (std::cos(phi) * r) + T2 * (std::sin(phi) * r) + A0 * std::sqrt(u);
        // A length near 1 passes the test below; only others need the root.
        float scale;
        if (NearUnitScale(DotProd(dd, dd), &scale))
            dd = dd * scale;
        else if (Length(dd) >= 1e-6f)
            dd = Normalize(dd);
        if (s == 1.0f) {
            // A spread of 90 degrees: dd * s is dd, and d differs from dd at
            // most in the sign of a zero, so its squared length is dd's, which
            // is ready one addition earlier.
            d = A0 * (1.0f - s) + dd;
            if (NearUnitScale(DotProd(dd, dd), &scale))
                d = d * scale;
            else
                d = Normalize(d);
        } else {
            // The spread blends the hemisphere direction towards the axis: s = 0.25 gives 0.75 of
            // A0 and 0.25 of dd, hence a narrow cone.
            d = NormalizeNearUnit(A0 * (1.0f - s) + dd * s);
        }
    }

    // After the flip an inside ray must not point to the Ng side, and an outside ray must not
    // point away from it; a direction exactly in the surface plane passes both tests. invalid
    // separates a wrong-side direction from a probe that found nothing, as both return 0.
    if (inside) {
        d = neg(d);
        if (DotProd(d, Ng) > 0.0f) {
            invalid = true;
            return 0.0f;
        }
    } else if (DotProd(d, Ng) < 0.0f) {
        invalid = true;
        return 0.0f;
    }

    // A radius of 0 reaches nothing.
    if (!(ps.radius.radius > 0.0f)) return 0.0f;
    // Most probes hit nothing: their first query is all they cost.
    const float maxDist = (ps.streak.radius_mult_world + 1.0f) * Rmax;
    VR::IntersectResult r;
    if (!query(d, O, maxDist, true, r)) return 0.0f;
    ProbeHit hit;
    keep(r, hit);
    return hitValue(d, maxDist, hit);
}

float OcclusionEvaluator::hitValue(const Point3& d, float maxDist, ProbeHit& hit) {
    model::HitTerms t{0.0, 1.0f, ObjectVariation{1.0f, 1.0f, 0.0f, 0.0f}, model::kNoStreak,
                      model::WindValues{0.0f, 0.0f, 0.0f}};
    // This comes first because it fills thin_weight and var and may replace hit by one further
    // along the ray. A probe that ends without an accepted hit counts 0, like a miss.
    if (!filterProbe(d, O, maxDist, hit, t.thin_weight, t.var)) return 0.0f;
    t.d = hit.distance;

    const float l = model::extension_factor(setup, ps.bias, ps.up, Ng, hit.n1, d);
    Point3 at = hit.point;
    if (setup.streaks && setup.kind != model::StreakKind::kNone) {
        // The conversion happens only with streaks on; the wind values below then read the
        // converted point as well.
        if (ps.streak.object_space) at = toObjectSpace(at);
        t.sample = streakSample(at, setup.kind == model::StreakKind::kBuiltin);
    }
    t.wind = windValues(at);
    const float flatScale = setup.flat ? 2.0f : 1.0f;
    // The dry probe steps back along the last trace, not along the whole
    // march through rejected surfaces.
    const double lastTrace = hit.lastTrace;
    const std::int32_t b = t.sample.b;
    // The dry factor is passed as a callable, so the model supplies mx and the extra ray is traced
    // only when it asks for one.
    return model::hit_value<model::MapRounding>(
               ps, setup, l, t, [&](float mx) { return dryFactor(at, d, lastTrace, mx, b); }) *
           flatScale;
}

// Makes the first trace itself; sampleDirection() has already made its own and enters at
// filterProbe() through hitValue().
bool OcclusionEvaluator::probeWithFilters(const Point3& dir, const Point3& origin, float maxDist,
                                          ProbeHit& hit, float& thinWeight, ObjectVariation& ov) {
    thinWeight = 1.0f;
    if (!trace(dir, origin, maxDist, true, hit)) return false;
    return filterProbe(dir, origin, maxDist, hit, thinWeight, ov);
}

// Marches along dir until a hit passes the filters. On entry hit holds the first trace; c sums the
// steps past rejected surfaces. A surface rejected at 3 and one accepted 2 further on give a
// distance of 5 and a lastTrace of 2.
bool OcclusionEvaluator::filterProbe(const Point3& dir, const Point3& origin, float maxDist,
                                     ProbeHit& hit, float& thinWeight, ObjectVariation& ov) {
    double c = 0.0;
    // The surface rejected last. A trace that starts on it may find it again
    // (the re-trace steps 0.01 past it for that); such a re-hit is not a new
    // surface and does not count toward the limit of 20 surfaces.
    std::int32_t rejectedInstance = -1, rejectedPrimitive = -1;
    int surfaces = 0;
    for (int probes = 1;; ++probes) {
        // The probes > 1 test makes the first hit count as a surface even if it carries -1 for
        // both indices, the starting values of the rejected pair.
        const bool sameSurface =
            probes > 1 && hit.instance == rejectedInstance && hit.primitive == rejectedPrimitive;
        if (!sameSurface) ++surfaces;
        const std::uint32_t t = hit_object_id(hit.node);
        ov = object_variation(t);

        const double traced = hit.distance;
        double d = traced;
        bool rejected = false;
        const model::HitFilterSettings& f = ps.filter;
        if (f.enabled) {
            // A merged hit skips the remaining filters, so the sill test cannot end the probe on
            // it.
            if (f.merge && mergeTest(hit.point)) {
                rejected = true;
            } else {
                if (sillPass()) {
                    double nd = 0.0;
                    // A failed sill test ends the whole probe instead of marching on, and it runs
                    // before the identity filters, so it does so even for a hit they would reject.
                    if (!sillTest(hit, traced, nd)) return false;
                    d = nd;
                }
                if (f.ignore_same && rc != nullptr && hit.instance >= 0 &&
                    hit.instance == rc->instance)
                    rejected = true;
                // A setting of 0 switches either ID filter off. Objects without an ID have t = 0,
                // so use_other_id_only = 7 rejects them along with every ID other than 7.
                if (f.ignore_object_id != 0 && static_cast<std::uint32_t>(f.ignore_object_id) == t)
                    rejected = true;
                if (f.use_other_id_only != 0 &&
                    static_cast<std::uint32_t>(f.use_other_id_only) != t)
                    rejected = true;
            }
        }
        if (!rejected && ps.bias.thin) {
            // The absolute value treats parallel and opposite normals alike. For unit normals,
            // 0.995 means within about 5.7 degrees, and such a surface is marched through; k = 0.3
            // is accepted with a weight of 0.7.
            const float k = std::fabs(DotProd(hit.n1, Ng));
            if (k > 0.995f) {
                rejected = true;
                thinWeight = 1.0f;
            } else {
                thinWeight = 1.0f - k;
            }
        }
        if (!rejected) {
            hit.lastTrace = d;
            hit.distance = c + d;
            return true;
        }
        // The march steps past the surface that was traced, whatever distance
        // a filter gave the hit.
        c += traced;
        // Without the extra step a very near surface could be found again and again: a hit at
        // 0.004 moves c on by 0.014 instead.
        if (traced < 0.01) c += 0.01f;
        rejectedInstance = hit.instance;
        rejectedPrimitive = hit.primitive;
        // Reaching either limit counts as a miss; it bounds the cost of a ray through many
        // rejected surfaces.
        if (surfaces == kMaxMarchSurfaces || probes == kMaxMarchProbes) return false;
        if (!trace(dir, origin + dir * static_cast<float>(c), maxDist, true, hit)) return false;
    }
}

// Starts from the shading point P, not the probe origin O. Its probes pass exclude = false, so
// they may also find the shaded surface itself.
bool OcclusionEvaluator::mergeTest(const Point3& ph) const {
    return model::merge_test<model::MapRounding>(
        P, Ng, ph, ps.unit, [this](const Point3& dir, const Point3& from, double reach, double* d) {
            ProbeHit h;
            if (!trace(dir, from, reach, false, h)) return false;
            *d = h.distance;
            return true;
        });
}

StreakSample OcclusionEvaluator::streakSample(const Point3& at, bool builtin) const {
    const model::StreakSettings<Point3, Texmap*>& k = ps.streak;
    if (builtin)
        return model::builtin_streak_sample(at.x, at.y, at.z, k.streak_size, ps.unit, k.rain_edge);
    // The built-in pattern above needs only coordinates; a map also needs the shade context, which
    // osc wraps so that the map is evaluated at the hit point.
    if (k.streak_map == nullptr || sc == nullptr) return model::kNoStreak;
    ownShadeContext osc;
    osc.set(sc, at);
    const AColor col = k.streak_map->EvalColor(osc);
    return model::map_streak_sample(col.r, col.g, col.b);
}

// The built-in ramp depends on height alone and gives all three values the same number, while a
// wind map sets them separately from red, green and blue. With neither, there is no wind.
model::WindValues OcclusionEvaluator::windValues(const Point3& at) const {
    const model::StreakSettings<Point3, Texmap*>& k = ps.streak;
    if (k.builtin_wind) {
        const float v = model::wind_ramp(at.z, k.max_at);
        return {v, v, v};
    }
    if (k.wind_map != nullptr && sc != nullptr) {
        ownShadeContext osc;
        osc.set(sc, at);
        const AColor c = k.wind_map->EvalColor(osc);
        return {c.r, c.g, c.b};
    }
    return {0.0f, 0.0f, 0.0f};
}

float OcclusionEvaluator::dryFactor(const Point3& at, const Point3& dir, double d, float mx,
                                    std::int32_t b) const {
    const float m = ps.unit;
    const model::DryProbe<Point3> probe =
        model::dry_probe<model::MapRounding>(at, dir, d, Ng, Ha, ps.up, mx, b, ps.streak, m);
    ProbeHit h;
    // The reach scales with the scene unit: with m = 2 it is twice kDryProbeReach. On a miss the
    // distance is passed as 0.0 together with hit = false.
    const bool hit = trace(probe.dir, probe.origin, model::kDryProbeReach * m, false, h);
    return model::dry_factor_from_distance<model::MapRounding>(hit, hit ? h.distance : 0.0, m);
}

bool OcclusionEvaluator::sillTest(const ProbeHit& hit, double d, double& newDistance) const {
    // The band, the room left and the new distance are measured against the
    // probe's maximum distance, as in the shader: with a world radius
    // multiplier above 0 that lies beyond the pass radius.
    const float dmax = (ps.streak.radius_mult_world + 1.0f) * ps.radius.radius;
    Point3 po = hit.point;
    Point3 pss = O;
    // Both points are converted together so that the model compares them in one space. The edge
    // profile below still takes hit.point, because its rays are traced in world space.
    if (ps.streak.object_space) {
        po = toObjectSpace(po);
        pss = toObjectSpace(pss);
    }
    const model::SillTestInput<Point3> in{po, pss, Ng, ps.up, d, dmax, ps.unit};
    return model::sill_test<model::MapRounding>(
        in, ps.streak, [&](float e) { return edgeProfile(hit.point, hit.n2, e); }, &newDistance);
}

// c is both the size handed to the model and the reach of each edge ray, so an edge farther away
// than c counts as not found.
model::EdgeProfile OcclusionEvaluator::edgeProfile(const Point3& pe, const Point3& nh,
                                                   float c) const {
    return model::edge_profile<model::MapRounding>(
        pe, nh, Ng, c, ps.unit, [&](const Point3& dir, const Point3& from, float* dist) {
            ProbeHit h;
            if (!trace(dir, from, c, false, h)) return false;
            *dist = static_cast<float>(h.distance);
            return true;
        });
}

}  // namespace vray
}  // namespace patinova
