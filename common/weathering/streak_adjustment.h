// The streak adjustment of a hit's falloff and reach: breakthrough, strong
// streaks, wash and rain edges, from the streak sample, the wind values, the
// dry factor and the object variation at the hit.
//
// Thread safety: pure function.
#pragma once

#include <algorithm>
#include <cmath>

#include "common/weathering/streak_sample.h"
#include "common/weathering/weathering_settings.h"

namespace patinova {
namespace model {

struct StreakAdjustInput {
    double d;  // hit distance
    float m;   // reach
    float fl;  // falloff factor
    float h;   // dry factor
    StreakSample sample;
    WindValues wind;
    float o2, o3;         // object variation: wash and breakthrough
    float streak_length;  // the pass's streak length Ls
    bool sill_pass;
    float unit;
};

struct StreakAdjustment {
    float p;   // pattern factor
    float fl;  // falloff factor
    float m;   // reach
};

template <class V, class M>
StreakAdjustment streak_adjustment(const StreakAdjustInput& in, const StreakSettings<V, M>& k) {
    const StreakSample& s = in.sample;
    const float h = in.h;
    const float y = s.y;
    const float m = in.unit;

    float c0 = 0.0f;
    if (s.a % 100 < k.more_breakthrough_world) c0 = (s.a % 2 == 0) ? 100.0f : 50.0f;
    float n = (static_cast<float>(s.a % 8) * 0.02857f + 0.9f) * in.streak_length;

    int w = 0;
    if (!in.sill_pass) {
        const float sum = static_cast<float>(k.breakthrough) + c0 +
                          static_cast<float>(k.more_breakthrough_w) * in.wind.g +
                          static_cast<float>(k.more_breakthrough_i) * in.o3;
        w = static_cast<int>(std::trunc(sum));
    }

    float q = (h * y + (1.0f - h)) * 0.35f + y * 0.65f -
              ((h * 0.6f + 0.4f) * k.wash + in.wind.b * k.more_wash_w * h + in.o2 * k.more_wash_i);
    n *= 1.0f + std::max(0.0f, 0.01f - q);
    q = std::max(q, 0.01f);
    n *= 1.0f - (1.0f - k.radius_mult_w) * in.wind.r;

    StreakAdjustment out{0.0f, in.fl, in.m};
    if (s.b % 100 < w) {
        out.fl = (static_cast<float>(s.b % 7) * 0.005f + 0.15f) * h + (1.0f - h);
    }
    if (s.b % 100 > 100 - k.strong) out.fl += h * 1.1f;

    const float d = static_cast<float>(in.d);
    float g = std::min(1.0f, d / (200.0f * m * q + n));
    const float kk = std::min(1.0f, d / (in.m * 0.9f));
    if (k.rain_edge) {
        out.p = q * 0.25f + 0.75f;
        out.m = in.m * (static_cast<float>(s.r % 10) * kk * kk * 0.06f + 0.6f);
    } else {
        g = std::pow(std::max(g, 0.0f), 1.5f);
        out.p = (1.0f - g) * q + g;
    }
    return out;
}

}  // namespace model
}  // namespace patinova
