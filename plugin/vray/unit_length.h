// Normalising vectors whose length is already close to 1, bit for bit as
// Normalize() does, without its square root and division.
//
// Normalize(a) scales a by 1 / sqrt(dot(a, a)), each step rounded to float.
// For a squared length within 256 float steps of 1 there are only 513
// possible squared lengths, so the scale factor of each is computed once,
// with the same operations, and looked up; any other length takes
// Normalize() itself. The probe directions of the evaluator are unit
// vectors up to rounding, so they always find their factor in the table,
// and the two dependent roots and divisions per direction leave the path to
// the ray.
//
// Thread safety: pure functions over a constant table.
#pragma once

#include <cstdint>
#include <cstring>

#include "max/point3.h"

namespace patinova {
namespace vray {

namespace detail {

constexpr std::int32_t kUnitSteps = 256;

// Factor 1 / sqrt(x) of each x with float bits bits(1) - 256 .. bits(1) + 256.
struct UnitScaleTable {
    float scale[2 * kUnitSteps + 1];
    UnitScaleTable();
};
extern const UnitScaleTable kUnitScaleTable;

inline std::int32_t float_bits(float x) {
    std::int32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

}  // namespace detail

// True and the factor 1 / sqrt(x), rounded as Normalize() rounds it, when
// the squared length x lies within the table; false otherwise.
inline bool NearUnitScale(float x, float* scale) {
    const std::uint32_t k = static_cast<std::uint32_t>(
        detail::float_bits(x) - (detail::float_bits(1.0f) - detail::kUnitSteps));
    if (k > 2u * detail::kUnitSteps) return false;
    *scale = detail::kUnitScaleTable.scale[k];
    return true;
}

// Normalize(a), bit for bit.
inline Point3 NormalizeNearUnit(const Point3& a) {
    float scale;
    return NearUnitScale(DotProd(a, a), &scale) ? a * scale : Normalize(a);
}

}  // namespace vray
}  // namespace patinova
