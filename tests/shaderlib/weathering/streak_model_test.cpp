/*
 * Checks streak_sample and wind_values directly, without running the shader. Each test starts from
 * neutral_record, switches on only the setting it is about, places the hit point through the
 * fixture's child state and compares the values that come back.
 */
#include <cmath>

#include "shader_fixture.h"
#include "weathering/streak_model.h"

namespace {

using namespace patinova::weathering;

// The record is zeroed first and then given its neutral settings, so a test that sets one field
// isn't affected by the others.
StreakRecord neutral_record() {
    StreakRecord k{};
    patinova::model::neutral_streak_settings(k);
    return k;
}

class StreakSampleTest : public ShaderFixture {};

// Black comes back as 0.00001 instead of 0, 0.9 passes through within tolerance, and 2.0 is cut to
// 1.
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
    // Counts changes from the previous sample, not different values overall: a sequence 1, 2, 1
    // counts three. Starting at -1 makes the first non-negative value count.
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
    // A height of -2 gives 0, and 12, beyond max_at = 10, gives 1 rather than 1.2.
    child.point = {0.0f, 0.0f, -2.0f};
    EXPECT_EQ(wind_values(k, &st).r, 0.0f);
    child.point = {0.0f, 0.0f, 12.0f};
    const WindValues w = wind_values(k, &st);
    EXPECT_EQ(w.r, 1.0f);
    EXPECT_EQ(w.g, 1.0f);
    EXPECT_EQ(w.b, 1.0f);
}

}  // namespace
