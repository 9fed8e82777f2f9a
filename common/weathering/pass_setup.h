// The set-up of one probe pass that does not depend on how probes are cast
// or directions drawn: the cone's spread fraction (negative spreads select
// the flat cone), the streak kind, length and amount of the pass, the
// extension flags and the reach the extensions give, and the flat cone's
// basis around the cone axis.
//
// Thread safety: pure functions.
#pragma once

#include <algorithm>
#include <cmath>

#include "common/weathering/streak_sample.h"
#include "common/weathering/vector_math.h"
#include "common/weathering/weathering_settings.h"

namespace patinova {
namespace model {

struct PassSetup {
    float spread;  // fraction of 90 degrees, at least 0
    bool flat;     // flat cone
    bool streaks;  // the pass's streak switch
    StreakKind kind;
    float streak_length;  // Ls (scene units)
    float amount;         // A: the streak amount, 0 without streak kind
    bool up_down;         // the up or down extension is not 1
    bool horizontal;      // the horizontal extension is not 1
    float extension;      // the largest extension, at least 1
};

// inside: the inner pass. A sill pass (streak.sill_style not 0) has no
// streak kind.
template <class V, class C, class M>
PassSetup pass_setup(const WeatheringSettings<V, C, M>& s, bool inside) {
    const StreakSettings<V, M>& k = s.streak;
    const BiasSettings<V>& b = s.bias;
    PassSetup p{};
    p.spread = s.radius.spread / 90.0f;
    p.flat = p.spread < 0.0f;
    if (p.flat) p.spread = -p.spread;

    p.streaks = inside ? k.streak_io : k.streak_ao;
    p.kind = StreakKind::kNone;
    if (p.streaks && k.sill_style == 0) {
        p.kind = k.builtin_streak ? StreakKind::kBuiltin : StreakKind::kMap;
        const float wash_length = inside ? k.io_wash_length : k.ao_wash_length;
        p.streak_length = wash_length > 0.0f ? wash_length : 3.0f * s.radius.radius;
        p.amount = inside ? k.io_amount : k.ao_amount;
    }
    p.up_down = b.down_extension != 1.0f || b.up_extension != 1.0f;
    p.horizontal = b.horizontal_extension != 1.0f;
    p.extension = std::max(std::max(1.0f, b.down_extension),
                           std::max(b.up_extension, b.horizontal_extension));
    return p;
}

template <class V>
struct ConeBasis {
    V b1, b2;
};

// The flat cone's basis: two unit vectors perpendicular to the axis a0.
template <Normalization N, class V>
ConeBasis<V> flat_cone_basis(const V& a0) {
    const V w = std::fabs(a0.x) > 0.97f ? V{0.7071067f, 0.7071067f, 0.0f} : V{1.0f, 0.0f, 0.0f};
    const V b1 = normalized<N>(cross(a0, w));
    return {b1, normalized<N>(cross(b1, a0))};
}

}  // namespace model
}  // namespace patinova
