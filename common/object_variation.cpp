/*
 * Hashes a label into four repeatable values using wrapping 32-bit arithmetic, with label 0
 * bypassing the hash. Each 32-bit state becomes a fraction between 0 and 1 before it is shaped.
 */
#include "common/object_variation.h"

namespace patinova {

namespace {
constexpr std::uint32_t lcg(std::uint32_t x) {
    return 1402024253u * x + 586950981u;
}
constexpr double kInv2Pow32 = 1.0 / 4294967296.0;
}  // namespace

ObjectVariation object_variation(std::uint32_t t) {
    if (t == 0) return {1.0f, 1.0f, 0.0f, 0.0f};
    const std::uint32_t s1 = 586950981u - 1985982991u * t;
    const std::uint32_t s2 = lcg(s1);
    const std::uint32_t s3 = lcg(s2);
    const std::uint32_t r1 = 915488749u * t + 702395077u;
    const std::uint32_t r3 = lcg(lcg(r1));

    const double u1 = (s1 + 0.5) * kInv2Pow32;
    const double u3 = (s3 + 0.5) * kInv2Pow32;
    ObjectVariation v;
    v.o0 = static_cast<float>((r3 + 0.5) * kInv2Pow32);
    v.o1 = static_cast<float>((2.0 * (s2 + 0.5) * kInv2Pow32 - 1.0) * 0.75);
    // Squaring favours small values: a fraction of 0.5 becomes 0.25.
    v.o2 = static_cast<float>(u3 * u3);
    v.o3 = static_cast<float>(u1 * u1);
    return v;
}

}  // namespace patinova
