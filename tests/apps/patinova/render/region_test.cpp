// `patinova render --region`: on every renderer path the window's pixels are
// the whole render's, bit for bit, for any thread count; with rain the
// emitter shoots the same drops (the particle file is byte for byte the
// whole render's); the file holds the window as its data window; a region
// outside the frame is refused. `--preview` renders half the size.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "run_command.h"
#include "scratch_folder.h"

#include "pv/layered_image.h"

namespace {

namespace fs = std::filesystem;

using pv_test::RunResult;

// Runs the built program as a child process and judges it by exit code, stderr and the files it
// leaves in the test's scratch folder. SetUp makes the configuration folder, render builds the
// command line and picks the run's TMPDIR, and read loads an output image with its window, frame
// size and channels. The pixel test renders the whole frame once per path as the reference, then
// compares each region render with it. Windows are half-open, x0,y0,x1,y1 in frame coordinates, so
// both images are indexed with the same x and y.
class Region : public pv_test::ScratchTest {
  protected:
    void SetUp() override { fs::create_directories(dir / "cfg"); }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    // patinova render at 96 x 72, the particle file going to tmp/ of the
    // test's folder; extra arguments split as a shell splits them.
    RunResult render(const std::string& args, const std::string& tmp = "tmp") {
        // The particle file has a fixed name, so runs whose drops are compared need different tmp
        // folders, or the second would overwrite the first.
        fs::create_directories(dir / tmp);
        return pv_test::run_program(PATINOVA_BIN,
                                    "render --width 96 --height 72 --config-dir " +
                                        (dir / "cfg").string() + " " + args + " --no-progress",
                                    {"", "", {{"TMPDIR", (dir / tmp).string()}}});
    }
    pv::LayeredImage read(const std::string& name) {
        pv::LayeredImage img;
        std::string error;
        // A fatal ASSERT cannot be used in a function that returns a value, so after a failed read
        // the test goes on with whatever img holds.
        EXPECT_TRUE(pv::read_layered_image(path(name), &img, &error)) << error;
        return img;
    }
};

// Every channel of every pixel of part equals the whole image's.
void expect_same_pixels(const pv::LayeredImage& whole, const pv::LayeredImage& part,
                        const std::string& what) {
    // Channel lists must match in order too, since index c has to mean the same channel in both
    // images. A mismatch leaves only this helper; the calling test continues.
    ASSERT_EQ(part.channels, whole.channels) << what;
    int differ = 0;
    for (int y = part.window.y0; y < part.window.y1; ++y)
        for (int x = part.window.x0; x < part.window.x1; ++x)
            for (int c = 0; c < int(part.channels.size()); ++c)
                if (part.at(x, y, c) != whole.at(x, y, c)) ++differ;
    // Differences are counted and checked once, so a wrong render gives one failure instead of one
    // per channel value.
    EXPECT_EQ(differ, 0) << what;
}

TEST_F(Region, PixelsAreTheWholeRendersOnEveryPath) {
    const pv::PixelWindow window{13, 9, 61, 50};  // crosses tile borders
    const struct {
        const char* name;
        std::string args;
        const char* buffer;  // a second image beside the main one, or nullptr
    } paths[] = {
        {"mentalray", "--rain 20000", nullptr},
        {"mentalray-framebuffer", "--set useFile=3 --set Samples=8 --samples 2", "patinova"},
        {"vray", "--renderer vray --map Samples=16 --map ReuseMode=3", "vrayextratex"},
        {"scanline", "--renderer scanline --samples 3", nullptr},
        {"vray-layers",
         "--renderer vray --map Samples=16 --samples 2 --layers "
         "ao,io,sill,mask,depth,normal,objectid",
         nullptr},
        {"mentalray-layers", "--rain 5000 --layers ao,sill,mask,depth,normal,objectid,rain",
         nullptr},
    };
    for (const auto& p : paths) {
        const std::string name = p.name;
        RunResult r = render(p.args + " --threads 2 -o " + path(name + ".exr"), name + "-whole");
        ASSERT_EQ(r.code, 0) << r.err;
        const pv::LayeredImage whole = read(name + ".exr");
        // The reference ran on 2 threads, so 1 and 5 vary the thread count along with the region.
        for (int threads : {1, 5}) {
            const std::string part = name + "-part" + std::to_string(threads);
            r = render(p.args + " --threads " + std::to_string(threads) +
                           " --region 13,9,61,50 -o " + path(part + ".exr"),
                       part);
            ASSERT_EQ(r.code, 0) << r.err;
            const pv::LayeredImage img = read(part + ".exr");
            EXPECT_EQ(img.window, window) << part;
            EXPECT_EQ(img.frame_width, 96);
            EXPECT_EQ(img.frame_height, 72);
            expect_same_pixels(whole, img, part);
            if (p.buffer != nullptr) {
                // The second image puts its name before the extension: part1 of the vray path
                // gives vray-part1.vrayextratex.exr.
                const std::string suffix = std::string(".") + p.buffer + ".exr";
                const pv::LayeredImage b = read(part + suffix);
                EXPECT_EQ(b.window, window) << part;
                expect_same_pixels(read(name + suffix), b, part + suffix);
            }
            if (name == "mentalray") {
                const std::string drops = pv_test::read_text(dir / part / "VLR1267.TMP");
                // Without a minimum size, two empty particle files would pass the comparison
                // below.
                EXPECT_GT(drops.size(), 100000u);
                EXPECT_TRUE(drops == pv_test::read_text(dir / (name + "-whole") / "VLR1267.TMP"))
                    << "the region's emission shot other drops";
            }
        }
    }
}

TEST_F(Region, PngHoldsTheWindowAndPreviewIsHalfTheSize) {
    RunResult r = render("--region 40,30,50,36 -o " + path("part.png"));
    ASSERT_EQ(r.code, 0) << r.err;
    pv::LayeredImage img = read("part.png");
    // The PNG keeps its place in the frame too: the window reads back as 40,30,50,36, not as
    // 0,0,10,6.
    EXPECT_EQ(img.window, (pv::PixelWindow{40, 30, 50, 36}));
    for (const std::string renderer : {"mentalray", "vray"}) {
        r = render("--renderer " + renderer + " --preview -o " + path("p.exr"));
        ASSERT_EQ(r.code, 0) << r.err;
        img = read("p.exr");
        EXPECT_EQ(img.window, (pv::PixelWindow{0, 0, 48, 36})) << renderer;
        r = render("--renderer " + renderer + " --preview --region 11,10,95,21 -o " +
                   path("pr.exr"));
        ASSERT_EQ(r.code, 0) << r.err;
        img = read("pr.exr");
        // The region is given in full-size pixels and halved outwards: 11 and 10 round down to 5
        // and 5, 95 and 21 round up to 48 and 11.
        EXPECT_EQ(img.window, (pv::PixelWindow{5, 5, 48, 11})) << renderer;
        EXPECT_EQ(img.frame_width, 48);
    }
}

TEST_F(Region, OutsideTheFrameOrMalformedIsRefused) {
    // In order: x1 past the width of 96, both far edges outside, a negative x0, an empty window
    // (x0 equals x1), and three numbers instead of four.
    const struct {
        std::string args;
        const char* expect;
    } cases[] = {
        {"--region 0,0,97,10", "'0,0,97,10'"},
        {"--renderer vray --region 90,70,100,80", "'90,70,100,80'"},
        {"--renderer scanline --region -1,0,5,5", "'-1,0,5,5'"},
        {"--region 5,5,5,9", "'5,5,5,9'"},
        {"--region 1,2,3", "'1,2,3'"},
    };
    for (const auto& c : cases) {
        const RunResult r = render(c.args + " -o " + path("x.exr"));
        EXPECT_NE(r.code, 0) << c.args;
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << c.args << "\n" << r.err;
        // All cases share x.exr, so a file written by one would fail the later ones as well.
        EXPECT_FALSE(fs::exists(path("x.exr"))) << c.args;
    }
}

}  // namespace
