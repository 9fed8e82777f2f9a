// The value of one accepted probe hit to its pass: the reach the extensions,
// object variation, wind and streaks give the hit, the falloff they give
// it, and the contribution of the hit at its distance (0 beyond the reach).
// How the hit was found, and its streak sample, wind values and dry factor,
// are the deliverable's.
//
// Thread safety: pure functions (the dry-factor callable decides about its
// probe).
#pragma once

#include <algorithm>

#include "common/object_variation.h"
#include "common/weathering/hit_contribution.h"
#include "common/weathering/pass_setup.h"
#include "common/weathering/streak_adjustment.h"
#include "common/weathering/streak_sample.h"
#include "common/weathering/vector_math.h"
#include "common/weathering/weathering_settings.h"

namespace patinova {
namespace model {

inline float pow8(float x) {
    const float x2 = x * x;
    const float x4 = x2 * x2;
    return x4 * x4;
}

// The reach factor of the extensions for a hit along dir on a surface of
// normal nh, from a shading point of geometric normal ng: the horizontal
// extension weighted by (up . ng)^16, then the up or down extension (by the
// side dir points to) weighted by (up . nh)^8.
template <class V>
float extension_factor(const PassSetup& p, const BiasSettings<V>& b, const V& up, const V& ng,
                       const V& nh, const V& dir) {
    float l = 1.0f;
    if (p.horizontal) {
        const float k8 = pow8(dot(up, ng));
        const float kh = k8 * k8;
        l = kh * b.horizontal_extension + (1.0f - kh);
    }
    if (p.up_down) {
        const float ku = pow8(dot(up, nh));
        l *= (1.0f - ku) + ku * (dot(up, dir) > 0.0f ? b.up_extension : b.down_extension);
    }
    return l;
}

struct HitTerms {
    double d;             // hit distance from the pass's probe origin
    float thin_weight;    // 1 without the thin flag
    ObjectVariation var;  // of the hit object
    StreakSample sample;  // kNoStreak without a streak kind
    WindValues wind;      // zero without a wind source
};

// l: extension_factor of the hit. dry_factor(mx) gives the dry factor of the
// hit for the dry lift mx; it is called only for hits within the reach of a
// pass with streaks and dry areas.
template <class R, class V, class C, class M, class Dry>
float hit_value(const WeatheringSettings<V, C, M>& s, const PassSetup& p, float l,
                const HitTerms& t, Dry&& dry_factor) {
    using D = typename R::Result;
    const StreakSettings<V, M>& k = s.streak;
    const StreakSample& ss = t.sample;
    const bool sill_pass = k.sill_style != 0;
    const float reach = s.radius.radius;
    const float reff = l * reach;
    if (ss.x % 9 == 8) l += (ss.e / 2.0f) * (ss.e / 2.0f) * k.radius_mult_world;

    float fl = t.var.o1 * k.more_falloff + 1.0f;
    const float q = k.more_falloff_world * 100.0f;
    if (q > static_cast<float>(ss.a % 100)) fl += (ss.a % 2 == 0) ? 0.1f : 0.2f;
    if (q > static_cast<float>(ss.x % 100)) fl += (ss.b % 2 == 0) ? 0.1f : 1.0f;

    float m = ((1.0f - k.radius_mult_i) * t.var.o0 + k.radius_mult_i) * reach * l;
    if (!sill_pass) m *= 1.0f - (1.0f - k.radius_mult_w) * t.wind.r;
    if (static_cast<D>(t.d) >= static_cast<D>(m)) return 0.0f;

    float pattern = ss.y;
    if (p.streaks) {
        // The dry factor only matters to the streak adjustment, so its probe
        // is shot only for hits that contribute.
        float h = 1.0f;
        if (k.dry_area) {
            const float mx =
                std::min(1.0f, 1.0f - static_cast<float>(ss.b % 100) * 0.01f + t.wind.g);
            h = dry_factor(mx);
        }
        const StreakAdjustInput in{
            t.d, m, fl, h, ss, t.wind, t.var.o2, t.var.o3, p.streak_length, sill_pass, s.unit};
        const StreakAdjustment adj = streak_adjustment(in, k);
        pattern = adj.p;
        fl = adj.fl;
        m = adj.m;
    }
    const float a = p.amount;
    const float dn = m * pattern * a + reff * (1.0f - a);
    const float e = (fl * a + (1.0f - a)) * s.radius.falloff;
    return hit_contribution<R>(t.d, dn, e, t.thin_weight);
}

}  // namespace model
}  // namespace patinova
