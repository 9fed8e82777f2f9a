// Pixel windows (--region): the text form and its errors, the frame check,
// and the tiles of a window, which must be the frame's own tiles clipped.
#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "pv/pixel_window.h"
#include "pv/tile_scheduler.h"

namespace pv {
namespace {

// A window is x0,y0,x1,y1 with exclusive ends, so 10 to 30 is 20 wide. Blanks around the numbers
// are accepted, and to_string writes the plain form without them.
TEST(PixelWindow, ParsesFourNumbersAndNamesWhatIsWrong) {
    PixelWindow w;
    std::string err;
    ASSERT_TRUE(parse_pixel_window(" 10, 20 ,30,40", &w, &err)) << err;
    EXPECT_EQ(w, (PixelWindow{10, 20, 30, 40}));
    EXPECT_EQ(w.width(), 20);
    EXPECT_EQ(to_string(w), "10,20,30,40");
    const struct {
        const char* text;
        const char* expect;
    } bad[] = {
        {"1,2,3", "four numbers"}, {"1,2,3,4,5", "four numbers"},
        {"1,2,x,4", "'x'"},        {"1,,3,4", "''"},
        {"1.5,2,3,4", "'1.5'"},    {"5,2,5,4", "greater"},
        {"1,9,3,4", "greater"},    {"0,0,99999999999,4", "too large"},
    };
    // Each message must quote the whole input as well as the particular problem; an empty field
    // shows up as ''.
    for (const auto& c : bad) {
        EXPECT_FALSE(parse_pixel_window(c.text, &w, &err)) << c.text;
        EXPECT_NE(err.find(c.text), std::string::npos) << err;
        EXPECT_NE(err.find(c.expect), std::string::npos) << c.text << ": " << err;
    }
}

TEST(PixelWindow, MustLieInsideTheFrame) {
    std::string err;
    EXPECT_TRUE(check_window_in_frame({0, 0, 64, 48}, 64, 48, &err));
    // The last pixel of the frame alone: ends equal to the frame size are still inside.
    EXPECT_TRUE(check_window_in_frame({63, 47, 64, 48}, 64, 48, &err));
    // Each window breaks the frame in one place: right end 65, left start -1, bottom end 49, and a
    // start at column 64, just past the last one.
    for (const PixelWindow& w : {PixelWindow{0, 0, 65, 48}, PixelWindow{-1, 0, 10, 10},
                                 PixelWindow{0, 40, 10, 49}, PixelWindow{64, 0, 70, 10}}) {
        EXPECT_FALSE(check_window_in_frame(w, 64, 48, &err)) << to_string(w);
        EXPECT_NE(err.find(to_string(w)), std::string::npos) << err;
        EXPECT_NE(err.find("64x48"), std::string::npos) << err;
    }
}

// Every pixel of the window exactly once, none outside, and each tile is a
// tile of the whole frame's grid cut to the window.
TEST(PixelWindow, TilesAreTheFramesTilesClipped) {
    // Neither size is a multiple of 8, so the grid ends in a column 5 wide (53 - 48) and a row 1
    // high (41 - 40).
    const int W = 53, H = 41, T = 8;
    // The whole frame, a single pixel, a window that cuts tiles on its sides, and one lying
    // exactly on tile borders.
    for (const PixelWindow& w : {PixelWindow{0, 0, W, H}, PixelWindow{5, 3, 6, 4},
                                 PixelWindow{7, 9, 41, 40}, PixelWindow{16, 8, 32, 24}}) {
        std::vector<std::atomic<int>> hits(std::size_t(W) * H);
        std::atomic<bool> aligned{true};
        ASSERT_TRUE(run_tiles(w, T, 3, [&](const Tile& t) {
            // First and last pixel must fall into the same grid cell. A tile from 7 to 9 would
            // fail, since 7 / 8 is 0 and 8 / 8 is 1.
            if (t.x0 / T != (t.x1 - 1) / T || t.y0 / T != (t.y1 - 1) / T) aligned = false;
            for (int y = t.y0; y < t.y1; ++y)
                for (int x = t.x0; x < t.x1; ++x) hits[std::size_t(y) * W + x]++;
            return true;
        }));
        EXPECT_TRUE(aligned.load()) << to_string(w);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(hits[std::size_t(y) * W + x].load(), w.contains(x, y) ? 1 : 0)
                    << to_string(w) << " pixel " << x << "," << y;
    }
    // Columns 16 to 32 and rows 8 to 24 are two tiles each way.
    EXPECT_EQ(tile_count(PixelWindow{16, 8, 32, 24}, 8), 4);
    EXPECT_EQ(tile_count(PixelWindow{0, 0, W, H}, T), tile_count(W, H, T));
}

}  // namespace
}  // namespace pv
