// Images with named channels and a data window: EXR keeps every channel by
// name, the window and the frame; PNG holds only the beauty, optionally in
// sRGB; bad requests fail with a text and leave nothing behind.
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "pv/layered_image.h"

namespace pv {
namespace {

namespace fs = std::filesystem;

// Writes small layered images into a folder of the test's own and reads them back, comparing
// channels, window and frame. The fixture makes that folder before each test, named after the
// process id so that test processes running side by side do not meet, and removes it with its
// contents afterwards. sample() builds an image from channel names alone; a test may then change
// single pixels or the frame before handing it to the writer. files() counts the folder's regular
// files, which shows whether a refused write left one.
struct LayeredImageFiles : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("pv_layered_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }
    int files() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
        return n;
    }
};

LayeredImage sample(std::vector<std::string> channels) {
    LayeredImage img;
    img.frame_width = 40;
    img.frame_height = 30;
    img.window = {11, 7, 14, 9};  // 3 x 2
    img.channels = std::move(channels);
    // Six pixels with their channels interleaved, no two values alike, so a swapped channel or
    // pixel shows. Each fifth value lies above 1: with four channels, index 5 is G of the second
    // pixel and holds 1.255, which EXR must keep and PNG must clamp.
    for (std::size_t i = 0; i < 6 * img.channels.size(); ++i)
        img.pixels.push_back(0.001f * float(i) + (i % 5 == 0 ? 1.25f : 0.0f));
    return img;
}

TEST_F(LayeredImageFiles, ExrKeepsChannelsWindowAndFrame) {
    const LayeredImage img =
        sample({"R", "G", "B", "A", "ao.R", "ao.G", "ao.B", "N.X", "N.Y", "N.Z", "Z", "objectid"});
    std::string err;
    ASSERT_TRUE(write_layered_image(path("a.exr"), img, Transfer::linear, &err)) << err;
    LayeredImage back;
    ASSERT_TRUE(read_layered_image(path("a.exr"), &back, &err)) << err;
    EXPECT_EQ(back.window, img.window);
    EXPECT_EQ(back.frame_width, 40);
    EXPECT_EQ(back.frame_height, 30);
    ASSERT_EQ(back.channels.size(), img.channels.size());
    for (std::size_t c = 0; c < img.channels.size(); ++c) {
        // Looked up by name, since the file may give the channels back in another order than they
        // were written.
        const int k = back.channel(img.channels[c]);
        ASSERT_GE(k, 0) << img.channels[c];
        for (int y = img.window.y0; y < img.window.y1; ++y)
            for (int x = img.window.x0; x < img.window.x1; ++x)
                EXPECT_EQ(back.at(x, y, k), img.at(x, y, int(c))) << img.channels[c];
    }
}

TEST_F(LayeredImageFiles, PngHoldsTheBeautyLinearOrSrgb) {
    LayeredImage img = sample({"R", "G", "B", "A"});
    img.pixels[0] = 0.5f;   // R of the first pixel: 0.735 in sRGB
    img.pixels[1] = 0.0f;   // G: 0 either way
    img.pixels[3] = 0.25f;  // alpha is never converted
    std::string err;
    ASSERT_TRUE(write_layered_image(path("lin.png"), img, Transfer::linear, &err)) << err;
    ASSERT_TRUE(write_layered_image(path("srgb.png"), img, Transfer::srgb, &err)) << err;
    LayeredImage lin, srgb;
    ASSERT_TRUE(read_layered_image(path("lin.png"), &lin, &err)) << err;
    ASSERT_TRUE(read_layered_image(path("srgb.png"), &srgb, &err)) << err;
    EXPECT_EQ(lin.window, img.window);  // the offset is kept, the size is the window's
    const int x = img.window.x0, y = img.window.y0;
    // Eight bits round to the nearest 1/255, so a value may be off by half a step; 0.6 leaves room
    // for float error.
    EXPECT_NEAR(lin.at(x, y, 0), 0.5f, 0.6f / 255);
    EXPECT_NEAR(srgb.at(x, y, 0), 0.7354f, 0.6f / 255);
    EXPECT_EQ(srgb.at(x, y, 1), 0.0f);
    EXPECT_NEAR(srgb.at(x, y, 3), 0.25f, 0.6f / 255);
    EXPECT_EQ(lin.at(x + 1, y, 1), 1.0f);  // 1.25 + ... clamped
}

TEST_F(LayeredImageFiles, BadRequestsFailAndLeaveNothing) {
    std::string err;
    const struct {
        const char* file;
        LayeredImage image;
        Transfer transfer;
        const char* expect;
    } cases[] = {
        {"l.png", sample({"R", "G", "B", "A", "Z"}), Transfer::linear, ".exr"},
        {"s.exr", sample({"R", "G", "B", "A"}), Transfer::srgb, "linear"},
        {"a.tif", sample({"R", "G", "B", "A"}), Transfer::linear, ".tif"},
        {"nodir/a.exr", sample({"R", "G", "B", "A"}), Transfer::linear, "nodir"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(write_layered_image(path(c.file), c.image, Transfer(c.transfer), &err))
            << c.file;
        EXPECT_NE(err.find(c.expect), std::string::npos) << c.file << ": " << err;
    }
    LayeredImage outside = sample({"R", "G", "B", "A"});
    // The window spans columns 11 to 13, so a frame 12 wide no longer holds it; the text must
    // quote the window.
    outside.frame_width = 12;
    EXPECT_FALSE(write_layered_image(path("o.exr"), outside, Transfer::linear, &err));
    EXPECT_NE(err.find("11,7,14,9"), std::string::npos) << err;
    EXPECT_EQ(files(), 0);
}

}  // namespace
}  // namespace pv
