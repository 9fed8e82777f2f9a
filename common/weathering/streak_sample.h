// The streak values of a probe hit: the pattern value and cell numbers of
// the streak sample, and the three wind values. The built-in cells and the
// wind ramp are the model's; evaluating a sub-map at the hit is the
// deliverable's. Every sample's pattern value is above 0.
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

// The built-in streak cells at a point (x, y, z) for a streak size in
// centimetres at the unit m; the rain-edge cells only with rain_edge. Each
// coordinate is divided by the cell size (multiplying by the reciprocal
// would move cell borders).
StreakSample builtin_streak_sample(float x, float y, float z, float streak_size, float m,
                                   bool rain_edge);

// The sample of a streak map's colour: its mean (at most 1) as the pattern
// value, no cell numbers.
StreakSample map_streak_sample(float r, float g, float b);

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
