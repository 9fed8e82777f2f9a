/*
 * Builds streak samples from noise cells or a map colour. In the built-in pattern the large cell's
 * number sets the size of the small cells, so the large cells are evaluated first.
 */
#include "common/weathering/streak_sample.h"

#include <algorithm>

#include "common/cellular_noise.h"

namespace patinova {
namespace model {

namespace {

CellularResult cells(float x, float y, float z, float size) {
    return cellular_noise(x / size, y / size, z / size);
}

// A pattern value of 0 or less (or NaN) would make a hit's reach 0.
void keep_pattern_positive(StreakSample* s) {
    if (!(s->y > 0.0f)) s->y = 0.00001f;
}

}  // namespace

StreakSample builtin_streak_sample(float x, float y, float z, float sz, float m, bool rain_edge) {
    StreakSample s = kNoStreak;
    const float s1 = m * sz * 2.0f * 7.0f;
    s.a = cells(x, y, z, s1).n;
    const CellularResult coarse = cells(x, y, z, 3.0f * s1);
    s.x = coarse.n;
    s.e = static_cast<float>(coarse.f3);
    // The factor is 0.85 for a % 7 = 0 and 1.0 for 3, so streak size varies between large cells.
    const float s2 = (static_cast<float>(s.a % 7) * 0.05f + 0.85f) * sz * m * 2.0f;
    const CellularResult fine = cells(x, y, z, s2);
    s.b = fine.n;
    // An F3 of 4 or more gives the full 1.
    s.y = std::min(1.0f, std::max(0.0f, static_cast<float>(fine.f3) * 0.25f));
    s.r = rain_edge ? cells(x, y, z, 3.0f * s2).n : 0;
    keep_pattern_positive(&s);
    return s;
}

StreakSample map_streak_sample(float r, float g, float b) {
    // White sums to 3 and gives 0.99999; black gives 0, which is then raised to 0.00001.
    StreakSample s{std::min(1.0f, (r + g + b) * 0.33333f), 0, 0, 0, 0, 0.0f};
    keep_pattern_positive(&s);
    return s;
}

}  // namespace model
}  // namespace patinova
