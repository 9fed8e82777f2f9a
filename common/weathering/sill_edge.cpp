/*
 * Gives a position across an edge a strength that rises smoothly to a plateau of 1 and then falls
 * to 0, with noise and hit distance shifting the plateau.
 */
#include "common/weathering/sill_edge.h"

#include "common/smoothstep.h"

namespace patinova {
namespace model {

float sill_band(float x, const SillBand& b) {
    const float m = b.unit;
    const float c = b.width;
    const float v = b.variation;
    const float o1 = b.k8 * 1500.0f * m;
    const float p1 = std::max(o1 - 300.0f * m, 0.0f);
    // With m = 1, a width of 100 gives 60 * 0.5 / 100 = 0.3.
    float q = c > 40.0f * m ? std::max((c - 40.0f * m) * 0.5f / c, 0.1f) : 0.1f;
    q *= b.room;
    float cc = (1.0f - v) * 0.5f + v * b.k24 * (c > 400.0f * m ? 400.0f * m / c : 1.0f);

    const float p = smoothstep(p1, o1, static_cast<float>(b.d)) * v * 0.5f * b.gc;
    cc += p;
    q -= 0.5f * std::fabs(p);

    float s = (1.0f - b.room) * 0.35f;
    const float lo = cc - q;
    // Starts the rise 0.1 * cc below lo; the end of the fall, 1 - s, moves with it.
    if (s * 1.1f > lo) s = cc * 0.9f - q;

    if (x < lo) return smoothstep(s, lo, x);
    if (x <= cc + q) return 1.0f;
    if (x >= 1.0f - s) return 0.0f;
    // Only cc + q < x < 1 - s gets here, so the divisor is not zero.
    const float y = (x - (1.0f - s)) / (cc + q - (1.0f - s));
    return (3.0f - 2.0f * y) * y * y;
}

}  // namespace model
}  // namespace patinova
