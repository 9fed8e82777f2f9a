// Smoothstep: 0 at or below a, 1 at or above b, 3u^2 - 2u^3 between.
//
// Thread safety: pure function.
#pragma once

namespace patinova {

inline float smoothstep(float a, float b, float x) {
    if (x <= a) return 0.0f;
    if (x >= b) return 1.0f;
    const float u = (x - a) / (b - a);
    return u * u * (3.0f - 2.0f * u);
}

}  // namespace patinova
