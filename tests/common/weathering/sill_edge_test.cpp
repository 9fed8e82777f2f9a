#include "common/weathering/sill_edge.h"

#include <gtest/gtest.h>

#include "common/weathering/rounding.h"

namespace {

using namespace patinova::model;

TEST(SillBand, ShapeWithoutVariation) {
    // Width 0.3 at unit 0.01 (below 40 mm): half width 0.1, centre 0.5.
    const SillBand band{0.3f, 1.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.1, 0.01f};
    const struct {
        float x, expected;
    } cases[] = {{0.0f, 0.0f}, {0.2f, 0.5f}, {0.5f, 1.0f},
                 {0.6f, 1.0f}, {0.8f, 0.5f}, {1.0f, 0.0f}};
    for (const auto& c : cases) EXPECT_NEAR(sill_band(c.x, band), c.expected, 1e-5f) << c.x;
}

}  // namespace

namespace {

struct Vec {
    float x, y, z;
};

template <class R>
class SillTest : public ::testing::Test {};
using Roundings = ::testing::Types<ShaderRounding, MapRounding>;
TYPED_TEST_SUITE(SillTest, Roundings);

// The probes of a pass with extensions reach beyond the pass's maximum
// distance, so a sill pass can find an edge beyond it: such a hit has no
// sill strength left, whatever the exponent (with wind on the edge's side
// it is not whole, and a negative base would make it NaN).
TYPED_TEST(SillTest, EdgeBeyondTheMaximumDistanceHasNoStrength) {
    StreakSettings<Vec, int> k{};
    neutral_streak_settings(k);
    k.sill_width = 0.3f;
    k.wind = Vec{1.0f, 0.0f, 0.0f};
    k.wind_strength = 0.5f;
    const auto edge = [](float) { return EdgeProfile{true, 0.5f, true}; };
    const struct {
        double d;
        bool beyond;
    } cases[] = {{0.5, false}, {1.01, true}, {1.2, true}};
    for (const auto& c : cases) {
        const SillTestInput<Vec> in{{0.1f, 0.0f, 0.2f},
                                    {0.0f, 0.0f, 0.0f},
                                    {0.0f, 1.0f, 0.0f},
                                    {0.0f, 0.0f, 1.0f},
                                    c.d,
                                    1.0f,
                                    0.01f};
        double dist = -1.0;
        ASSERT_TRUE(sill_test<TypeParam>(in, k, edge, &dist)) << c.d;
        if (c.beyond) {
            EXPECT_EQ(dist, 1.0) << c.d;
        } else {
            EXPECT_GT(dist, 0.0) << c.d;
            EXPECT_LT(dist, 1.0) << c.d;
        }
    }
}

}  // namespace
