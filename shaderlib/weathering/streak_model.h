// The rain-streak terms of a probe hit: the streak sample (pattern value and
// cell numbers), the wind values, the dry factor under overhangs, and the
// streak adjustment of a hit's falloff and reach (breakthrough, strong
// streaks, wash, rain edges).
//
// Thread safety: as the state; streak_adjustment is a pure function.
#pragma once

#include <cstdint>

#include "mi/mi_shader.h"
#include "weathering/working_records.h"

namespace patinova {
namespace weathering {

enum class StreakKind { kNone, kMap, kBuiltin };

struct StreakSample {
    float y;         // pattern value, 0 < y <= 1
    std::int32_t a;  // large cell number
    std::int32_t b;  // small cell number
    std::int32_t x;  // coarse cell number
    std::int32_t r;  // rain-edge cell number
    float e;         // spread value (F3 of the coarse cells)
};

// The neutral sample used when no streak kind is set.
constexpr StreakSample kNoStreak{1.0f, 0, 0, 0, 0, 0.0f};

// At the hit in state->child. With the object-space flag the child's hit point
// is first replaced by its object-space position (later terms see it so).
StreakSample streak_sample(StreakKind kind, const StreakRecord& k, miState* state, float unit);

struct WindValues {
    float r;  // scales the reach
    float g;  // scales the breakthrough and the dry lift
    float b;  // scales the wash
};

// Built-in height ramp, the wind map at the hit, or (0, 0, 0).
WindValues wind_values(const StreakRecord& k, miState* state);

// Built-in wind ramp: 0 below 0, (z / max_at)^2 up to max_at, 1 above.
float wind_ramp(float z, float max_at);

// Dry factor of a hit (1 = fully wet, 0 = under an overhang): a probe upwards
// from just before the hit. d is the hit distance from the probe's origin.
float dry_factor(miState* state, const miVector& ng, const miVector& ph, const miVector& dir,
                 double d, float mx, std::int32_t b, const StreakRecord& k, const miVector& up,
                 float unit);

// The dry factor from the distance of the upward probe (no hit: miss true).
float dry_factor_from_distance(bool hit, double j, float unit);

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

StreakAdjustment streak_adjustment(const StreakAdjustInput& in, const StreakRecord& k);

}  // namespace weathering
}  // namespace patinova
