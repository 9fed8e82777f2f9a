#include "common/weathering/sill_edge.h"

#include <gtest/gtest.h>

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
