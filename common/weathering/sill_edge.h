// Sill edges: the test that turns a hit of the sill-edge pass into a sill
// strength (a strong edge becomes a near hit), the edge profile that finds
// where the hit lies across a ledge, and the band that shapes the edge.
//
// The deliverable casts the probes: edge_profile takes a probe callable
// probe(dir, origin, &distance) -> bool that finds the nearest hit within
// the ledge width (its distance in R::Profile), and sill_test a profile callable profile(width) ->
// EdgeProfile that runs edge_profile with the deliverable's probe state
// around it. The rounding policy R (common/weathering/rounding.h) gives the
// precision of distances and of the ledge's room, the normalisation and the
// noise.
//
// Thread safety: pure functions (the callables decide about the probes).
#pragma once

#include <algorithm>
#include <cmath>

#include "common/weathering/model_constants.h"
#include "common/weathering/vector_math.h"
#include "common/weathering/weathering_settings.h"
#include "common/weathering/horizontal_axis.h"

namespace patinova {
namespace model {

// Inputs of the band shaping, besides the position x across the edge.
struct SillBand {
    float width;      // effective width c
    float room;       // H
    float variation;  // V
    float k8, k24, gc;
    double d;  // hit distance of the pass's probe
    float unit;
};

// Edge strength for a position x (0 .. 1) across the edge.
float sill_band(float x, const SillBand& band);

struct EdgeProfile {
    bool edge;       // false: no edge here
    float x;         // position across the edge, at most 1
    bool side_flag;  // the edge lies on the +t side
};

// Locates the hit pe (hit normal nh, shaded geometric normal ng) across the
// edge with short probes of length c around it; m is the unit.
template <class R, class V, class Probe>
EdgeProfile edge_profile(const V& pe, const V& nh, const V& ng, float c, float m, Probe&& probe) {
    using D = typename R::Profile;
    const EdgeProfile none{false, 0.0f, false};
    const float u5 = 5.0f * m;
    const V p1 = add(pe, scaled(nh, u5));
    const V t = normalized<R::kNormalize>(cross(ng, nh));
    // A hit surface parallel to the shaded one has no edge direction: its
    // probes would all run along a zero direction and miss, which finds no
    // edge either.
    if (t.x == 0.0f && t.y == 0.0f && t.z == 0.0f) return none;
    const V nt = negated(t);

    D d = 0;
    if (probe(t, p1, &d) || probe(nt, p1, &d)) return none;

    const D miss = static_cast<D>(kSillMissDistance) * static_cast<D>(u5);
    auto down = [&](const V& from) {
        D x = 0;
        return probe(negated(nh), from, &x) ? x : miss;
    };
    const D d1 = down(sub(p1, scaled(t, c)));
    const D d2 = down(add(p1, scaled(t, c)));
    const D lo = D(0.5) * u5, hi = D(2) * u5, far = D(3) * u5;
    // The distance across from one side to the edge; false when the probe
    // misses or starts on the edge.
    auto across = [&](const V& from, const V& dir, D* out) {
        return probe(dir, from, out) && *out != D(0);
    };
    const V from_minus = sub(sub(pe, scaled(t, c)), scaled(nh, u5));
    const V from_plus = sub(add(pe, scaled(t, c)), scaled(nh, u5));

    EdgeProfile out{true, 0.0f, false};
    if (d1 > lo && d1 < hi && d2 > far) {
        D d4 = 0;
        if (!across(from_plus, nt, &d4)) return none;
        out.x = static_cast<float>(d4 / static_cast<D>(c));
        out.side_flag = true;
    } else if (d2 > lo && d2 < hi && d1 > far) {
        D d3 = 0;
        if (!across(from_minus, t, &d3)) return none;
        out.x = static_cast<float>(d3 / static_cast<D>(c));
    } else if (d1 > far && d2 > far && c >= 100.0f * m) {
        D d3 = 0, d4 = 0;
        if (!across(from_minus, t, &d3)) return none;
        if (!across(from_plus, nt, &d4)) return none;
        const float f3 = static_cast<float>(d3), f4 = static_cast<float>(d4);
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

template <class V>
struct SillTestInput {
    V po;        // hit point, in object space with the object-space flag
    V ps;        // probe origin, the same
    V ng;        // geometric normal of the shading point
    V up;        // up axis
    double d;    // hit distance from the trace's origin
    float dmax;  // the pass's maximum distance
    float unit;
};

// True with *new_dist = (1 - s) x dmax when the hit lies on a sill edge of
// strength s > 0; false (the caller rejects the hit) else.
template <class R, class V, class M, class Profile>
bool sill_test(const SillTestInput<V>& in, const StreakSettings<V, M>& k, Profile&& profile,
               double* new_dist) {
    using D = typename R::Result;
    using Room = typename R::Room;
    const float m = in.unit;
    const float v = k.sill_variation;
    auto noise = [](const V& q) { return R::noise(q.x, q.y, q.z); };

    const V pn = divided(in.po, kSillNoiseScale * m);
    V q = pn;
    q.z += kSillWidthNoiseOffsetZ * m;
    const float ga = noise(q);
    q.y += kSillBandNoiseOffsetY * m;
    const float gb = noise(q);
    q.x += kSillShiftNoiseOffsetX * m;
    const float gc = noise(q);
    const float k8 = (gb + 1.0f) / 2.0f;

    const float e = k.sill_width * (1.0f + v * ga);
    const Room room_left = static_cast<Room>(in.dmax) - static_cast<Room>(in.d);
    const Room needed = static_cast<Room>(e) * static_cast<Room>(kSillRoomFactor);
    Room h = 1;
    if (needed > room_left && e > 0.0f) h = room_left / needed;

    const float k24 = (noise(divided(in.ps, kSillCentreNoiseScale * m)) + 1.0f) / 2.0f;

    // A ledge of no width has no edge band (and would divide by zero below).
    if (!(e > 0.0f)) return false;

    const EdgeProfile prof = profile(e);
    float strength = 0.0f;
    if (prof.edge) {
        const SillBand band{e, static_cast<float>(h), v, k8, k24, gc, in.d, m};
        strength = sill_band(prof.x, band);
    }
    if (!(strength > 0.0f)) return false;

    const float mw = (1.0f - std::fabs(dot(in.ng, k.wind))) * k.wind_strength;
    const float delta = dot(k.wind, horizontal_axis<R::kNormalize>(in.up, in.ng));
    const float alpha = ((delta < 0.0f) == prof.side_flag) ? 1.0f - 0.5f * mw : 1.0f;

    const float na = noise(pn);
    const V qb{pn.x, pn.y,
               static_cast<float>(static_cast<double>(pn.z) +
                                  kSillExponentNoiseOffsetZ * static_cast<double>(m))};
    const float nb = noise(qb);
    const float nc = noise(divided(in.po, kSillDetailNoiseScale * m));
    const float k0 = (na + 1.0f) * 0.75f + 0.25f;
    const float k16 = nb > 0.0f ? nb * 2.3f + 1.2f : (nb + 1.0f) * 0.3f + 0.5f;
    const float k20 = ((nc + 1.0f) * 0.125f + 0.75f) * (alpha * 0.5f + 0.5f);

    // A hit beyond dmax has no sill strength left (and no negative base).
    const float base =
        std::max(0.0f, (1.0f - static_cast<float>(in.d) / in.dmax) * (k0 * v + 1.0f - v));
    const float expo = k16 * v + 1.0f - v + (1.0f - alpha) * 3.0f;
    float s = std::pow(base, expo) * (k20 * v + 1.0f - v) * strength;
    if (s >= 1.0f) s = kSillMaxStrength;
    *new_dist = static_cast<double>((D(1) - static_cast<D>(s)) * static_cast<D>(in.dmax));
    return true;
}

}  // namespace model
}  // namespace patinova
