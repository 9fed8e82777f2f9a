/*
 * Splits the packed integer into strength and angle, then builds the direction from the angle.
 */
#include "common/wind.h"

#include <cmath>

namespace patinova {

Wind decode_wind(std::int32_t v) {
    Wind w;
    if (v < 360) {
        w.angle = static_cast<float>(v);
        w.strength = 1.0f;
    } else {
        const float s = static_cast<float>(v / 1000) * 0.01f;
        const float scaled = s * 100000.0f;
        w.angle = static_cast<float>(v - static_cast<std::int32_t>(scaled));
        // Clamped only after the angle is taken, which needs the full s for values above 100
        // percent.
        w.strength = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    }
    const float rad = w.angle * kWindDegreesToRadians;
    w.dir[0] = std::sin(rad);
    w.dir[1] = std::cos(rad);
    w.dir[2] = 0.0f;
    return w;
}

}  // namespace patinova
