// rain_out: marking stored drops in the colour image and emptying the store.
// The fake renderer projects a point to raster (x, y) = (point.x, point.y).
#include "rain_emitter/rain_out.h"
#include "rain_test_fixture.h"

namespace {

class RainOutTest : public RainTest {};

void expect_color(const miColor& c, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
    EXPECT_FLOAT_EQ(c.a, a);
}

TEST_F(RainOutTest, MarksDropsAndEmptiesStore) {
    fake::set_image(4, 4, {0.1f, 0.2f, 0.3f, 1.0f});
    // Two drops on pixel (1, 2): the later one's DotProd sets green, both add
    // to blue, only the one with a hidden run adds to red.
    rain_store_append(g_rainDropStore, {{1.5f, 2.5f, 0}, {0, 0, -1}, 1, -0.5f, 0.5f});
    rain_store_append(g_rainDropStore, {{1.2f, 2.9f, 0}, {0, 0, -1}, 1, 0.0f, 0.0f});
    // x = -0.5 truncates to the first column; HiddenLength 0 leaves red.
    rain_store_append(g_rainDropStore, {{-0.5f, 0.0f, 0}, {0, 0, -1}, 1, -1.0f, 0.0f});
    // Off the image: x = 4 and x = -1.
    rain_store_append(g_rainDropStore, {{4.0f, 1.0f, 0}, {0, 0, -1}, 1, 0.0f, 3.0f});
    rain_store_append(g_rainDropStore, {{-1.0f, 1.0f, 0}, {0, 0, -1}, 1, 0.0f, 3.0f});

    EXPECT_EQ(rain_out(nullptr, &state_, nullptr), miTRUE);
    expect_color(fake::pixel(1, 2), 0.6f, 0.99f, 1.7f, 1.0f);
    expect_color(fake::pixel(0, 0), 0.1f, -1.0f + 0.99f, 1.0f, 1.0f);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            if ((x == 1 && y == 2) || (x == 0 && y == 0)) continue;
            expect_color(fake::pixel(x, y), 0.1f, 0.2f, 0.3f, 1.0f);
        }
    }
    EXPECT_EQ(fake::image_opens(), 1);
    EXPECT_EQ(fake::image_closes(), 1);
    EXPECT_EQ(g_rainDropStore.first, nullptr);
    EXPECT_EQ(fake::live_bytes(), 0u);
}

TEST_F(RainOutTest, EmptyStoreReportsZeroDrops) {
    fake::set_image(4, 4, {0, 0, 0, 1});
    EXPECT_EQ(rain_out(nullptr, &state_, nullptr), miTRUE);
    EXPECT_TRUE(fake::has_message(false, "rain output shader - found 0 drops"));
    EXPECT_EQ(fake::image_opens(), 0);
}

}  // namespace
