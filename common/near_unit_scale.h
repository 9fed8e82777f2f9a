// The factor that normalises a vector whose squared length is close to 1,
// bit for bit as 1 / sqrt(x) rounded in float steps (the root rounded to
// float, then its reciprocal), without the square root and the division.
//
// For a squared length within 256 float steps of 1 there are only 513
// possible values, so the factor of each is computed once, with the same
// operations, and looked up; any other length is left to the caller. Probe
// directions are unit vectors up to rounding, so they always find their
// factor, and the dependent root and division per direction leave the path
// to the ray.
//
// Thread safety: a pure function over a constant table.
#pragma once

#include <cstdint>
#include <cstring>

namespace patinova {

namespace near_unit_detail {

constexpr std::int32_t kSteps = 256;

// Factor 1 / sqrt(x) of each x with float bits bits(1) - 256 .. bits(1) + 256.
struct Table {
    float scale[2 * kSteps + 1];
    Table();
};
extern const Table kTable;

inline std::int32_t float_bits(float x) {
    std::int32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

}  // namespace near_unit_detail

// True and the factor 1.0f / std::sqrt(x) when the squared length x lies
// within the table; false (and *scale untouched) otherwise.
inline bool near_unit_scale(float x, float* scale) {
    using namespace near_unit_detail;
    const std::uint32_t k = static_cast<std::uint32_t>(float_bits(x) - (float_bits(1.0f) - kSteps));
    if (k > 2u * kSteps) return false;
    *scale = kTable.scale[k];
    return true;
}

}  // namespace patinova
