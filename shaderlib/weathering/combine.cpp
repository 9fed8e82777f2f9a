/*
 * Turns an occlusion value into a colour mix and reads such a value back from a stored pixel, as
 * plain arithmetic on the arguments.
 */
#include "weathering/combine.h"

#include <algorithm>
#include <cmath>

namespace patinova {
namespace weathering {

miColor blend(const miColor& un, const miColor& oc, float v) {
    // Both end cases return an input unchanged, so v outside 0..1 never extrapolates.
    if (v >= 1.0f) return oc;
    if (v <= 0.0f) return un;
    const float w = 1.0f - v;
    return miColor{un.r * w + oc.r * v, un.g * w + oc.g * v, un.b * w + oc.b * v,
                   un.a * w + oc.a * v};
}

float reuse_occlusion(float red, float green, float gamma, bool ao_on, bool io_on) {
    // A pass that is off counts as 0, so with both off the result is 0.
    const double a = ao_on ? std::pow(static_cast<double>(red), static_cast<double>(gamma)) : 0.0;
    const double b = io_on ? std::pow(static_cast<double>(green), static_cast<double>(gamma)) : 0.0;
    return static_cast<float>(std::max(a, b));
}

}  // namespace weathering
}  // namespace patinova
