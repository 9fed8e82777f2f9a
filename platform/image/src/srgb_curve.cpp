// Compiled with -ffp-contract=off (CMakeLists.txt): every product and sum is
// rounded on its own, as in the conversion these values must match; a fused
// multiply-add would change the last bit.
#include "pv/srgb_curve.h"

#include <cstdint>
#include <limits>

#include "pv/float_bits.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pv {

namespace {

// The 4-wide SSE instructions the reference conversion was built from, one
// lane at a time: maxps/minps return their second operand when either is
// NaN, and the truncating conversion gives INT_MIN for NaN and out-of-range
// values.
float max_ps(float a, float b) {
    return a > b ? a : b;
}
float min_ps(float a, float b) {
    return a < b ? a : b;
}
float clamp_ps(float x, float lo, float hi) {
    return min_ps(hi, max_ps(lo, x));
}
std::int32_t truncate_ps(float x) {
    return x >= -2147483648.0f && x < 2147483648.0f ? std::int32_t(x)
                                                    : std::numeric_limits<std::int32_t>::min();
}

float log2_poly(float v) {
    const float x =
        clamp_ps(v, std::numeric_limits<float>::min(), std::numeric_limits<float>::max());
    const std::uint32_t bits = bits_of(x);
    const std::int32_t exponent = std::int32_t(bits >> 23) - 127;
    const float f = float_of((bits & 0x007FFFFFu) | 0x3f800000u) - 1.0f;
    const float f2 = f * f;
    const float f4 = f2 * f2;
    float hi = f * -0.00931049621349f + 0.05206469089414f;
    float lo = f * 0.47868480909345f + -0.72116591947498f;
    hi = f * hi + -0.13753123777116f;
    hi = f * hi + 0.24187369696082f;
    hi = f * hi + -0.34730547155299f;
    lo = f * lo + 1.442689881667200f;
    return ((f4 * hi) + (f * lo)) + float(exponent);
}

float exp2_poly(float v) {
    float x = clamp_ps(v, -126.0f, 126.0f);
    const std::int32_t m = truncate_ps(x);
    x -= float(m);
    x = 1.0f - (1.0f - x);  // flushes values too small to matter to 0
    float r = 1.33336498402e-3f;
    r = x * r + 9.810352697968e-3f;
    r = x * r + 5.551834031939e-2f;
    r = x * r + 0.2401793301105f;
    r = x * r + 0.693144857883f;
    r = x * r + 1.0f;
    // 2^m by adding m to the exponent field (wrapping as the integer lanes do).
    return float_of(bits_of(r) + (std::uint32_t(m) << 23));
}

}  // namespace

float linear_to_srgb_value(float x) {
    constexpr float kInverseGamma = 1.0f / 2.4f;
    if (x <= 0.0031308f) return 12.92f * x;
    return 1.055f * exp2_poly(kInverseGamma * log2_poly(x)) + -0.055f;
}

#if defined(__SSE2__)
namespace {

// The same curve on four lanes at once, instruction for instruction.
__m128 clamp4(__m128 x, float lo, float hi) {
    return _mm_min_ps(_mm_set1_ps(hi), _mm_max_ps(_mm_set1_ps(lo), x));
}

__m128 madd4(__m128 a, __m128 b, float c) {
    return _mm_add_ps(_mm_mul_ps(a, b), _mm_set1_ps(c));
}

__m128 log2_poly4(__m128 v) {
    const __m128 x =
        clamp4(v, std::numeric_limits<float>::min(), std::numeric_limits<float>::max());
    const __m128i bits = _mm_castps_si128(x);
    const __m128i exponent = _mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127));
    const __m128 f =
        _mm_sub_ps(_mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF)),
                                                 _mm_set1_epi32(0x3f800000))),
                   _mm_set1_ps(1.0f));
    const __m128 f2 = _mm_mul_ps(f, f);
    const __m128 f4 = _mm_mul_ps(f2, f2);
    __m128 hi = madd4(f, _mm_set1_ps(-0.00931049621349f), 0.05206469089414f);
    __m128 lo = madd4(f, _mm_set1_ps(0.47868480909345f), -0.72116591947498f);
    hi = madd4(f, hi, -0.13753123777116f);
    hi = madd4(f, hi, 0.24187369696082f);
    hi = madd4(f, hi, -0.34730547155299f);
    lo = madd4(f, lo, 1.442689881667200f);
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(f4, hi), _mm_mul_ps(f, lo)), _mm_cvtepi32_ps(exponent));
}

__m128 exp2_poly4(__m128 v) {
    __m128 x = clamp4(v, -126.0f, 126.0f);
    const __m128i m = _mm_cvttps_epi32(x);
    x = _mm_sub_ps(x, _mm_cvtepi32_ps(m));
    const __m128 one = _mm_set1_ps(1.0f);
    x = _mm_sub_ps(one, _mm_sub_ps(one, x));
    __m128 r = _mm_set1_ps(1.33336498402e-3f);
    r = madd4(x, r, 9.810352697968e-3f);
    r = madd4(x, r, 5.551834031939e-2f);
    r = madd4(x, r, 0.2401793301105f);
    r = madd4(x, r, 0.693144857883f);
    r = madd4(x, r, 1.0f);
    return _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(r), _mm_slli_epi32(m, 23)));
}

__m128 linear_to_srgb4(__m128 x) {
    const __m128 low = _mm_mul_ps(_mm_set1_ps(12.92f), x);
    const __m128 high =
        madd4(_mm_set1_ps(1.055f), exp2_poly4(_mm_mul_ps(_mm_set1_ps(1.0f / 2.4f), log2_poly4(x))),
              -0.055f);
    const __m128 below = _mm_cmple_ps(x, _mm_set1_ps(0.0031308f));
    return _mm_or_ps(_mm_and_ps(below, low), _mm_andnot_ps(below, high));
}

}  // namespace
#endif

void linear_to_srgb_colours(float* pixels, std::size_t count, int channels) {
    const std::size_t stride = std::size_t(channels);
    std::size_t i = 0;
#if defined(__SSE2__)
    if (channels == 4) {
        // One pixel per vector; alpha is put back from the original.
        const __m128 colour = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
        for (; i < count; ++i) {
            float* p = pixels + 4 * i;
            const __m128 v = _mm_loadu_ps(p);
            const __m128 c = linear_to_srgb4(v);
            _mm_storeu_ps(p, _mm_or_ps(_mm_and_ps(colour, c), _mm_andnot_ps(colour, v)));
        }
    } else if (channels == 3) {
        // Every value is a colour: four at a time, the rest below.
        const std::size_t n = 3 * count;
        std::size_t k = 0;
        for (; k + 4 <= n; k += 4)
            _mm_storeu_ps(pixels + k, linear_to_srgb4(_mm_loadu_ps(pixels + k)));
        for (; k < n; ++k) pixels[k] = linear_to_srgb_value(pixels[k]);
        return;
    }
#endif
    for (; i < count; ++i) {
        float* p = pixels + i * stride;
        p[0] = linear_to_srgb_value(p[0]);
        p[1] = linear_to_srgb_value(p[1]);
        p[2] = linear_to_srgb_value(p[2]);
    }
}

}  // namespace pv
