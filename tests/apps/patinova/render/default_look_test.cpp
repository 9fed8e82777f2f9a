// One default look: the same scene renders with the same weathering on every
// renderer path and whether or not a map option restates a current value;
// saved defaults replace the built-in look, "Reset Defaults" brings it back.

#include <cmath>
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

class DefaultLook : public pv_test::ScratchTest {
  protected:
    void SetUp() override { fs::create_directories(dir / "cfg"); }

    // Runs patinova; for render, at 96 x 72 into name.exr. Returns the exit code.
    int run(const std::string& args) {
        return pv_test::run_program(PATINOVA_BIN, args + " --config-dir " + (dir / "cfg").string())
            .code;
    }
    pv::LayeredImage render(const std::string& name, const std::string& args) {
        EXPECT_EQ(run("render --width 96 --height 72 --no-progress " + args + " -o " +
                      (dir / (name + ".exr")).string()),
                  0)
            << args;
        pv::LayeredImage img;
        std::string error;
        EXPECT_TRUE(pv::read_layered_image((dir / (name + ".exr")).string(), &img, &error))
            << error;
        return img;
    }
};

double mean_abs(const pv::LayeredImage& a, const pv::LayeredImage& b) {
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 1e9;
    double s = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) s += std::fabs(a.pixels[i] - b.pixels[i]);
    return s / double(a.pixels.size());
}

TEST_F(DefaultLook, SameOnEveryPathAndWithRestatedValues) {
    const pv::LayeredImage base = render("base", "");
    // Options that restate what the look already is: the very same image.
    for (const char* same : {"--map Falloff=1", "--map Samples=32", "--map \"Dirt=0.3 0.26 0.22\"",
                             "--preset \"Below Bench (Strong)\"", "--shading auto"}) {
        EXPECT_EQ(mean_abs(base, render("same", same)), 0.0) << same;
    }
    // Options that change the look do change it (the comparison can fail).
    EXPECT_GT(mean_abs(base, render("other", "--map \"Dirt=0 0 0\"")), 1e-3);
    // The map evaluating itself: the same weathering up to sampling noise
    // (different noise: the two renderers draw their own directions).
    const double vray = mean_abs(base, render("vray", "--renderer vray"));
    EXPECT_LT(vray, 0.01);
    const double vray_changed =
        mean_abs(base, render("vray-dark", "--renderer vray --map \"Dirt=0 0 0\""));
    EXPECT_GT(vray_changed, 3 * vray);
}

TEST_F(DefaultLook, SavedDefaultsReplaceTheLookUntilReset) {
    const pv::LayeredImage base = render("base", "");
    const pv::LayeredImage wide = render("wide", "--map Falloff=3");
    ASSERT_GT(mean_abs(base, wide), 1e-4);
    ASSERT_EQ(run("defaults save --map Falloff=3"), 0);
    EXPECT_EQ(mean_abs(wide, render("saved", "")), 0.0) << "saved defaults are not applied";
    ASSERT_EQ(run("defaults reset"), 0);
    EXPECT_EQ(mean_abs(base, render("reset", "")), 0.0) << "reset does not restore the look";
}

}  // namespace
