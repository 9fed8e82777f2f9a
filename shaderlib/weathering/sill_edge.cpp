/*
 * Decides how strongly a probe hit belongs to the edge of a ledge and expresses that as a
 * shortened hit distance. sill_test varies the ledge width with noise, has edge_profile feel out
 * the geometry around the hit with short probes, and passes the position found to sill_band, which
 * turns it into a strength. Wind, noise and the hit distance then weaken or sharpen that strength.
 * The probes replace the falloff, so they have to run between begin_side_probes and
 * end_side_probes.
 */
#include "weathering/sill_edge.h"

#include <algorithm>
#include <cmath>

#include "common/gradient_noise.h"
#include "common/smoothstep.h"
#include "mi_binding/mi_binding.h"
#include "weathering/probe_scope.h"
#include "weathering/vector_ops.h"

namespace patinova {
namespace weathering {

namespace {

float noise(const miVector& q) {
    return gradient_noise(q.x, q.y, q.z);
}

// Distance of a probe; 100000 x u5 when it misses.
double down_distance(miState* state, const miVector& dir, const miVector& org, float u5) {
    double d = 0.0;
    if (!probe_distance(state, dir, org, &d)) return 100000.0 * u5;
    return d;
}

}  // namespace

EdgeProfile edge_profile(miState* state, const miVector& pe, const miVector& nh, const miVector& ng,
                         float c, float m) {
    const EdgeProfile none{false, 0.0f, false};
    const float u5 = 5.0f * m;
    set_side_falloff(state, static_cast<double>(c));
    // The start is lifted off the hit surface so the sideways probes run above it rather than
    // along it.
    const miVector p1 = pe + nh * u5;
    const miVector t = normalize(cross(ng, nh));
    // A hit surface parallel to the shaded one has no edge direction: its
    // probes would all run along a zero direction and miss, which finds no
    // edge either.
    if (t.x == 0.0f && t.y == 0.0f && t.z == 0.0f) return none;

    double d = 0.0;
    // Anything within reach on either side means the hit sits against a wall or in a corner, not
    // on a free edge.
    if (probe_distance(state, t, p1, &d) || probe_distance(state, -t, p1, &d)) return none;

    // These probes look down from c to each side. With unit 1 the start is 5 above the surface, so
    // a continuing surface reads about 5, inside the 2.5 to 10 window, while a drop has to exceed
    // 15.
    const double d1 = down_distance(state, -nh, p1 - t * c, u5);
    const double d2 = down_distance(state, -nh, p1 + t * c, u5);
    const double lo = 0.5 * u5, hi = 2.0 * u5, far = 3.0 * u5;

    EdgeProfile out{true, 0.0f, false};
    if (d1 > lo && d1 < hi && d2 > far) {
        double d4 = 0.0;
        // The surface ends on the +t side. A probe starting beyond the edge and just below the
        // surface runs back until it meets the ledge's front: with c 20 and the edge 5 away it
        // travels 15, so x is 0.75.
        if (!probe_distance(state, -t, pe + t * c - nh * u5, &d4) || d4 == 0.0) return none;
        out.x = static_cast<float>(d4 / c);
        out.side_flag = true;
    } else if (d2 > lo && d2 < hi && d1 > far) {
        double d3 = 0.0;
        if (!probe_distance(state, t, pe - t * c - nh * u5, &d3) || d3 == 0.0) return none;
        out.x = static_cast<float>(d3 / c);
    } else if (d1 > far && d2 > far && c >= 100.0f * m) {
        // Both sides drop, so both fronts are measured. With c 100, f3 70 and f4 60 the ledge is
        // 70 wide and the hit lies 30 from its -t front, giving x of about 0.43.
        double d3 = 0.0, d4 = 0.0;
        if (!probe_distance(state, t, pe - t * c - nh * u5, &d3) || d3 == 0.0) return none;
        if (!probe_distance(state, -t, pe + t * c - nh * u5, &d4) || d4 == 0.0) return none;
        const float f3 = static_cast<float>(d3), f4 = static_cast<float>(d4);
        // The lower limit keeps the division below from meeting a zero or negative width.
        const float o = std::max(2.0f * c - f3 - f4, 0.001f);
        if (c > o) {
            out.x = (c - f3) / o;
        } else if (f3 >= f4) {
            out.x = (c - f3) / c;
        } else {
            out.x = (c - f4) / c;
            out.side_flag = true;
        }
    } else {
        return none;
    }
    out.x = std::min(out.x, 1.0f);
    return out;
}

// The band rises smoothly from s to cc - q, stays at 1 up to cc + q and falls to 0 at 1 - s. With
// width 100, unit 1, room 1 and no variation, q is 0.3, cc 0.5 and s 0: x from 0.2 to 0.8 gives 1,
// and 0.1 or 0.9 gives 0.5.
float sill_band(float x, const SillBand& b) {
    const float m = b.unit;
    const float c = b.width;
    const float v = b.variation;
    const float o1 = b.k8 * 1500.0f * m;
    const float p1 = std::max(o1 - 300.0f * m, 0.0f);
    float q = c > 40.0f * m ? std::max((c - 40.0f * m) * 0.5f / c, 0.1f) : 0.1f;
    q *= b.room;
    float cc = (1.0f - v) * 0.5f + v * b.k24 * (c > 400.0f * m ? 400.0f * m / c : 1.0f);

    // Farther hits shift the band's centre to the side given by the sign of gc, and the band
    // narrows by half the shift.
    const float p = smoothstep(p1, o1, static_cast<float>(b.d)) * v * 0.5f * b.gc;
    cc += p;
    q -= 0.5f * std::fabs(p);

    float s = (1.0f - b.room) * 0.35f;
    const float lo = cc - q;
    // The foot of the rise must stay below its top. With room 0 and cc 0.3, s would be 0.35 and
    // becomes 0.27.
    if (s * 1.1f > lo) s = cc * 0.9f - q;

    if (x < lo) return smoothstep(s, lo, x);
    if (x <= cc + q) return 1.0f;
    if (x >= 1.0f - s) return 0.0f;
    const float y = (x - (1.0f - s)) / (cc + q - (1.0f - s));
    return (3.0f - 2.0f * y) * y * y;
}

bool sill_test(miState* state, const SillTestInput& in, const StreakRecord& k, double* new_dist) {
    const float m = in.unit;
    const float v = k.sill_variation;

    miVector po = in.ph;
    miVector ps = state->point;
    // Only the noise positions move to object space; the edge probes still use in.ph.
    if (k.object_space) {
        const miVector a = po, b = ps;
        mib::mi_point_to_object(state, &po, &a);
        mib::mi_point_to_object(state, &ps, &b);
    }

    miVector q = po / (1600.0f * m);
    // The offsets add up, so one noise function yields three different values from the same hit.
    q.z += 519348.25f * m;
    const float ga = noise(q);
    q.y += 23834.234375f * m;
    const float gb = noise(q);
    q.x += 6794.4248046875f * m;
    const float gc = noise(q);
    const float k8 = (gb + 1.0f) / 2.0f;

    const float e = k.sill_width * (1.0f + v * ga);
    const float room_left = in.dmax - static_cast<float>(in.d);
    float h = 1.0f;
    // Hits near the end of the pass's reach get a narrower band: with e 10 and 22.5 left, h is
    // 0.5.
    if (e * 4.5f > room_left && e > 0.0f) h = room_left / (e * 4.5f);

    const float k24 = (noise(ps / (300.0f * m)) + 1.0f) / 2.0f;

    // A ledge of no width has no edge band (and would divide by zero below).
    if (!(e > 0.0f)) return false;

    // The profile's probes may hit the shaded triangle; falloff and child
    // state are restored for the pass.
    SavedProbeState saved = begin_side_probes(state, static_cast<double>(e));
    const EdgeProfile prof = edge_profile(state, in.ph, in.nh, in.ng, e, m);
    end_side_probes(state, saved);

    float strength = 0.0f;
    if (prof.edge) {
        const SillBand band{e, h, v, k8, k24, gc, in.d, m};
        strength = sill_band(prof.x, band);
    }
    if (!(strength > 0.0f)) return false;

    const float mw = (1.0f - std::fabs(dot(in.ng, k.wind))) * k.wind_strength;
    const float delta = dot(k.wind, horizontal_axis(in.up, in.ng));
    // Wind across the face weakens one side of a ledge. At full strength alpha drops to 0.5, which
    // scales k20 by 0.75 and adds 1.5 to the exponent.
    const float alpha = ((delta < 0.0f) == prof.side_flag) ? 1.0f - 0.5f * mw : 1.0f;

    const miVector q16 = po / (1600.0f * m);
    const float na = noise(q16);
    const miVector qb{
        q16.x, q16.y,
        static_cast<float>(static_cast<double>(q16.z) + 32628.572529 * static_cast<double>(m))};
    const float nb = noise(qb);
    const float nc = noise(po / (800.0f * m));
    const float k0 = (na + 1.0f) * 0.75f + 0.25f;
    const float k16 = nb > 0.0f ? nb * 2.3f + 1.2f : (nb + 1.0f) * 0.3f + 0.5f;
    const float k20 = ((nc + 1.0f) * 0.125f + 0.75f) * (alpha * 0.5f + 0.5f);

    // A hit beyond dmax has no sill strength left (and no negative base).
    const float base =
        std::max(0.0f, (1.0f - static_cast<float>(in.d) / in.dmax) * (k0 * v + 1.0f - v));
    // With zero variation the noise terms cancel. A hit at 25 of 100 with alpha 1 and strength 0.5
    // then gives s 0.375 and a new distance of 62.5.
    const float expo = k16 * v + 1.0f - v + (1.0f - alpha) * 3.0f;
    float s = std::pow(base, expo) * (k20 * v + 1.0f - v) * strength;
    // Staying just under 1 keeps the reported distance above zero for a positive dmax.
    if (s >= 1.0f) s = 0.999995f;
    *new_dist = (1.0 - static_cast<double>(s)) * static_cast<double>(in.dmax);
    return true;
}

}  // namespace weathering
}  // namespace patinova
