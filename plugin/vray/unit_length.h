// Normalising vectors whose length is already close to 1, bit for bit as
// Normalize() does, without its square root and division.
//
// Normalize(a) scales a by 1 / sqrt(dot(a, a)), each step rounded to float,
// which is the factor common/near_unit_scale.h looks up for squared lengths
// within 256 float steps of 1; any other length takes Normalize() itself.
// The probe directions of the evaluator are unit vectors up to rounding, so
// they always find their factor in the table, and the two dependent roots
// and divisions per direction leave the path to the ray.
//
// Thread safety: pure functions over a constant table.
#pragma once

#include "common/near_unit_scale.h"
#include "max/point3.h"

namespace patinova {
namespace vray {

// True and the factor 1 / sqrt(x), rounded as Normalize() rounds it, when
// the squared length x lies within the table; false otherwise.
inline bool NearUnitScale(float x, float* scale) {
    return patinova::near_unit_scale(x, scale);
}

// Normalize(a), bit for bit.
inline Point3 NormalizeNearUnit(const Point3& a) {
    float scale;
    return NearUnitScale(DotProd(a, a), &scale) ? a * scale : Normalize(a);
}

}  // namespace vray
}  // namespace patinova
