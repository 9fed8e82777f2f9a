// The streak values of a probe hit: the pattern value and cell numbers of
// the streak sample, and the three wind values. How they are found (the
// built-in cells, a sub-map, the wind ramp) is the deliverable's; the model
// reads them.
//
// Thread safety: plain values.
#pragma once

#include <cstdint>

namespace patinova {
namespace model {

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

struct WindValues {
    float r;  // scales the reach
    float g;  // scales the breakthrough and the dry lift
    float b;  // scales the wash
};

// Built-in wind ramp: 0 below 0, (z / max_at)^2 up to max_at, 1 above.
inline float wind_ramp(float z, float max_at) {
    if (z < 0.0f) return 0.0f;
    if (z < max_at) {
        const float u = z / max_at;
        return u * u;
    }
    return 1.0f;
}

}  // namespace model
}  // namespace patinova
