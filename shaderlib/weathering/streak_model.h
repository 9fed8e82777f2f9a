// The rain-streak terms of a probe hit as the shader finds them through the
// renderer: the streak sample (pattern value and cell numbers), the wind
// values and the dry factor under overhangs. The streak adjustment of a
// hit's falloff and reach is the model's (common/weathering).
//
// Thread safety: as the state.
#pragma once

#include <cstdint>

#include "common/weathering/streak_adjustment.h"
#include "common/weathering/streak_sample.h"
#include "mi/mi_shader.h"
#include "weathering/working_records.h"

namespace patinova {
namespace weathering {

using model::kNoStreak;
using model::StreakKind;
using model::StreakSample;
using model::wind_ramp;
using model::WindValues;

// At the hit in state->child. With the object-space flag the child's hit point
// is first replaced by its object-space position (later terms see it so).
StreakSample streak_sample(StreakKind kind, const StreakRecord& k, miState* state, float unit);

// Built-in height ramp, the wind map at the hit, or (0, 0, 0).
WindValues wind_values(const StreakRecord& k, miState* state);

// Dry factor of a hit (1 = fully wet, 0 = under an overhang): the model's
// upward probe (common/weathering/dry_factor.h) from just before the hit. d
// is the hit distance from the probe's origin.
float dry_factor(miState* state, const miVector& ng, const miVector& ph, const miVector& dir,
                 double d, float mx, std::int32_t b, const StreakRecord& k, const miVector& up,
                 float unit);

using model::streak_adjustment;
using model::StreakAdjustInput;
using model::StreakAdjustment;

}  // namespace weathering
}  // namespace patinova
