/*
 * Turns the separate occlusion values into one number and uses such a number to mix two colours.
 */
#include "weathering/combine.h"

#include <algorithm>
#include <cmath>

#include "common/option_flags.h"

namespace patinova {
namespace weathering {

float combine_occlusion(float ao, float io, float s, int style) {
    float v = std::max(ao, io);
    if (s > 0.0001f) {
        if (style == sill_edge::kClean) {
            v = std::max(v - s, 0.0f);
        } else if (style == sill_edge::kAdd) {
            const float t = v + s;
            if (t <= 0.75f) {
                v = t;
            } else {
                // For v = 0.5 and s = 0.5, t is 1.0, u is 0.8 and the result 0.84; t = 2 reaches
                // 1. The max keeps a small sill from lowering v: 0.9 with 0.05 would otherwise
                // give about 0.82.
                const float u = 1.0f - (t - 0.75f) / 1.25f;
                v = std::max(v, 0.75f + 0.25f * (1.0f - u * u));
            }
        }
    }
    return v;
}

miColor blend(const miColor& un, const miColor& oc, float v) {
    if (v >= 1.0f) return oc;
    if (v <= 0.0f) return un;
    const float w = 1.0f - v;
    return miColor{un.r * w + oc.r * v, un.g * w + oc.g * v, un.b * w + oc.b * v,
                   un.a * w + oc.a * v};
}

float reuse_occlusion(float red, float green, float gamma, bool ao_on, bool io_on) {
    // A pass that is off counts as 0, so its channel cannot win the max.
    const double a = ao_on ? std::pow(static_cast<double>(red), static_cast<double>(gamma)) : 0.0;
    const double b = io_on ? std::pow(static_cast<double>(green), static_cast<double>(gamma)) : 0.0;
    return static_cast<float>(std::max(a, b));
}

}  // namespace weathering
}  // namespace patinova
