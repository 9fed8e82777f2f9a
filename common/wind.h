// Decoding of the packed "Wind Direction" integer (strength percentage x 1000
// + angle in degrees) into a strength and a horizontal wind vector. The
// arithmetic is single precision on purpose: 10090 decodes to strength 0.1
// at 91 degrees, as stored scenes expect.
//
// Thread safety: pure function.
#pragma once

#include <cstdint>

namespace patinova {

struct Wind {
    float strength;  // 0 .. 1
    float angle;     // degrees
    float dir[3];    // (sin a, cos a, 0)
};

Wind decode_wind(std::int32_t packed);

}  // namespace patinova
