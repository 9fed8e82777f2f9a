// Decoding of the packed "Wind Direction" integer (strength percentage x 1000
// + angle in degrees) into a strength and a horizontal wind vector. Both
// deliverables decode the wind with this one function, so the shader library
// and the map's own evaluation see the same wind vector to the last bit.
//
// The arithmetic is single precision on purpose: 10090 decodes to strength
// 0.1 at 91 degrees and 5045 to 0.05 at 46 degrees (0.05 x 100000 is
// 4999.9995 in single precision), as stored scenes expect. Below 360 the
// value is the angle itself at full strength.
//
// Thread safety: pure function.
#pragma once

#include <cstdint>

namespace patinova {

// Degrees to radians for the wind angle: 6.28318 / 360 rounded once to a
// single-precision factor (0.01745328). The angle is multiplied by it in one
// step; dividing the product by 360 afterwards would round twice.
constexpr float kWindDegreesToRadians = 6.28318f / 360.0f;

struct Wind {
    float strength;  // 0 .. 1
    float angle;     // degrees
    float dir[3];    // (sin a, cos a, 0)
};

Wind decode_wind(std::int32_t packed);

}  // namespace patinova
