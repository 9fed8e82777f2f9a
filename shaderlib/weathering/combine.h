// Combination of the pass values into one occlusion value, the colour blend,
// and the occlusion read back from a stored false-colour image.
//
// Thread safety: pure functions.
#pragma once

#include "common/weathering/combine.h"
#include "mi/mi_shader.h"

namespace patinova {
namespace weathering {

// The model's combination of the pass values (common/weathering/combine.h).
using model::combine_occlusion;

// Unoccluded at v <= 0, occluded at v >= 1, a linear mix per channel between.
miColor blend(const miColor& unoccluded, const miColor& occluded, float v);

// Occlusion from a stored false-colour pixel: max of red^gamma (outer pass on)
// and green^gamma (inner pass on), powers in double precision.
float reuse_occlusion(float red, float green, float gamma, bool ao_on, bool io_on);

}  // namespace weathering
}  // namespace patinova
