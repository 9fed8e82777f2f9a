// The bit pattern of a float and the float of a bit pattern, for arithmetic
// that must be exact to the bit (sign masks, exponent tricks, bitwise
// choices between two results).
//
// Thread safety: pure functions only.
#pragma once

#include <cstdint>
#include <cstring>

namespace pv {

inline std::uint32_t bits_of(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

inline float float_of(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

}  // namespace pv
