// Normalising through the table of near-unit lengths must give Normalize()'s
// result bit for bit, for every squared length the table holds and for
// vectors the table does not hold.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "plugin/vray/unit_length.h"

namespace patinova {
namespace vray {
namespace {

std::uint32_t bits(float x) {
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
float from_bits(std::uint32_t b) {
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

::testing::AssertionResult SameBits(const Point3& a, const Point3& b) {
    if (bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << a.x << ", " << a.y << ", " << a.z << ") against (" << b.x << ", " << b.y
           << ", " << b.z << ")";
}

TEST(UnitLength, TableFactorsAreNormalizesFactorsAndEndAtTheTableBorders) {
    const std::uint32_t one = bits(1.0f);
    for (std::uint32_t b = one - 300; b <= one + 300; ++b) {
        const float x = from_bits(b);
        float scale = 0.0f;
        const bool inTable = NearUnitScale(x, &scale);
        EXPECT_EQ(inTable, b + 256 >= one && b <= one + 256) << b;
        if (inTable) {
            const float l = std::sqrt(x);
            EXPECT_EQ(bits(scale), bits(1.0f / l)) << x;
        }
    }
    // Far from 1, zero, infinite and NaN squared lengths are left to Normalize().
    float scale;
    for (float x : {0.0f, 1e-30f, 0.5f, 2.0f, 1e30f, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()})
        EXPECT_FALSE(NearUnitScale(x, &scale)) << x;
}

TEST(UnitLength, NormalizesLikeNormalizeBitForBit) {
    std::mt19937 rng(7);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    std::uniform_real_distribution<float> jitter(-4e-7f, 4e-7f);
    for (int i = 0; i < 300000; ++i) {
        Point3 a(gauss(rng), gauss(rng), gauss(rng));
        if (i % 3 != 0) a = Normalize(a);              // unit up to rounding
        if (i % 3 == 1) a = a * (1.0f + jitter(rng));  // a few steps off
        ASSERT_TRUE(SameBits(NormalizeNearUnit(a), Normalize(a))) << i;
    }
    for (const Point3& a : {Point3(1, 0, 0), Point3(0, -1, 0), Point3(0, 0, 0), Point3(0, 0, 3),
                            Point3(1e-20f, 0, 0), Point3(-0.0f, 0.6f, 0.8f)})
        EXPECT_TRUE(SameBits(NormalizeNearUnit(a), Normalize(a)));
}

}  // namespace
}  // namespace vray
}  // namespace patinova
