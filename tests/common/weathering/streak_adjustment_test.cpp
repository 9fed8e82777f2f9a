/*
 * Feeds streak_adjustment neutral settings and input, changed by one small setup function per
 * table row, and compares the p, fl and m it returns. A row without changes must give 1 for all
 * three, so a difference in another row comes from its own setup. A second test checks wind_ramp
 * below, inside and beyond its range.
 */
#include "common/weathering/streak_adjustment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace patinova::model;

struct Vec {
    float x, y, z;
};
using StreakRecord = StreakSettings<Vec, int>;

StreakRecord neutral_record() {
    StreakRecord k{};
    neutral_streak_settings(k);
    return k;
}

StreakAdjustInput neutral_input(double d) {
    StreakAdjustInput in{};
    in.d = d;
    in.m = 1.0f;
    in.fl = 1.0f;
    in.h = 1.0f;
    in.sample = kNoStreak;
    in.streak_length = 1.0f;
    in.unit = 1.0f;
    return in;
}

TEST(StreakAdjustment, Cases) {
    struct Case {
        const char* what;
        void (*setup)(StreakRecord&, StreakAdjustInput&);
        float p, fl, m;
    };
    // 0.9 * 1.01 is 0.909, and 1 / 2.909 to the power 1.5 is about 0.2016, so p comes to about
    // 0.2095.
    const float washed = static_cast<float>(0.01 + 0.99 * std::pow(1.0 / (2.0 + 0.9 * 1.01), 1.5));
    const Case cases[] = {
        {"neutral", [](StreakRecord&, StreakAdjustInput&) {}, 1.0f, 1.0f, 1.0f},
        {"full wash raises Q to 0.01 and N by 1%",
         [](StreakRecord& k, StreakAdjustInput&) { k.wash = 1.0f; }, washed, 1.0f, 1.0f},
        {"breakthrough",
         [](StreakRecord& k, StreakAdjustInput& in) {
             k.breakthrough = 50;
             in.sample.b = 13;
         },
         1.0f, 0.18f, 1.0f},
        {"no breakthrough in the sill pass",
         [](StreakRecord& k, StreakAdjustInput& in) {
             k.breakthrough = 50;
             in.sample.b = 13;
             // Same values as the row before; the sill pass alone keeps fl at 1 instead of 0.18.
             in.sill_pass = true;
         },
         1.0f, 1.0f, 1.0f},
        {"strong 0 is never strong", [](StreakRecord&, StreakAdjustInput& in) { in.sample.b = 99; },
         1.0f, 1.0f, 1.0f},
        {"strong streak",
         [](StreakRecord& k, StreakAdjustInput& in) {
             k.strong = 10;
             in.sample.b = 95;
         },
         1.0f, 2.1f, 1.0f},
        {"large even cell breaks through by 100 more",
         [](StreakRecord& k, StreakAdjustInput& in) {
             k.more_breakthrough_world = 10;
             in.sample.a = 2;
             // With strong left at 0, even 99 does not count as a strong streak.
             in.sample.b = 99;
         },
         1.0f, 0.155f, 1.0f},
        {"rain edge",
         [](StreakRecord& k, StreakAdjustInput& in) {
             k.rain_edge = true;
             in.sample.r = 5;
             in.d = 0.45;
         },
         1.0f, 1.0f, 0.675f},
    };
    for (const Case& c : cases) {
        // Both records are made anew for each row, so no setup leaks into the next.
        StreakRecord k = neutral_record();
        StreakAdjustInput in = neutral_input(1.0);
        c.setup(k, in);
        const StreakAdjustment a = streak_adjustment(in, k);
        EXPECT_NEAR(a.p, c.p, 1e-5f) << c.what;
        EXPECT_NEAR(a.fl, c.fl, 1e-5f) << c.what;
        EXPECT_NEAR(a.m, c.m, 1e-5f) << c.what;
    }
}

TEST(WindRamp, ZeroBelowGroundFullAtMaxAt) {
    const struct {
        // Halfway up gives 0.5 squared, 0.25. Squaring without clamping would give 0.01 at -1 and
        // 4 at 20.
        float z, expected;
    } cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {5.0f, 0.25f}, {10.0f, 1.0f}, {20.0f, 1.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(wind_ramp(c.z, 10.0f), c.expected) << c.z;
}

}  // namespace
