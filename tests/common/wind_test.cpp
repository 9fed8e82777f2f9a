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
    {50090, 0.5f, 90.0f}, {10090, 0.1f, 91.0f}, {359, 1.0f, 359.0f},   {360, 0.0f, 360.0f},
    {100000, 1.0f, 0.0f}, {0, 1.0f, 0.0f},      {250045, 1.0f, 45.0f},  // strength clamped to 1
};

TEST(Wind, DecodesInSinglePrecision) {
    for (const Case& c : kCases) {
        const auto w = patinova::decode_wind(c.packed);
        EXPECT_FLOAT_EQ(w.strength, c.strength) << c.packed;
        EXPECT_EQ(w.angle, c.angle) << c.packed;
        const float rad = c.angle * 6.28318f / 360.0f;
        EXPECT_FLOAT_EQ(w.dir[0], std::sin(rad)) << c.packed;
        EXPECT_FLOAT_EQ(w.dir[1], std::cos(rad)) << c.packed;
        EXPECT_EQ(w.dir[2], 0.0f);
    }
}

}  // namespace
