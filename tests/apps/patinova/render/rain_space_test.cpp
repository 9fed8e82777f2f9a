// Rain that fits the scene: the emitter's rectangle follows the scene's unit
// and bounds unless --rain-box gives it, and falls straight down unless
// --rain-dir slants it. The facade in metres gets the drops
// of the facade in centimetres; the built-in facade keeps its rain exactly.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "run_command.h"
#include "scratch_folder.h"

#include "pv/facade_scene.h"
#include "pv/image_io.h"
#include "pv/triangle_mesh.h"
#include "rain_space.h"

namespace {

namespace fs = std::filesystem;

pv::SceneDescription one_box(pv::Point3f lo, pv::Point3f hi, pv::Unit unit,
                             pv::UpAxis up = pv::UpAxis::z) {
    pv::SceneDescription s;
    s.unit = unit;
    s.up = up;
    s.objects.push_back({"box", pv::make_box(lo, hi), {}, 0, {}, {}});
    return s;
}

TEST(RainSpace, DefaultFollowsUnitAndBoundsAndTheBoxIsTaken) {
    pv::SceneDescription facade = pv::make_facade_scene();
    struct Case {
        const char* name;
        pv::SceneDescription scene;
        const char* box;
        pv::Vec3f scale, offset;
    } cases[] = {
        {"built-in facade: the rectangle as it stands", facade, "", {1, 1, 1}, {0, 0, 0}},
        {"metres: the same rectangle in metres",
         one_box({-5, -1, 0}, {5, 1, 12}, pv::Unit::metre),
         "",
         {0.01f, 0.01f, 0.01f},
         {0, 0, 0}},
        {"millimetres",
         one_box({-50, -10, 0}, {50, 10, 120}, pv::Unit::millimetre),
         "",
         {10, 10, 10},
         {0, 0, 0}},
        {"away from the origin: over the middle of the scene",
         one_box({10000, 5000, 0}, {10200, 5100, 800}, pv::Unit::centimetre),
         "",
         {1, 1, 1},
         {10100, 5050, 0}},
        {"taller than 18 m: 1 m above the top",
         one_box({-100, -100, 0}, {100, 100, 3000}, pv::Unit::centimetre),
         "",
         {1, 1, 1},
         {0, 0, 1200}},
        {"a box with its height",
         one_box({-5, -1, 0}, {5, 1, 12}, pv::Unit::metre),
         "-3,-2,6,2,20",
         {9.0f / 1800, 4.0f / 400, 0.01f},
         {1.5f, 0, 1}},
        {"a box in a y-up scene: its second numbers are z",
         one_box({-5, -1, 0}, {5, 1, 12}, pv::Unit::metre, pv::UpAxis::y),
         "0,1,18,5",
         {0.01f, 0.01f, 0.01f},
         {9, -3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pv::mr::ShaderSpace sp;
        std::string err;
        ASSERT_TRUE(patinova_cli::rain_space(c.scene, c.box, "", &sp, &err)) << err;
        EXPECT_NEAR(sp.scale.x, c.scale.x, 1e-6f);
        EXPECT_NEAR(sp.scale.y, c.scale.y, 1e-6f);
        EXPECT_NEAR(sp.scale.z, c.scale.z, 1e-6f);
        EXPECT_NEAR(sp.offset.x, c.offset.x, 1e-3f);
        EXPECT_NEAR(sp.offset.y, c.offset.y, 1e-3f);
        EXPECT_NEAR(sp.offset.z, c.offset.z, 1e-3f);
    }
    // A rain direction: straight down (any length) is the plain rectangle;
    // slanted rain turns it so its down is the direction, and its middle
    // drop still reaches the middle of the scene.
    {
        pv::mr::ShaderSpace plain, down, slant;
        std::string err;
        ASSERT_TRUE(patinova_cli::rain_space(facade, "", "", &plain, &err)) << err;
        ASSERT_TRUE(patinova_cli::rain_space(facade, "", "0,0,-5", &down, &err)) << err;
        ASSERT_TRUE(patinova_cli::rain_space(facade, "", "0,-1,-1", &slant, &err)) << err;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_EQ(down.rotation[i][j], plain.rotation[i][j]);
        EXPECT_EQ(down.offset.z, plain.offset.z);
        const float(*r)[3] = slant.rotation;
        const pv::Vec3f d{-r[0][2], -r[1][2], -r[2][2]};  // rotation * (0, 0, -1)
        EXPECT_NEAR(d.x, 0.0f, 1e-6f);
        EXPECT_NEAR(d.y, -std::sqrt(0.5f), 1e-6f);
        EXPECT_NEAR(d.z, -std::sqrt(0.5f), 1e-6f);
        // The middle of the rectangle, (0, 0, 1900) in the emitter's space.
        const pv::Vec3f m{r[0][2] * 1900 + slant.offset.x, r[1][2] * 1900 + slant.offset.y,
                          r[2][2] * 1900 + slant.offset.z};
        const pv::Vec3f to_aim = pv::Vec3f{0, 0, 0.5f * (-20 + 1200)} - m;  // facade: z -20..1200
        EXPECT_NEAR(pv::length(pv::cross(to_aim, d)), 0.0f, 1e-2f * pv::length(to_aim));
        EXPECT_GT(pv::dot(to_aim, d), 0.0f);
    }
    for (const char* bad_dir : {"0,0,1", "1,0,0", "0,0", "a,b,c"}) {
        pv::mr::ShaderSpace sp;
        std::string err;
        EXPECT_FALSE(patinova_cli::rain_space(facade, "", bad_dir, &sp, &err)) << bad_dir;
        EXPECT_NE(err.find(std::string("--rain-dir: '") + bad_dir + "'"), std::string::npos) << err;
    }
    for (const char* bad : {"1,2,3", "0,0,0,5", "a,b,c,d", "1,2,3,4,5,6", "1,,3,4"}) {
        pv::mr::ShaderSpace sp;
        std::string err;
        EXPECT_FALSE(patinova_cli::rain_space(facade, bad, "", &sp, &err)) << bad;
        EXPECT_NE(err.find(std::string("'") + bad + "'"), std::string::npos) << err;
    }
}

struct Particles {
    std::size_t count = 0;
    std::vector<float> records;  // nine floats per drop
};

Particles read_particles(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Particles out;
    const std::size_t at = data.find("NumParticles=");
    const std::size_t end = data.find("LayoutDescription=");
    if (at == std::string::npos || end == std::string::npos) return out;
    out.count = std::stoul(data.substr(at + 13));
    const std::size_t body = data.find(';', end) + 1;
    out.records.resize(out.count * 9);
    if (body + out.records.size() * 4 <= data.size())
        std::memcpy(out.records.data(), data.data() + body, out.records.size() * 4);
    return out;
}

class RainScene : public pv_test::ScratchTest {
  protected:
    void SetUp() override { fs::create_directories(dir / "cfg"); }

    // Renders with rain; the particle file lands in dir/<tmp>.
    Particles render(const std::string& scene_json, const std::string& args,
                     const std::string& tmp) {
        fs::create_directories(dir / tmp);
        std::ofstream(dir / (tmp + ".json")) << scene_json;
        const std::string command = "render " + (dir / (tmp + ".json")).string() +
                                    " --config-dir " + (dir / "cfg").string() + " -o " +
                                    (dir / (tmp + ".exr")).string() + " " + args + " --no-progress";
        const pv_test::RunResult r = pv_test::run_program(
            PATINOVA_BIN, command, {"", "", {{"TMPDIR", (dir / tmp).string()}}});
        EXPECT_EQ(r.code, 0) << command << "\n" << r.err;
        return read_particles(dir / tmp / "VLR1267.TMP");
    }
};

// The facade modelled in metres gets the centimetre facade's drops: the same
// drops are seen, at the same places of the emitter's (centimetre) space.
TEST_F(RainScene, MetreFacadeGetsTheCentimetreFacadesDrops) {
    const std::string cm =
        R"({"unit": "cm", "image": {"width": 96, "height": 72},
            "camera": {"position": [0, 1900, 600], "look_at": [0, -100, 560], "fov": 64},
            "objects": [{"mesh": "builtin:facade"}]})";
    const std::string m =
        R"({"unit": "m", "image": {"width": 96, "height": 72},
            "camera": {"position": [0, 19, 6], "look_at": [0, -1, 5.6], "fov": 64},
            "objects": [{"mesh": "builtin:facade", "transform": {"scale": 0.01}}]})";
    const Particles a = render(cm, "--rain 4000", "cm");
    const Particles b = render(m, "--rain 4000", "m");
    const Particles c = render(m, "--rain 4000 --rain-box -9,-2,9,2,19", "box");
    ASSERT_GT(a.count, 1000u);
    // Rounding of the scaled scene may move a drop across an edge now and then.
    EXPECT_NEAR(double(b.count), double(a.count), 0.01 * a.count);
    // Each drop of the centimetre facade is found within 5 mm in the metre
    // facade's file (both in the emitter's centimetre space).
    std::set<std::tuple<long, long, long>> cells;
    for (std::size_t i = 0; i < b.count; ++i)
        cells.insert({std::lround(b.records[9 * i]), std::lround(b.records[9 * i + 1]),
                      std::lround(b.records[9 * i + 2])});
    std::size_t found = 0;
    for (std::size_t i = 0; i < a.count; ++i) {
        const long x = std::lround(a.records[9 * i]), y = std::lround(a.records[9 * i + 1]),
                   z = std::lround(a.records[9 * i + 2]);
        bool hit = false;
        for (long dx = -1; dx <= 1 && !hit; ++dx)
            for (long dy = -1; dy <= 1 && !hit; ++dy)
                for (long dz = -1; dz <= 1 && !hit; ++dz)
                    hit = cells.count({x + dx, y + dy, z + dz}) > 0;
        found += hit;
    }
    EXPECT_GT(found, a.count * 98 / 100);
    // The default rectangle of the metre scene is the one --rain-box names.
    EXPECT_EQ(c.count, b.count);
    EXPECT_EQ(c.records, b.records);
    // Rain slanted towards the camera's side reaches the front wall, which
    // straight rain never does: the wall in the middle of the image gets
    // many more drop marks (blue raised by 0.7 above the wall's colour).
    auto wall_marks = [&](const std::string& args, const std::string& name) {
        render(cm, "--rain 20000 --shading flat " + args, name);
        pv::Image img;
        std::string err;
        EXPECT_TRUE(pv::read_image((dir / (name + ".exr")).string(), &img, &err)) << err;
        int marks = 0;
        for (int y = img.height / 4; y < img.height * 3 / 4; ++y)
            for (int x = img.width / 4; x < img.width * 3 / 4; ++x)
                marks += img.pixels[std::size_t(y) * img.width + x].b > 1.05f;
        return marks;
    };
    const int straight = wall_marks("", "straight");
    const int slanted = wall_marks("--rain-dir 0,-1,-2", "slanted");
    EXPECT_GT(slanted, 2 * straight + 20) << straight << " marks with straight rain";
}

}  // namespace
