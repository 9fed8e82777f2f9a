// Instances end to end: a scene placing one box twice through "instances"
// renders as the same scene with two copies of the box on every renderer
// path, and the instances' own labels reach the shader (an ignored object
// id leaves only the instance with that label out of the probes).
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "pv/image_io.h"
#include "run_command.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// An OBJ box from lo to hi.
void write_box(const fs::path& p, const double lo[3], const double hi[3]) {
    std::ofstream f(p);
    for (int i = 0; i < 8; ++i)
        f << "v " << (i & 1 ? hi[0] : lo[0]) << " " << (i & 2 ? hi[1] : lo[1]) << " "
          << (i & 4 ? hi[2] : lo[2]) << "\n";
    const int faces[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5},
                             {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
    for (const auto& q : faces) f << "f " << q[0] << " " << q[1] << " " << q[2] << " " << q[3] << "\n";
}

class InstancesRender : public pv_test::ScratchTest {
  protected:
    void SetUp() override {
        fs::create_directories(dir / "cfg");
        const double glo[3] = {-400, -400, -10}, ghi[3] = {400, 400, 0};
        const double blo[3] = {-50, -50, 0}, bhi[3] = {50, 50, 200};
        write_box(dir / "ground.obj", glo, ghi);
        write_box(dir / "box.obj", blo, bhi);
        write_box(dir / "box_copy.obj", blo, bhi);
        const std::string head =
            R"({"image": {"width": 96, "height": 72},
                "camera": {"position": [300, -700, 400], "look_at": [0, 0, 60], "fov": 50},
                "objects": [{"mesh": "ground.obj", "label": 1})";
        const std::string at_a = R"({"translate": [-70, 0, 0]})";
        const std::string at_b = R"({"translate": [70, 20, 0], "rotate": [0, 0, 30]})";
        std::ofstream(dir / "copies.json")
            << head + R"(, {"mesh": "box.obj", "label": 5, "transform": )" + at_a +
                   R"(}, {"mesh": "box_copy.obj", "label": 9, "transform": )" + at_b + "}]}";
        const struct {
            const char* file;
            const char* labels;
        } instanced[] = {{"instances.json", "[5, 9]"}, {"instances55.json", "[5, 5]"}};
        for (const auto& s : instanced)
            std::ofstream(dir / s.file)
                << head + R"(], "instances": [{"mesh": "box.obj", "labels": )" + s.labels +
                       R"(, "transforms": [)" + at_a + ", " + at_b + "]}]}";
    }

    pv::Image render(const std::string& scene, const std::string& args) {
        const fs::path out = dir / "out.exr";
        const pv_test::RunResult r = pv_test::run_program(
            PATINOVA_BIN, "render " + (dir / scene).string() + " --threads 3 --config-dir " +
                              (dir / "cfg").string() + " " + args + " --no-progress -o " +
                              out.string());
        EXPECT_EQ(r.code, 0) << args << "\n" << r.err;
        pv::Image img;
        std::string error;
        EXPECT_TRUE(pv::read_image(out.string(), &img, &error)) << error;
        return img;
    }
};

// Mean absolute difference of the colour channels, and the pixels that
// differ by more than 0.02 in one.
struct Difference {
    double mean = 0;
    int pixels = 0;
};
Difference difference(const pv::Image& a, const pv::Image& b) {
    Difference d;
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return {1e9, 1 << 30};
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const float e[3] = {std::fabs(a.pixels[i].r - b.pixels[i].r),
                            std::fabs(a.pixels[i].g - b.pixels[i].g),
                            std::fabs(a.pixels[i].b - b.pixels[i].b)};
        d.mean += double(e[0] + e[1] + e[2]);
        if (std::fmax(e[0], std::fmax(e[1], e[2])) > 0.02f) ++d.pixels;
    }
    d.mean /= 3.0 * double(a.pixels.size());
    return d;
}

TEST_F(InstancesRender, InstancesRenderAsCopiesOnEveryRendererPath) {
    const char* paths[] = {"--set Flags=AO+IO --set Samples=16", "--renderer vray --map Samples=16",
                           "--renderer scanline"};
    for (const char* args : paths) {
        SCOPED_TRACE(args);
        const Difference d = difference(render("copies.json", args), render("instances.json", args));
        // Hits round differently in an instance's own space (a few float
        // steps): the pixels differ in their last bits, if at all.
        EXPECT_LT(d.mean, 1e-5);
        EXPECT_LE(d.pixels, 2);
        std::printf("%s: mean difference %.2g, %d pixels beyond 0.02\n", args, d.mean, d.pixels);
    }
}

TEST_F(InstancesRender, EachInstancesLabelReachesTheShader) {
    // Probes pass through objects labelled 9: only the second instance.
    const std::string ignore = "--set Flags=AO+IO --set Samples=16 --set \"Ignore Object ID=9\"";
    const pv::Image copies = render("copies.json", ignore);
    const Difference same = difference(copies, render("instances.json", ignore));
    EXPECT_LT(same.mean, 1e-5);
    // With both instances labelled 5 nothing is ignored: the boxes and the
    // ground darken each other where the second box stands.
    const Difference other = difference(copies, render("instances55.json", ignore));
    EXPECT_GT(other.pixels, 50) << other.mean;
}

}  // namespace
