// `patinova render --renderer vray|scanline` end to end: the bake-and-reuse
// workflow (a reuse-mode-2 false-colour EXR read back in mode 1 without a
// single probe ray), the "vrayextratex" element beside the main image in
// modes 3 and 4, the scanline fallback blend, and the options the map's own
// renderers refuse.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_command.h"
#include "scratch_folder.h"

#include "pv/image_io.h"

namespace {

namespace fs = std::filesystem;

using pv_test::RunResult;

class RendererPaths : public pv_test::ScratchTest {
  protected:
    void SetUp() override { fs::create_directories(dir / "cfg"); }
    std::string path(const char* name) const { return (dir / name).string(); }

    // patinova render at 96 x 72 with a fresh configuration folder; extra
    // arguments split as a shell splits them. Captures what it prints.
    RunResult render(const std::string& args) {
        return pv_test::run_program(
            PATINOVA_BIN, "render --width 96 --height 72 --config-dir " + (dir / "cfg").string() +
                              " --map Samples=16 " + args + " --no-progress");
    }
    pv::Image read(const std::string& file) {
        pv::Image img;
        std::string error;
        EXPECT_TRUE(pv::read_image(file, &img, &error)) << error;
        return img;
    }
};

double mean_abs_rgb(const pv::Image& a, const pv::Image& b) {
    double s = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        s += std::fabs(a.pixels[i].r - b.pixels[i].r) + std::fabs(a.pixels[i].g - b.pixels[i].g) +
             std::fabs(a.pixels[i].b - b.pixels[i].b);
    return s / (3.0 * double(a.pixels.size()));
}

TEST_F(RendererPaths, BakedFalseColoursAreReusedWithoutProbeRays) {
    const std::string traced = path("traced.exr"), reused = path("reused.exr");
    RunResult r = render("--renderer vray --shading flat -o " + traced);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find(" 0 probe rays"), std::string::npos) << r.err;

    // The bake as float EXR and as PNG (8 bits, linear, alpha 0): both are
    // read back as stored, so the PNG differs by its rounding only.
    const struct {
        const char* name;
        double bound;
    } bakes[] = {{"weathering.exr", 1e-3}, {"weathering.png", 4e-3}};
    for (const auto& bake : bakes) {
        SCOPED_TRACE(bake.name);
        const std::string baked = path(bake.name);
        r = render("--renderer vray --map ReuseMode=2 -o " + baked);
        ASSERT_EQ(r.code, 0) << r.err;
        const pv::Image falseColours = read(baked);
        float maxAo = 0;
        for (const pv::Color4f& c : falseColours.pixels) {
            EXPECT_EQ(c.a, 0.0f);
            maxAo = std::max(maxAo, c.r);
        }
        EXPECT_GT(maxAo, 0.2f);  // the facade has occluded places

        r = render("--renderer vray --shading flat --map ReuseMode=1 --map PatinovaFilename=" +
                   baked + " -o " + reused);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find(" 0 probe rays"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        const pv::Image a = read(traced), b = read(reused);
        ASSERT_EQ(a.pixels.size(), b.pixels.size());
        EXPECT_LT(mean_abs_rgb(a, b), bake.bound);
    }
}

// A reuse image that gives no occlusion on the frame's geometry, or that
// cannot be read, still renders, with a warning naming the file.
TEST_F(RendererPaths, ReuseImageThatCannotServeIsNamedInAWarning) {
    const std::string blank = path("blank.exr");
    const std::vector<pv::Color4f> zeros(96 * 72, pv::Color4f{0, 0, 0, 0});
    std::string error;
    ASSERT_TRUE(pv::write_image(blank, 96, 72, zeros.data(), &error)) << error;
    const struct {
        std::string file;
        const char* warning;
        bool traced;
    } cases[] = {
        {blank, "holds only zeros where the frame has geometry", false},
        {path("missing.exr"), "missing.exr': no such file; ReuseMode 1 traced", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult r = render("--renderer vray --map ReuseMode=1 --map PatinovaFilename=" +
                                   c.file + " -o " + path("out.png"));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("warning: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(" 0 probe rays") == std::string::npos, c.traced) << r.err;
    }
}

TEST_F(RendererPaths, ModesThreeAndFourWriteTheRenderElementBesideTheImage) {
    RunResult r = render("--renderer vray --map ReuseMode=3 -o " + path("colour.png"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(path("colour.png")));
    EXPECT_TRUE(fs::exists(path("colour.vrayextratex.png")));

    r = render("--renderer vray --map ReuseMode=4 -o " + path("mode4.exr"));
    ASSERT_EQ(r.code, 0) << r.err;
    r = render("--renderer vray --map ReuseMode=2 -o " + path("mode2.exr"));
    ASSERT_EQ(r.code, 0) << r.err;
    // Mode 4 hands the false-colour value to the element: the mode-2 image.
    const pv::Image element = read(path("mode4.vrayextratex.exr")), mode2 = read(path("mode2.exr"));
    ASSERT_EQ(element.pixels.size(), mode2.pixels.size());
    EXPECT_LT(mean_abs_rgb(element, mode2), 1e-6);
    EXPECT_FALSE(fs::exists(path("mode2.vrayextratex.exr")));  // no element in mode 2
}

TEST_F(RendererPaths, ScanlineGivesTheFixedBlend) {
    RunResult r = render("--renderer scanline --map \"Clean=1 1 1\" --map \"Dirt=0 0 0\" -o " +
                         path("scan.exr"));
    ASSERT_EQ(r.code, 0) << r.err;
    const pv::Image img = read(path("scan.exr"));
    int hits = 0;
    for (const pv::Color4f& c : img.pixels) {
        if (c.r == 0.0f) continue;  // sky
        ++hits;
        EXPECT_NEAR(c.r, 0.7f, 1e-6f);
        EXPECT_EQ(c.a, 0.0f);
    }
    EXPECT_GT(hits, 96 * 72 / 2);
}

TEST_F(RendererPaths, ShaderLibraryOptionsAreRefused) {
    struct {
        const char* args;
        const char* text;
    } cases[] = {
        {"--renderer vray --set Iradius=40", "--set names parameters of the shader library"},
        {"--renderer scanline --rain 10", "--rain uses the shader library's rain shaders"},
    };
    for (const auto& c : cases) {
        const RunResult r = render(std::string(c.args) + " -o " + path("refused.png"));
        EXPECT_NE(r.code, 0) << c.args;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(path("refused.png"))) << c.args;
    }
}

}  // namespace
