/*
 * Checks the streak arithmetic at two levels. Adjustment, wind ramp and dry factor are called
 * directly with plain values, starting from a neutral record and input that leave every factor at
 * 1, so a case shows the effect of the few fields it changes. The pattern and wind tests go
 * through the fixture instead, because those functions also take a shading state; there the
 * position is set on the child state, not on the shaded point.
 */
#include <cmath>

#include "shader_fixture.h"
#include "weathering/streak_model.h"

namespace {

using namespace patinova::weathering;

// Multipliers are 1 and everything not set is zero, which leaves wash, breakthrough, strong
// streaks and rain edge without effect.
StreakRecord neutral_record() {
    StreakRecord k{};
    k.radius_mult_w = 1.0f;
    k.radius_mult_i = 1.0f;
    k.max_at = 2000.0f;
    k.streak_size = 1.0f;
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
    // Worked through: 2 + 0.9 * 1.01 is 2.909, its inverse to the power 1.5 is about 0.2016, and
    // scaling by 0.99 and adding 0.01 gives about 0.2095.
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
             // Record and sample equal the case above, where fl drops to 0.18; this flag alone
             // keeps it at 1.
             in.sill_pass = true;
         },
         1.0f, 1.0f, 1.0f},
        {"strong 0 is never strong", [](StreakRecord&, StreakAdjustInput& in) { in.sample.b = 99; },
         1.0f, 1.0f, 1.0f},
        {"strong streak",
         [](StreakRecord& k, StreakAdjustInput& in) {
             // The factor may exceed 1. The case above has an even higher b, 99, yet stays at 1
             // because strong is 0.
             k.strong = 10;
             in.sample.b = 95;
         },
         1.0f, 2.1f, 1.0f},
        {"large even cell breaks through by 100 more",
         [](StreakRecord& k, StreakAdjustInput& in) {
             k.more_breakthrough_world = 10;
             in.sample.a = 2;
             in.sample.b = 99;
         },
         1.0f, 0.155f, 1.0f},
        {"rain edge",
         [](StreakRecord& k, StreakAdjustInput& in) {
             k.rain_edge = true;
             in.sample.r = 5;
             // The expected m of 0.675 belongs to this d, not to the neutral distance of 1.
             in.d = 0.45;
         },
         1.0f, 1.0f, 0.675f},
    };
    for (const Case& c : cases) {
        // Both are rebuilt for each case, so no setting carries over to the next.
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
        // Half of the full height gives 0.25, which a linear ramp would miss.
        float z, expected;
    } cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {5.0f, 0.25f}, {10.0f, 1.0f}, {20.0f, 1.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(wind_ramp(c.z, 10.0f), c.expected) << c.z;
}

TEST(DryFactor, FromTheUpwardProbe) {
    // Distances scale with m: the first probe is 375 long and gives 0.5, the second 300 and gives
    // 0. A miss gives 1 even with distance 0, so the hit flag decides.
    const float m = 0.1f;
    EXPECT_FLOAT_EQ(dry_factor_from_distance(true, 3750.0 * m, m), 0.5f);
    EXPECT_FLOAT_EQ(dry_factor_from_distance(true, 3000.0 * m, m), 0.0f);
    EXPECT_FLOAT_EQ(dry_factor_from_distance(false, 0.0, m), 1.0f);
}

class StreakSampleTest : public ShaderFixture {};

// Black, mid and over-bright maps pin y to the range 0.00001 to 1.
TEST_F(StreakSampleTest, MapPatternNeverZero) {
    constexpr miTag kMap = 21;
    StreakRecord k = neutral_record();
    k.streak_map = kMap;
    child.point = {1.0f, 2.0f, 3.0f};
    mock_set_color(kMap, {0.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_EQ(streak_sample(StreakKind::kMap, k, &st, 1.0f).y, 0.00001f);
    mock_set_color(kMap, {0.9f, 0.9f, 0.9f, 1.0f});
    EXPECT_NEAR(streak_sample(StreakKind::kMap, k, &st, 1.0f).y, 0.9f, 1e-4f);
    mock_set_color(kMap, {2.0f, 2.0f, 2.0f, 1.0f});
    EXPECT_EQ(streak_sample(StreakKind::kMap, k, &st, 1.0f).y, 1.0f);
}

TEST_F(StreakSampleTest, BuiltinPatternVariesWithPosition) {
    StreakRecord k = neutral_record();
    k.rain_edge = true;
    // Counts changes between neighbouring samples, not different values overall; the start of -1
    // makes the first valid sample count as one.
    int distinct_b = 0, last_b = -1;
    for (int i = 0; i < 50; ++i) {
        child.point = {i * 7.3f, 0.5f, i * 3.1f};
        const StreakSample s = streak_sample(StreakKind::kBuiltin, k, &st, 1.0f);
        EXPECT_GT(s.y, 0.0f);
        EXPECT_LE(s.y, 1.0f);
        EXPECT_GE(s.a, 0);
        EXPECT_GE(s.b, 0);
        EXPECT_GE(s.x, 0);
        EXPECT_GE(s.r, 0);
        if (s.b != last_b) ++distinct_b;
        last_b = s.b;
    }
    EXPECT_GT(distinct_b, 10);
}

TEST_F(StreakSampleTest, BuiltinWindFollowsHitHeight) {
    StreakRecord k = neutral_record();
    k.builtin_wind = true;
    k.max_at = 10.0f;
    // The shaded point stays at height 0, so the step from 0 to 1 comes from the child's z passing
    // from below ground to above max_at.
    child.point = {0.0f, 0.0f, -2.0f};
    EXPECT_EQ(wind_values(k, &st).r, 0.0f);
    child.point = {0.0f, 0.0f, 12.0f};
    const WindValues w = wind_values(k, &st);
    EXPECT_EQ(w.r, 1.0f);
    EXPECT_EQ(w.g, 1.0f);
    EXPECT_EQ(w.b, 1.0f);
}

}  // namespace
