/*
 * Pins the random generator, the gradient noise and the cellular noise to known numbers and to
 * general properties. The checks build on each other: the generator's first draws explain the
 * first gradients, the table layout supports lookups past entry 255, and the noise functions are
 * then sampled at lattice points, across cell faces and along long lines. Exact comparisons guard
 * values that must not change, while tolerances are used where float rounding enters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/cellular_noise.h"
#include "common/crt_rand.h"
#include "common/gradient_noise.h"

namespace {

using patinova::CrtRand;

// These six draws are also the source of the gradients checked in the next test, in the same
// order.
TEST(CrtRand, FirstDrawsAfterSeedZero) {
    CrtRand r(0);
    const int expected[] = {38, 7719, 21238, 2437, 8855, 11797};
    for (int e : expected) EXPECT_EQ(r.next(), e);
}

TEST(GradientNoiseTables, FirstGradientsFollowTheDraws) {
    const auto& t = patinova::gradient_noise_tables();
    // A gradient component is (draw % 512 - 256) / 256. The first draw, 38, gives -218 / 256 =
    // -0.8515625.
    EXPECT_FLOAT_EQ(t.g1[0], -0.8515625f);

    // Draws two and three: 7719 % 512 = 39 gives -217 / 256, and 21238 % 512 = 246 gives -10 /
    // 256. The table holds the pair scaled to unit length.
    const float a = -0.84765625f, b = -0.0390625f;
    const float l2 = std::sqrt(a * a + b * b);
    EXPECT_FLOAT_EQ(t.g2[0][0], a / l2);
    EXPECT_FLOAT_EQ(t.g2[0][1], b / l2);

    // Draws four to six, 2437, 8855 and 11797, leave 389, 151 and 21 modulo 512, hence 133, -105
    // and -235 over 256.
    const float x = 0.51953125f, y = -0.41015625f, z = -0.91796875f;
    const float l3 = std::sqrt(x * x + y * y + z * z);
    EXPECT_FLOAT_EQ(t.g3[0][0], x / l3);
    EXPECT_FLOAT_EQ(t.g3[0][1], y / l3);
    EXPECT_FLOAT_EQ(t.g3[0][2], z / l3);
}

TEST(GradientNoiseTables, PermutationAndCopies) {
    const auto& t = patinova::gradient_noise_tables();
    bool seen[256] = {};
    for (int i = 0; i < 256; ++i) {
        // The range is asserted before the value indexes seen. With 256 values in range and none
        // repeated, every value occurs exactly once.
        ASSERT_GE(t.p[i], 0);
        ASSERT_LT(t.p[i], 256);
        EXPECT_FALSE(seen[t.p[i]]) << "value " << t.p[i] << " twice";
        seen[t.p[i]] = true;
    }
    // The copy runs two entries past a full period: at i = 256, p[512] is compared with p[256],
    // which itself equals p[0].
    for (int i = 0; i < 258; ++i) {
        EXPECT_EQ(t.p[256 + i], t.p[i]);
        EXPECT_EQ(t.g1[256 + i], t.g1[i]);
        EXPECT_EQ(t.g3[256 + i][2], t.g3[i][2]);
    }
}

TEST(GradientNoise, ZeroAtLatticePoints) {
    // Includes negative coordinates and the step from 255 to 257, where the 256-entry tables wrap.
    const float points[][3] = {{0, 0, 0}, {1, 2, 3}, {-5, 7, -1}, {255, 256, 257}, {-300, 12, 99}};
    for (const auto& p : points) EXPECT_EQ(patinova::gradient_noise(p[0], p[1], p[2]), 0.0f);
}

TEST(GradientNoise, ContinuousAcrossLatticeFacesAndBounded) {
    const float points[][3] = {{3.0f, 0.37f, 1.61f}, {-2.0f, 5.5f, 0.25f}, {0.7f, 9.0f, -4.2f}};
    for (const auto& p : points) {
        for (int axis = 0; axis < 3; ++axis) {
            float lo[3] = {p[0], p[1], p[2]}, hi[3] = {p[0], p[1], p[2]};
            // Moves one coordinate to the nearest cell face and samples just either side of it;
            // 0.37 gives -0.0001 and 0.0001.
            const float face = std::round(p[axis]);
            lo[axis] = face - 1e-4f;
            hi[axis] = face + 1e-4f;
            EXPECT_NEAR(patinova::gradient_noise(lo[0], lo[1], lo[2]),
                        patinova::gradient_noise(hi[0], hi[1], hi[2]), 1e-3f);
        }
    }
    float lo = 0.0f, hi = 0.0f;
    // x runs from 0 to about 345.8, so the line goes beyond one table period of 256.
    for (int i = 0; i < 2000; ++i) {
        const float v = patinova::gradient_noise(i * 0.173f, i * 0.071f - 20.0f, i * 0.037f);
        lo = std::fmin(lo, v);
        hi = std::fmax(hi, v);
    }
    EXPECT_LT(lo, -0.3f);
    EXPECT_GT(hi, 0.3f);
    EXPECT_GE(lo, -1.5f);
    EXPECT_LE(hi, 1.5f);
}

TEST(CellularNoise, CountTableBeginsAsPublished) {
    const int expected[16] = {4, 3, 1, 1, 1, 2, 4, 2, 2, 2, 5, 1, 0, 2, 1, 2};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(patinova::cellular_point_count(i), expected[i]) << i;
    for (int i = 0; i < 256; ++i) {
        EXPECT_GE(patinova::cellular_point_count(i), 0);
        EXPECT_LE(patinova::cellular_point_count(i), 5);
    }
}

// Only the first 16 entries can be checked against the published text;
// the whole table is pinned by its checksum (32-bit FNV-1a over the 256
// counts in order) and its histogram, so that no entry can drift: every
// streak pattern of both renderers depends on it.
TEST(CellularNoise, CountTableIsPinnedByChecksum) {
    std::uint32_t hash = 2166136261u;
    int histogram[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 256; ++i) {
        const int n = patinova::cellular_point_count(i);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 5);
        ++histogram[n];
        // The multiplication wraps modulo 2^32 by design of the hash. Its result depends on the
        // order of the counts, so it catches two swapped entries, which the histogram cannot.
        hash = (hash ^ static_cast<std::uint32_t>(n)) * 16777619u;
    }
    EXPECT_EQ(hash, 0x90d6a602u);
    const int expected[6] = {6, 41, 92, 55, 35, 27};  // 665 points, 2.6 per cube
    for (int n = 0; n < 6; ++n) EXPECT_EQ(histogram[n], expected[n]) << n;
}

// The feature points of cube (0, 0, 0): its hash is 0, so it has
// count[0] = 4 points, the first with id LCG(0) = 586950981.
TEST(CellularNoise, PointOnAFeaturePointHasZeroF1) {
    // Unsigned arithmetic supplies the modulo 2^32 of this generator.
    auto lcg = [](std::uint32_t s) { return 1402024253u * s + 586950981u; };
    std::uint32_t seed = lcg(0u);
    const std::uint32_t id = seed;
    double f[3];
    for (double& c : f) {
        seed = lcg(seed);
        // The half keeps each coordinate strictly between 0 and 1, even for a seed of 0 or
        // 4294967295.
        c = (seed + 0.5) / 4294967296.0;
    }
    const double k = patinova::kCellularDensity;
    // The point is in cube units, so it is divided by the density to get the input position.
    // Narrowing to float is why f1 is only nearly zero.
    const auto r = patinova::cellular_noise(
        static_cast<float>(f[0] / k), static_cast<float>(f[1] / k), static_cast<float>(f[2] / k));
    EXPECT_NEAR(r.f1, 0.0, 1e-5);
    EXPECT_EQ(r.n, static_cast<std::int32_t>(id));
    EXPECT_GT(r.f2, r.f1);
}

TEST(CellularNoise, DistancesOrderedAndNumbersNonNegative) {
    for (int i = 0; i < 500; ++i) {
        const auto r = patinova::cellular_noise(i * 0.91f - 200.0f, i * 0.37f, -i * 0.53f);
        EXPECT_LE(r.f1, r.f2);
        EXPECT_LE(r.f2, r.f3);
        EXPECT_LT(r.f3, 10.0);
        EXPECT_GE(r.n, 0);
    }
}

}  // namespace

TEST(GradientNoise, SingleFadeKeepsThePatternUpToTheFadePrecision) {
    float maxDiff = 0.0f, maxAbs = 0.0f;
    for (int i = 0; i < 200; ++i) {
        const float x = 0.37f * i - 11.0f, y = 0.91f * i + 3.5f, z = -0.53f * i + 0.25f;
        const float a = patinova::gradient_noise_single_fade(x, y, z),
                    b = patinova::gradient_noise(x, y, z);
        maxDiff = std::max(maxDiff, std::fabs(a - b));
        maxAbs = std::max(maxAbs, std::fabs(b));
    }
    // The bound is absolute; with a peak above 0.1 it is less than a ten-thousandth of the
    // pattern's height.
    EXPECT_LT(maxDiff, 1e-5f);
    EXPECT_GT(maxAbs, 0.1f);                                                   // not trivially zero
    EXPECT_EQ(patinova::gradient_noise_single_fade(3.0f, -2.0f, 7.0f), 0.0f);  // lattice points
}
