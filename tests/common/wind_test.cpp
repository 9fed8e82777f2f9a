#include <gtest/gtest.h>

#include <cmath>

#include "common/wind.h"

namespace {

struct Case {
    int packed;
    float strength;
    float angle;
};

const Case kCases[] = {
    {90, 1.0f, 90.0f},    {359, 1.0f, 359.0f},    {360, 0.0f, 360.0f},
    {0, 1.0f, 0.0f},      {-30, 1.0f, -30.0f},    {50090, 0.5f, 90.0f},
    {50045, 0.5f, 45.0f}, {10090, 0.1f, 91.0f},   {5045, 0.05f, 46.0f},
    {100000, 1.0f, 0.0f}, {100360, 1.0f, 360.0f}, {250045, 1.0f, 45.0f},  // strength clamped to 1
};

TEST(Wind, DecodesInSinglePrecision) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.packed);
        const auto w = patinova::decode_wind(c.packed);
        EXPECT_FLOAT_EQ(w.strength, c.strength);
        EXPECT_EQ(w.angle, c.angle);
        // One multiplication by the rounded factor 0.01745328.
        const float rad = c.angle * 0.01745328f;
        EXPECT_EQ(w.dir[0], std::sin(rad));
        EXPECT_EQ(w.dir[1], std::cos(rad));
        EXPECT_EQ(w.dir[2], 0.0f);
    }
}

// Multiplying by 6.28318 and then dividing by 360 rounds twice and differs
// from the one factor in the last bit for about half of the angles; every
// angle must come out as angle x 0.01745328.
TEST(Wind, EveryAngleUsesOneRoundedFactor) {
    EXPECT_EQ(patinova::kWindDegreesToRadians, 0.01745328f);
    for (int strength = 0; strength <= 100; strength += 25) {
        for (int a = 0; a < 360; ++a) {
            const int packed = strength == 0 ? a : strength * 1000 + a;
            const auto w = patinova::decode_wind(packed);
            const float rad = w.angle * 0.01745328f;
            ASSERT_EQ(w.dir[0], std::sin(rad)) << packed;
            ASSERT_EQ(w.dir[1], std::cos(rad)) << packed;
        }
    }
}

}  // namespace
