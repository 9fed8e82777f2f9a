/*
 * Takes the stronger of two occlusion values, then lets the sill value lower or raise it.
 */
#include "common/weathering/combine.h"

#include <algorithm>

#include "common/option_flags.h"

namespace patinova {
namespace model {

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
                // u runs from 1 at t = 0.75 to 0 at t = 2, where the result reaches 1.
                const float u = 1.0f - (t - 0.75f) / 1.25f;
                // For v = 0.95, s = 0.05 the curve gives 0.84; the maximum keeps 0.95.
                v = std::max(v, 0.75f + 0.25f * (1.0f - u * u));
            }
        }
    }
    return v;
}

}  // namespace model
}  // namespace patinova
