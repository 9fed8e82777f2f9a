// The linear-to-sRGB transfer curve that 8-bit PNG colours are encoded with:
// 12.92 x up to 0.0031308, above it 1.055 x^(1/2.4) - 0.055 with x^(1/2.4)
// evaluated as a polynomial log2/exp2 pair in single precision. The float
// results are bit for bit those of OpenImageIO's (2.4) built-in "linear" to
// "sRGB" conversion, which wrote every PNG before, for every float including
// negative values, infinities and NaN (NaN and +inf come out finite and
// large, -inf stays -inf), so images keep their bytes.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>

namespace pv {

float linear_to_srgb_value(float linear);

// The first three channels of `count` interleaved pixels of `channels`
// floats each (at least 3), in place; the others (alpha) are left as they
// are.
void linear_to_srgb_colours(float* pixels, std::size_t count, int channels);

}  // namespace pv
