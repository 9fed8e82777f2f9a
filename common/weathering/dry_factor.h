// The dry factor of a hit (1 = fully wet, 0 = under an overhang): a probe
// upwards, leaning with the wind, from just before the hit and lifted off
// the surface; a hit of that probe within 3500 mm dries the hit, one between
// 3500 and 4000 mm dries it in part. The deliverable shoots the probe (reach
// 4000 mm); the rounding policy gives the precision of its distance.
//
// Thread safety: pure functions.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/weathering/vector_math.h"
#include "common/weathering/weathering_settings.h"

namespace patinova {
namespace model {

constexpr float kDryProbeReach = 4000.0f;  // mm

template <class V>
struct DryProbe {
    V origin;
    V dir;
};

// The upward probe of a hit at ph, found along dir at distance d from the
// trace's origin, on a surface of the shading point's geometric normal ng
// and horizontal axis ha; mx is the dry lift, b the hit's small cell number.
template <class R, class V, class M>
DryProbe<V> dry_probe(const V& ph, const V& dir, double d, const V& ng, const V& ha, const V& up,
                      float mx, std::int32_t b, const StreakSettings<V, M>& k, float m) {
    using D = typename R::Result;
    float f = 10.0f * m;
    if (d < f) f = static_cast<float>(static_cast<D>(d) * static_cast<D>(0.98));
    const float lift = 145.0f * m * mx * mx + 5.0f * m;
    const V origin = add(sub(ph, scaled(dir, f)), scaled(ng, lift));
    const float sigma = dot(ha, k.wind) > 0.0f ? -1.0f : 1.0f;
    const float t = static_cast<float>(b % 200 - 100) * 0.007f +
                    sigma * 0.5f * (1.0f - std::fabs(dot(k.wind, ng))) * k.wind_strength;
    const V v = normalized<R::kNormalize>(add(add(scaled(up, mx + 1.73f), ng), scaled(ha, t)));
    return {origin, v};
}

// The dry factor from the distance j of the upward probe (no hit: hit false).
template <class R>
float dry_factor_from_distance(bool hit, double j, float m) {
    using D = typename R::Result;
    if (!hit) return 1.0f;
    const D jj = static_cast<D>(j);
    if (jj < static_cast<D>(3500.0f) * static_cast<D>(m)) return 0.0f;
    return static_cast<float>((jj - static_cast<D>(3500.0f) * static_cast<D>(m)) /
                              (static_cast<D>(500.0f) * static_cast<D>(m)));
}

}  // namespace model
}  // namespace patinova
