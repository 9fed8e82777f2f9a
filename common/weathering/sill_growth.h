// Sill edges grow with the height of the shading point when a wind source
// is set (a wind map or the built-in ramp): the sill pass's reach and the
// ledge width grow linearly with the height fraction z / max_at (0 below the
// ground, 1 from max_at up). Without a wind source the reach is the sill
// length and the width stays.
//
// Thread safety: pure function.
#pragma once

#include "common/weathering/model_constants.h"
#include "common/weathering/weathering_settings.h"

namespace patinova {
namespace model {

// Sets the sill pass up in s at height z: its spread and reach, and the
// grown ledge width (which the rest of the call keeps).
template <class V, class C, class M>
void grow_sill_pass(float z, WeatheringSettings<V, C, M>* s) {
    StreakSettings<V, M>& k = s->streak;
    s->radius.spread = k.sill_spread;
    if (k.wind_map != M{} || k.builtin_wind) {
        float h = k.max_at != 0.0f ? z / k.max_at : 0.0f;
        if (!(z >= 0.0f)) h = 0.0f;
        if (z >= k.max_at || h > 1.0f) h = 1.0f;
        s->radius.radius = (h * k.more_sill + 1.0f) * k.sill_length;
        k.sill_width = (h * kSillWidthGrowth * k.more_sill + 1.0f) * k.sill_width;
    } else {
        s->radius.radius = k.sill_length;
    }
}

}  // namespace model
}  // namespace patinova
