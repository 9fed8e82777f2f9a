// `patinova bake` end to end: the baked colour seen through the camera of a
// direct render gives that render back (closed loop), on both renderer
// paths and for a third-party model at two texel sizes; the seams of an
// atlas against neighbours inside a chart; the same bytes for any thread
// count; bad input refused with a clear message and nothing written.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_command.h"
#include "scratch_folder.h"
#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include "pv/camera.h"
#include "pv/camera_framing.h"
#include "pv/facade_scene.h"
#include "pv/layered_image.h"
#include "pv/mesh_import.h"
#include "pv/ray_scene.h"
#include "pv/scene_file.h"
#include "pv/uv_atlas.h"

namespace {

namespace fs = std::filesystem;

using pv_test::RunResult;

std::string slurp(const fs::path& p) {
    return pv_test::read_text(p);
}

class Bake : public pv_test::ScratchTest {
  protected:
    void SetUp() override { fs::create_directories(dir / "cfg"); }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    RunResult run(const std::string& command, const std::string& args) {
        return pv_test::run_program(
            PATINOVA_BIN,
            command + " --config-dir " + (dir / "cfg").string() + " " + args + " --no-progress",
            {"", "", {{"TMPDIR", dir.string()}}});
    }
    std::vector<std::string> files(const std::string& sub) const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir / sub, ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Bilinear lookup of texture coordinate (u, v) (v up, rows top first),
// clamped at the borders.
pv::Color4f bilinear(const pv::LayeredImage& img, float u, float v) {
    const int w = img.frame_width, h = img.frame_height;
    const float fx = u * w - 0.5f, fy = (1.0f - v) * h - 0.5f;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const float ax = fx - x0, ay = fy - y0;
    pv::Color4f c{};
    for (int k = 0; k < 4; ++k) {
        const int x = std::clamp(x0 + (k & 1), 0, w - 1), y = std::clamp(y0 + (k >> 1), 0, h - 1);
        const float wt = ((k & 1) ? ax : 1 - ax) * ((k >> 1) ? ay : 1 - ay);
        c.r += wt * img.at(x, y, 0);
        c.g += wt * img.at(x, y, 1);
        c.b += wt * img.at(x, y, 2);
    }
    return c;
}

// How a closed loop went: the mean and the 99th percentile of the largest
// channel difference per pixel over the pixels that see the facade.
struct LoopFigures {
    double mean = 0, p99 = 0;
    int pixels = 0;
};

// Renders the baked colours as plain textures (the atlas of bake.json,
// rebuilt) from the camera of the direct render at each pixel centre and
// compares them with it. flip_v and shift look the textures up wrongly, to
// show the check finds such faults.
// scene: the scene baked and rendered (the objects in the bake's order).
LoopFigures closed_loop(const fs::path& bake_dir, pv::SceneDescription scene,
                        const pv::LayeredImage& direct, bool flip_v, float shift) {
    const nlohmann::json manifest = nlohmann::json::parse(slurp(bake_dir / "bake.json"));
    std::vector<pv::LayeredImage> textures(scene.objects.size());
    for (std::size_t g = 0; g < scene.objects.size(); ++g) {
        const nlohmann::json& e = manifest["objects"][g];
        EXPECT_EQ(e["name"], scene.objects[g].name);
        const int size = e["size"];
        pv::AtlasReport report;
        std::string error;
        std::vector<float> atlas;
        EXPECT_TRUE(pv::make_uv_atlas(&scene.objects[g].mesh, scene.objects[g].transform, size,
                                      e["atlas"]["gutter"], &atlas, &report, &error))
            << error;
        scene.objects[g].mesh.uvs = atlas;
        EXPECT_TRUE(pv::read_layered_image(
            (bake_dir / e["files"]["color"].get<std::string>()).string(), &textures[g], &error))
            << error;
    }
    pv::RayScene rays;
    std::string error;
    EXPECT_TRUE(rays.build(scene, &error)) << error;
    pv::Camera camera;
    const char* why = nullptr;
    EXPECT_TRUE(pv::Camera::create(scene.camera, direct.frame_width, direct.frame_height, &camera,
                                   &why));
    std::vector<double> diffs;
    for (int y = 0; y < direct.frame_height; ++y) {
        for (int x = 0; x < direct.frame_width; ++x) {
            pv::Hit hit;
            if (!rays.intersect(camera.position(), camera.ray_direction(x + 0.5f, y + 0.5f), 0.0f,
                                3e38f, nullptr, &hit))
                continue;
            const pv::TriangleMesh& m = rays.object(hit.geom).mesh;
            const std::uint32_t* i = &m.indices[3 * std::size_t(hit.prim)];
            const float w0 = 1 - hit.b1 - hit.b2;
            float u = w0 * m.uvs[2 * i[0]] + hit.b1 * m.uvs[2 * i[1]] + hit.b2 * m.uvs[2 * i[2]];
            float v = w0 * m.uvs[2 * i[0] + 1] + hit.b1 * m.uvs[2 * i[1] + 1] +
                      hit.b2 * m.uvs[2 * i[2] + 1];
            const pv::LayeredImage& t = textures[hit.geom];
            if (flip_v) v = 1.0f - v;
            u += shift / float(t.frame_width);
            v += shift / float(t.frame_height);
            const pv::Color4f c = bilinear(t, u, v);
            const double d = std::max({std::fabs(c.r - direct.at(x, y, 0)),
                                       std::fabs(c.g - direct.at(x, y, 1)),
                                       std::fabs(c.b - direct.at(x, y, 2))});
            diffs.push_back(d);
        }
    }
    LoopFigures f;
    f.pixels = int(diffs.size());
    if (diffs.empty()) return f;
    for (double d : diffs) f.mean += d;
    f.mean /= double(diffs.size());
    std::sort(diffs.begin(), diffs.end());
    f.p99 = diffs[diffs.size() * 99 / 100];
    return f;
}

TEST_F(Bake, BakedColoursSeenFromTheCameraGiveTheDirectRenderBackOnBothPaths) {
    // The last case maps an image through the objects' own coordinates: the
    // atlas the bake makes must not change what the map sees.
    const std::string bitmap = std::string(" --submap \"CleanMap=Bitmap(Filename=") +
                               PATINOVA_SOURCE_DIR +
                               "/examples/textures/plaster.png, UTiling=2, VTiling=2)\"";
    // The image's detail is finer than the texels: a larger filter error
    // (0.015 here; 0.05 when the bake shades with the atlas's coordinates).
    const struct {
        std::string renderer, name, args;
        double mean;
    } cases[] = {{"mentalray", "mentalray", "", 0.01}, {"vray", "vray", "", 0.01},
                 {"mentalray", "bitmap", bitmap, 0.03}};
    for (const auto& c : cases) {
        const std::string& renderer = c.name;
        SCOPED_TRACE(renderer);
        const std::string out = "baked-" + renderer;
        // One eye sample at each pixel's centre: the point the loop looks up.
        RunResult r = run("render", "--renderer " + c.renderer + c.args +
                                        " --shading flat --width 240 --height 180 --samples 1 -o " +
                                        path("direct-" + renderer + ".exr"));
        ASSERT_EQ(r.code, 0) << r.err;
        r = run("bake",
                "--renderer " + c.renderer + c.args + " --size 256 --format exr -o " + path(out));
        ASSERT_EQ(r.code, 0) << r.err;
        pv::LayeredImage direct;
        std::string error;
        ASSERT_TRUE(pv::read_layered_image(path("direct-" + renderer + ".exr"), &direct, &error));
        const LoopFigures right = closed_loop(dir / out, pv::make_facade_scene(), direct, false, 0.0f);
        std::printf("%s: %d pixels, mean %.4f, 99th percentile %.4f\n", renderer.c_str(),
                    right.pixels, right.mean, right.p99);
        EXPECT_GT(right.pixels, 240 * 180 / 2);
        // Sampling noise of the two renders and the filter's error only.
        EXPECT_LT(right.mean, c.mean);
        EXPECT_LT(right.p99, 0.12);
        // A texture-space fault shows: V flipped, half a texel (of the
        // texture) off, or looked up a few texels away.
        const LoopFigures flipped = closed_loop(dir / out, pv::make_facade_scene(), direct, true, 0.0f);
        EXPECT_GT(flipped.mean, 3 * right.mean) << flipped.mean;
        const LoopFigures shifted = closed_loop(dir / out, pv::make_facade_scene(), direct, false, 4.0f);
        EXPECT_GT(shifted.p99, right.p99 * 1.5) << shifted.p99;
    }
}

// Where the charts of an atlas meet: every edge two triangles share on the
// surface but not in texture space, at one point per texel of its length.
// Across: the colours half a texel inside either chart, one texel apart on
// the surface with the seam between them. Within: each of those against the
// colour a texel further inside its own chart. Seams between charts that
// meet at up to 40 degrees (a curved surface cut into charts) and at creases
// (a box's faces, where the weathering itself may change) are kept apart.
struct SeamFigures {
    std::vector<double> across_smooth, across_crease, within;
    // The same step across edges inside a chart between triangles that meet
    // at up to 40 degrees, measured as across a seam.
    std::vector<double> across_inner;
    std::size_t edges = 0;
};

// The q-th part of the values in order (0.5: the median).
double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(double(v.size()) * q))];
}
double mean(const std::vector<double>& v) {
    double s = 0;
    for (double d : v) s += d;
    return v.empty() ? 0 : s / double(v.size());
}

void add_seams(const pv::TriangleMesh& m, const std::vector<float>& uvs,
               const pv::LayeredImage& tex, SeamFigures* out) {
    struct Side {
        std::uint32_t tri;
        std::uint32_t a, b, c;  // the edge's vertices (a < b by position), the third one
    };
    auto pos_key = [&](std::uint32_t i) {
        const pv::Point3f& p = m.positions[i];
        return std::array<float, 3>{p.x, p.y, p.z};
    };
    std::map<std::pair<std::array<float, 3>, std::array<float, 3>>, std::vector<Side>> edges;
    for (std::uint32_t t = 0; t < m.triangle_count(); ++t) {
        const std::uint32_t* i = &m.indices[3 * std::size_t(t)];
        for (int e = 0; e < 3; ++e) {
            std::uint32_t a = i[e], b = i[(e + 1) % 3];
            if (pos_key(b) < pos_key(a)) std::swap(a, b);
            edges[{pos_key(a), pos_key(b)}].push_back({t, a, b, i[(e + 2) % 3]});
        }
    }
    const float size = float(tex.frame_width);
    auto uv = [&](std::uint32_t i) { return std::array<float, 2>{uvs[2 * i], uvs[2 * i + 1]}; };
    auto normal = [&](const Side& s) {  // as the triangle winds
        const std::uint32_t* i = &m.indices[3 * std::size_t(s.tri)];
        return pv::normalize(
            pv::cross(m.positions[i[1]] - m.positions[i[0]], m.positions[i[2]] - m.positions[i[0]]));
    };
    auto diff = [](const pv::Color4f& x, const pv::Color4f& y) {
        return double(std::max({std::fabs(x.r - y.r), std::fabs(x.g - y.g), std::fabs(x.b - y.b)}));
    };
    for (const auto& [key, sides] : edges) {
        if (sides.size() != 2) continue;
        const Side& s0 = sides[0];
        const Side& s1 = sides[1];
        const bool inner = uv(s0.a) == uv(s1.a) && uv(s0.b) == uv(s1.b);
        // Up to 40 degrees between the triangles' normals on a curved
        // surface, more at a crease or a thin fold.
        const bool smooth = pv::dot(normal(s0), normal(s1)) >= std::cos(0.7f);
        if (inner && !smooth) continue;
        if (!inner) ++out->edges;
        float length = 0;
        for (const Side* s : {&s0, &s1})
            length = std::max(length, std::hypot(uv(s->b)[0] - uv(s->a)[0],
                                                 uv(s->b)[1] - uv(s->a)[1]) * size);
        const int n = std::max(1, int(std::ceil(length)));
        for (int k = 0; k < n; ++k) {
            const float t = (float(k) + 0.5f) / float(n);
            // Per side: the colours half a texel and one and a half texels
            // inside the chart, across the edge towards the triangle's third
            // corner.
            pv::Color4f near[2], far[2];
            for (int j = 0; j < 2; ++j) {
                const Side& s = sides[std::size_t(j)];
                const auto a = uv(s.a), b = uv(s.b), c = uv(s.c);
                const float u = a[0] + t * (b[0] - a[0]), v = a[1] + t * (b[1] - a[1]);
                float nu = -(b[1] - a[1]), nv = b[0] - a[0];
                if (nu * (c[0] - a[0]) + nv * (c[1] - a[1]) < 0) nu = -nu, nv = -nv;
                const float len = std::hypot(nu, nv) * size;
                nu /= len;
                nv /= len;
                near[j] = bilinear(tex, u + 0.5f * nu, v + 0.5f * nv);
                far[j] = bilinear(tex, u + 1.5f * nu, v + 1.5f * nv);
                if (!inner) out->within.push_back(diff(near[j], far[j]));
            }
            (inner ? out->across_inner : smooth ? out->across_smooth : out->across_crease)
                .push_back(diff(near[0], near[1]));
        }
    }
}

// The objects of a bake with the atlas bake.json describes, rebuilt, and
// their baked colours.
SeamFigures seam_figures(const fs::path& bake_dir, pv::SceneDescription scene) {
    const nlohmann::json manifest = nlohmann::json::parse(slurp(bake_dir / "bake.json"));
    SeamFigures f;
    // bake.json lists the objects in the scene's order; several may share a
    // name (the facade's sills), so each entry is the next object of its name.
    auto next = scene.objects.begin();
    for (const nlohmann::json& e : manifest["objects"]) {
        const auto it = std::find_if(next, scene.objects.end(),
                                     [&](const pv::SceneObject& o) { return o.name == e["name"]; });
        EXPECT_NE(it, scene.objects.end()) << e["name"];
        if (it != scene.objects.end()) next = it + 1;
        if (it == scene.objects.end() || !e["atlas"].is_object()) continue;
        std::vector<float> atlas;
        pv::AtlasReport report;
        std::string error;
        EXPECT_TRUE(pv::make_uv_atlas(&it->mesh, it->transform, e["size"], e["atlas"]["gutter"],
                                      &atlas, &report, &error))
            << error;
        pv::LayeredImage tex;
        EXPECT_TRUE(pv::read_layered_image(
            (bake_dir / e["files"]["color"].get<std::string>()).string(), &tex, &error))
            << error;
        add_seams(it->mesh, atlas, tex, &f);
    }
    return f;
}

// The seam and closed-loop figures below measure the bake against the
// weathering's own smoothness; they use a look whose dirt changes slowly
// across edges (upward probes, dirt below ledges), not the built-in look,
// whose dark concave corners would make every crease differ.
const std::string kSmoothLook = " --preset \"Below Bench (Strong)\" --map \"Dirt=0.3 0.26 0.22\"";

TEST_F(Bake, AtlasSeamsAgreeLikeNeighboursInAChartAtTheMedian) {
    const fs::path duck = "/usr/share/assimp/models/Collada/duck.dae";
    std::ofstream(path("duck.json"))
        << R"({"objects": [{"name": "duck", "mesh": ")" << duck.string() << "\"}]}";
    struct Case {
        const char* name;
        std::string scene;  // "" for the built-in facade
    } cases[] = {{"facade", ""}, {"duck", path("duck.json")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.scene.empty() && !fs::exists(duck)) {
            std::printf("assimp-testmodels is not installed: no duck\n");
            continue;
        }
        pv::SceneDescription scene = pv::make_facade_scene();
        std::string error;
        if (!c.scene.empty()) {
            ASSERT_TRUE(pv::load_scene_file(c.scene, &scene, &error)) << error;
        }
        SeamFigures padded, bare;
        for (const char* padding : {"", " --padding 0"}) {
            const std::string out = std::string(c.name) + (*padding ? "-bare" : "-padded");
            const RunResult r = run("bake", c.scene + " --size 256 --format exr" + padding +
                                                kSmoothLook + " -o " + path(out));
            ASSERT_EQ(r.code, 0) << r.err;
            (*padding ? bare : padded) = seam_figures(dir / out, scene);
        }
        auto line = [](const char* what, const std::vector<double>& v) {
            std::printf("  %s: %zu points, mean %.4f, median %.4f, 90th percentile %.4f, 99th "
                        "percentile %.4f\n",
                        what, v.size(), mean(v), quantile(v, 0.5), quantile(v, 0.9),
                        quantile(v, 0.99));
        };
        for (const auto* f : {&padded, &bare}) {
            std::printf("%s, %s: %zu seam edges\n", c.name,
                        f == &padded ? "padded" : "no padding", f->edges);
            line("across smooth seams", f->across_smooth);
            line("across creases", f->across_crease);
            line("within charts", f->within);
            line("across smooth edges inside charts", f->across_inner);
        }
        EXPECT_GT(padded.edges, 0u);
        // Along most of the seams the two charts agree as closely as
        // neighbours inside a chart do; without padding, lookups at the
        // charts' borders reach the empty texels around them and they do not.
        auto across = [](const SeamFigures& f) {
            std::vector<double> all = f.across_smooth;
            all.insert(all.end(), f.across_crease.begin(), f.across_crease.end());
            return quantile(all, 0.5);
        };
        EXPECT_LE(across(padded), quantile(padded.within, 0.5) + 0.005);
        // Across the edges inside a chart the texels of the two triangles
        // join as neighbours do (a texel mapped to the wrong triangle would
        // step there).
        EXPECT_LE(quantile(padded.across_inner, 0.5), quantile(padded.within, 0.5) + 0.005);
        EXPECT_GT(across(bare), across(padded) + 0.01);
    }
}

// The closed loop on a third-party model (Debian's assimp-testmodels: the
// Collada duck, whose own coordinates overlap, so it is baked into an atlas)
// seen through the camera that frames it, at two texel sizes.
TEST_F(Bake, ThirdPartyModelBakedAtTwoTexelSizesGivesTheDirectRenderBack) {
    const fs::path duck = "/usr/share/assimp/models/Collada/duck.dae";
    if (!fs::exists(duck))
        GTEST_SKIP() << "assimp-testmodels is not installed (scripts/install-deps installs it)";
    std::ofstream(path("duck.json"))
        << R"({"objects": [{"name": "duck", "mesh": ")" << duck.string() << "\"}]}";
    RunResult r = run("render", path("duck.json") +
                                    " --shading flat --width 240 --height 180 --samples 1" +
                                    kSmoothLook + " -o " + path("direct.exr"));
    ASSERT_EQ(r.code, 0) << r.err;
    pv::LayeredImage direct;
    std::string error;
    ASSERT_TRUE(pv::read_layered_image(path("direct.exr"), &direct, &error)) << error;
    pv::SceneDescription scene;
    ASSERT_TRUE(pv::load_scene_file(path("duck.json"), &scene, &error)) << error;
    pv::set_image_size(&scene, 240, 180);
    double coarse_mean = 0;
    for (const int size : {128, 512}) {
        SCOPED_TRACE(size);
        const std::string out = "duck-" + std::to_string(size);
        r = run("bake", path("duck.json") + " --size " + std::to_string(size) + " --format exr" +
                            kSmoothLook + " -o " + path(out));
        ASSERT_EQ(r.code, 0) << r.err;
        const nlohmann::json m = nlohmann::json::parse(slurp(dir / out / "bake.json"));
        const LoopFigures right = closed_loop(dir / out, scene, direct, false, 0.0f);
        const LoopFigures flipped = closed_loop(dir / out, scene, direct, true, 0.0f);
        std::printf("duck at %d (%.3g texels per scene unit): %d pixels, mean %.4f, 99th "
                    "percentile %.4f; V flipped: mean %.4f\n",
                    size, m["objects"][0]["atlas"]["texels_per_unit"].get<double>(), right.pixels,
                    right.mean, right.p99, flipped.mean);
        EXPECT_GT(right.pixels, 240 * 180 / 8);
        EXPECT_LT(right.mean, 0.01);
        EXPECT_LT(right.p99, 0.12);
        EXPECT_GT(flipped.mean, 3 * right.mean);
        const LoopFigures shifted = closed_loop(dir / out, scene, direct, false, 4.0f);
        EXPECT_GT(shifted.p99, right.p99 * 1.5) << shifted.p99;
        // Smaller texels, a smaller filter error.
        if (coarse_mean > 0) {
            EXPECT_LT(right.mean, coarse_mean);
        }
        coarse_mean = right.mean;
    }
}

TEST_F(Bake, SameBytesForOneAndManyThreads) {
    for (const std::string renderer : {"mentalray", "vray"}) {
        SCOPED_TRACE(renderer);
        const std::string args = "--renderer " + renderer +
                                 " --objects balcony,sill --size 64 --layers color,ao,io,sill,mask";
        ASSERT_EQ(run("bake", args + " --threads 1 -o " + path("one")).code, 0);
        const RunResult r = run("bake", args + " --threads 5 -o " + path("five"));
        ASSERT_EQ(r.code, 0) << r.err;
        const std::vector<std::string> names = files("one");
        ASSERT_EQ(names, files("five"));
        // balcony and 12 sills, 5 layers each, and bake.json.
        EXPECT_EQ(names.size(), 13u * 5u + 1u);
        for (const std::string& n : names) {
            if (n == "bake.json") continue;
            EXPECT_EQ(slurp(dir / "one" / n), slurp(dir / "five" / n)) << n;
        }
        fs::remove_all(dir / "one");
        fs::remove_all(dir / "five");
    }
}

TEST_F(Bake, BadInputIsRefusedAndNothingIsWritten) {
    std::ofstream(path("points.obj")) << "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    std::ofstream(path("points.json")) << R"({"objects": [{"mesh": "points.obj"}]})";
    std::ofstream(path("nan.obj")) << "v 0 0 0\nv 100 0 0\nv 0 0 100\nvt nan nan\nvt 1 0\n"
                                      "vt 0 1\nf 1/1 2/2 3/3\n";
    std::ofstream(path("nan.json")) << R"({"objects": [{"name": "tile", "mesh": "nan.obj"}]})";
    std::ofstream(path("file")) << "x";
    fs::create_directories(dir / "taken" / "wall_color.png");  // a folder where a file goes
    struct Case {
        const char* what;
        std::string args;
        int code;
        const char* says;
        const char* folder;  // must hold exactly what it held before
    } cases[] = {
        {"unknown object", "--objects wall,nosuch -o " + path("o1"), 1, "no object 'nosuch'", "o1"},
        {"size too small", "--size 8 -o " + path("o2"), 2, "--size", "o2"},
        {"size too large", "--size 9000 -o " + path("o3"), 2, "--size", "o3"},
        {"size and texel", "--size 64 --texel 1cm -o " + path("o4"), 2, "excludes", "o4"},
        {"bad texel", "--texel -1cm -o " + path("o5"), 2, "--texel", "o5"},
        {"unknown layer", "--layers color,dirt -o " + path("o6"), 2, "'dirt'", "o6"},
        {"no such uv set", "--uv 2 -o " + path("o7"), 2, "--uv", "o7"},
        {"no triangles", path("points.json") + " -o " + path("o8"), 1, "triangles", "o8"},
        {"nan uvs", path("nan.json") + " -o " + path("o9"), 1, "not numbers", "o9"},
        {"folder is a file", "-o " + path("file") + "/sub", 1, "cannot make the output folder",
         nullptr},
        {"unwritable file", "--objects balcony,wall --size 32 -o " + path("taken"), 1,
         "wall_color.png", "taken"},
        {"no folder", "--size 32", 2, "--output", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> before = c.folder ? files(c.folder) : std::vector<std::string>{};
        const bool existed = c.folder != nullptr && fs::exists(dir / c.folder);
        const RunResult r = run("bake", c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (c.folder != nullptr) {
            EXPECT_EQ(files(c.folder), before);
            // A folder the bake made is gone again.
            EXPECT_EQ(fs::exists(dir / c.folder), existed);
        }
    }
    // The unknown name is answered with the names there are.
    const RunResult r = run("bake", "--objects nosuch -o " + path("o1"));
    EXPECT_NE(r.err.find("'wall'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("'balcony'"), std::string::npos) << r.err;
}

// The GLB holds the baked objects with the baked textures attached, passes
// the Khronos validator and loads back as a mesh file.
TEST_F(Bake, GltfHoldsTheBakedObjectsWithTheirTextures) {
    const RunResult r = run("bake", "--objects balcony,stair --size 64 --layers color -o " +
                                        path("out") + " --gltf " + path("out/facade.glb"));
    ASSERT_EQ(r.code, 0) << r.err;
    tinygltf::Model model;
    tinygltf::TinyGLTF loader;
    std::string err, warn;
    ASSERT_TRUE(loader.LoadBinaryFromFile(&model, &err, &warn, path("out/facade.glb"))) << err;
    // The balcony and the three stairs, each with its own material.
    ASSERT_EQ(model.meshes.size(), 4u);
    ASSERT_EQ(model.materials.size(), 4u);
    const nlohmann::json manifest = nlohmann::json::parse(slurp(dir / "out" / "bake.json"));
    for (std::size_t k = 0; k < model.meshes.size(); ++k) {
        const tinygltf::Material& mat = model.materials[std::size_t(model.meshes[k].primitives[0].material)];
        const int base = mat.pbrMetallicRoughness.baseColorTexture.index;
        const int occ = mat.occlusionTexture.index;
        ASSERT_GE(base, 0);
        ASSERT_GE(occ, 0);
        EXPECT_NE(model.textures[std::size_t(base)].source, model.textures[std::size_t(occ)].source);
        // The base colour is the baked colour file, byte for byte.
        const tinygltf::Image& img = model.images[std::size_t(model.textures[std::size_t(base)].source)];
        const tinygltf::BufferView& view = model.bufferViews[std::size_t(img.bufferView)];
        const std::vector<unsigned char>& bin = model.buffers[std::size_t(view.buffer)].data;
        const std::string embedded(bin.begin() + long(view.byteOffset),
                                   bin.begin() + long(view.byteOffset + view.byteLength));
        const std::string file = manifest["objects"][k]["files"]["color"];
        EXPECT_EQ(embedded, slurp(dir / "out" / file)) << file;
        const auto& attrs = model.meshes[k].primitives[0].attributes;
        ASSERT_TRUE(attrs.count("TEXCOORD_0"));
        EXPECT_EQ(model.accessors[std::size_t(attrs.at("TEXCOORD_0"))].count,
                  model.accessors[std::size_t(attrs.at("POSITION"))].count);
    }
    // What another program reads: the same triangles, in metres, y up.
    pv::MeshImport imp;
    pv::MeshImportOptions opt;
    opt.split = true;
    std::string error;
    ASSERT_TRUE(pv::import_mesh_file(path("out/facade.glb"), opt, &imp, &error)) << error;
    std::size_t triangles = 0;
    for (const pv::MeshPart& part : imp.parts) triangles += part.mesh.triangle_count();
    EXPECT_EQ(triangles, 4u * 12u);  // four boxes

    const std::string tools = std::getenv("PATINOVA_TOOLS_DIR") ? std::getenv("PATINOVA_TOOLS_DIR")
                                                                : PATINOVA_SOURCE_DIR "/.tools";
    if (!fs::exists(tools + "/gltf-validator/node_modules/gltf-validator/package.json"))
        GTEST_SKIP() << "the glTF validator is not installed (scripts/gltf-validate --install)";
    const RunResult v = pv_test::run_command(
        {std::string(PATINOVA_SOURCE_DIR) + "/scripts/gltf-validate", path("out/facade.glb")});
    EXPECT_EQ(v.code, 0) << v.out << v.err;
    EXPECT_NE((v.out + v.err).find("0 errors"), std::string::npos);
}

TEST_F(Bake, GltfNamesThatCannotBeWrittenAreRefusedFirst) {
    RunResult r = run("bake", "--size 32 -o " + path("g1") + " --gltf " + path("g1/x.gltf"));
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(".glb"), std::string::npos) << r.err;
    r = run("bake", "--size 32 -o " + path("g2") + " --gltf " + path("nowhere/x.glb"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("nowhere"), std::string::npos) << r.err;
    EXPECT_TRUE(files("g2").empty());
}

// Third-party models (Debian's assimp-testmodels) whose coordinates cannot
// be baked into: none (OBJ), overlapping (Collada), outside the unit square
// (OBJ); each gets an atlas, and its texels on the surface match the atlas's
// fill.
TEST_F(Bake, ThirdPartyModelsGetAnAtlasAndAreBaked) {
    const fs::path models = "/usr/share/assimp/models";
    if (!fs::exists(models / "Collada/duck.dae"))
        GTEST_SKIP() << "assimp-testmodels is not installed (scripts/install-deps installs it)";
    struct Case {
        const char* mesh;
        const char* reason;
    } cases[] = {{"OBJ/box.obj", "no texture coordinates"},
                 {"Collada/duck.dae", "overlap"},
                 {"OBJ/spider.obj", "leave the unit square"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mesh);
        std::ofstream(path("model.json"))
            << R"({"objects": [{"name": "model", "mesh": ")" << (models / c.mesh).string()
            << "\"}]}";
        fs::remove_all(dir / "model");
        const RunResult r = run("bake", path("model.json") + " --size 128 --layers color,mask -o " +
                                            path("model") + " --gltf " + path("model/model.glb"));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        const nlohmann::json m = nlohmann::json::parse(slurp(dir / "model" / "bake.json"));
        const nlohmann::json& atlas = m["objects"][0]["atlas"];
        ASSERT_TRUE(atlas.is_object());
        pv::LayeredImage mask;
        std::string error;
        ASSERT_TRUE(pv::read_layered_image(path("model/model_mask.png"), &mask, &error)) << error;
        double covered = 0;
        for (float v : mask.pixels) covered += v;
        covered /= double(mask.pixels.size());
        // Texels on the charts: the fill, give or take the charts' edges.
        EXPECT_NEAR(covered, atlas["fill"].get<double>(), 0.3 * atlas["fill"].get<double>());
    }
}

// A glTF quad whose TEXCOORD_0 tiles (0 to 4) and whose TEXCOORD_1 covers
// the left half of the unit square: --uv 1 bakes into the second set.
TEST_F(Bake, SecondCoordinateSetIsBakedInto) {
    tinygltf::Model m;
    m.asset.version = "2.0";
    const float pos[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const float uv0[] = {0, 0, 4, 0, 4, 4, 0, 4};
    const float uv1[] = {0, 1, 0.5f, 1, 0.5f, 0, 0, 0};  // glTF's v runs down
    const std::uint32_t idx[] = {0, 1, 2, 0, 2, 3};
    tinygltf::Buffer buffer;
    auto add = [&](const void* data, std::size_t size, int type, int component, std::size_t count) {
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = buffer.data.size();
        view.byteLength = size;
        const auto* b = static_cast<const unsigned char*>(data);
        buffer.data.insert(buffer.data.end(), b, b + size);
        m.bufferViews.push_back(view);
        tinygltf::Accessor a;
        a.bufferView = int(m.bufferViews.size()) - 1;
        a.componentType = component;
        a.count = count;
        a.type = type;
        m.accessors.push_back(a);
        return int(m.accessors.size()) - 1;
    };
    tinygltf::Primitive prim;
    prim.attributes["POSITION"] = add(pos, sizeof pos, TINYGLTF_TYPE_VEC3, TINYGLTF_COMPONENT_TYPE_FLOAT, 4);
    m.accessors.back().minValues = {0, 0, 0};
    m.accessors.back().maxValues = {1, 1, 0};
    prim.attributes["TEXCOORD_0"] = add(uv0, sizeof uv0, TINYGLTF_TYPE_VEC2, TINYGLTF_COMPONENT_TYPE_FLOAT, 4);
    prim.attributes["TEXCOORD_1"] = add(uv1, sizeof uv1, TINYGLTF_TYPE_VEC2, TINYGLTF_COMPONENT_TYPE_FLOAT, 4);
    prim.indices = add(idx, sizeof idx, TINYGLTF_TYPE_SCALAR, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, 6);
    prim.mode = TINYGLTF_MODE_TRIANGLES;
    m.buffers.push_back(buffer);
    tinygltf::Mesh mesh;
    mesh.primitives.push_back(prim);
    m.meshes.push_back(mesh);
    tinygltf::Node node;
    node.mesh = 0;
    m.nodes.push_back(node);
    tinygltf::Scene scene;
    scene.nodes.push_back(0);
    m.scenes.push_back(scene);
    tinygltf::TinyGLTF writer;
    ASSERT_TRUE(writer.WriteGltfSceneToFile(&m, path("quad.glb"), true, true, false, true));
    std::ofstream(path("quad.json")) << R"({"objects": [{"name": "quad", "mesh": "quad.glb"}]})";

    RunResult r = run("bake", path("quad.json") + " --size 32 --layers mask -o " + path("set0"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("leave the unit square"), std::string::npos) << r.err;
    r = run("bake", path("quad.json") + " --uv 1 --size 32 --layers mask -o " + path("set1"));
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(slurp(dir / "set1" / "bake.json"));
    EXPECT_EQ(j["objects"][0]["uv"], "1");
    pv::LayeredImage mask;
    std::string error;
    ASSERT_TRUE(pv::read_layered_image(path("set1/quad_mask.png"), &mask, &error)) << error;
    // Covered: the left half (16 columns), every row; the right half empty
    // beyond the padding (2 texels).
    for (int y = 0; y < 32; ++y) {
        EXPECT_EQ(mask.at(5, y, 0), 1.0f) << y;
        EXPECT_EQ(mask.at(15, y, 0), 1.0f) << y;
        EXPECT_EQ(mask.at(20, y, 0), 0.0f) << y;
        EXPECT_EQ(mask.at(31, y, 0), 0.0f) << y;
    }
}

TEST_F(Bake, HelpDescribesTheCommand) {
    const RunResult r = pv_test::run_command({PATINOVA_BIN, "help", "bake"});
    ASSERT_EQ(r.code, 0);
    const std::string& help = r.out;
    for (const char* word : {"--objects", "--size", "--texel", "--uv", "--layers", "--format",
                             "--padding", "--renderer", "5 points"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

}  // namespace

// A scene with two maps by name: each object is baked with its own map, on
// both renderer paths (a red map on the bench, the tower's "blue").
TEST_F(Bake, EachObjectIsBakedWithItsOwnMap) {
    const std::pair<const char*, const char*> looks[] = {{"red", "0.8 0.2 0.2"},
                                                         {"blue", "0.2 0.2 0.8"}};
    nlohmann::ordered_json scene = {
        {"objects",
         {{{"mesh", std::string(PATINOVA_SOURCE_DIR) + "/examples/bench.obj"}},
          {{"mesh", std::string(PATINOVA_SOURCE_DIR) + "/examples/tower.glb"}, {"map", "blue"}}}},
        {"maps", nlohmann::ordered_json::object()}};
    for (const auto& [name, colour] : looks) {
        // Clean and Dirt alike: the map's colour wherever it is weathered.
        const RunResult r = run("render", std::string("--width 8 --height 6 -o ") + path("m.png") +
                                              " --map 'Clean=" + colour + "' --map 'Dirt=" +
                                              colour + "' --save-scene " + path("m.json"));
        ASSERT_EQ(r.code, 0) << r.err;
        scene["maps"][name] = nlohmann::ordered_json::parse(slurp(dir / "m.json"))["maps"][0];
    }
    std::ofstream(dir / "two_maps.json") << scene.dump();
    for (const char* renderer : {"mentalray", "vray"}) {
        SCOPED_TRACE(renderer);
        const std::string out = std::string("baked-") + renderer;
        const RunResult r = run("bake", path("two_maps.json") + " --renderer " + renderer +
                                            " --size 16 --format exr -o " + path(out));
        ASSERT_EQ(r.code, 0) << r.err;
        for (const auto& [object, red] : {std::pair{"bench", true}, std::pair{"tower", false}}) {
            pv::LayeredImage image;
            std::string error;
            ASSERT_TRUE(pv::read_layered_image(path(out + "/" + object + "_color.exr"), &image,
                                               &error))
                << error;
            const int rc = image.channel("R"), bc = image.channel("B");
            ASSERT_GE(rc, 0);
            ASSERT_GE(bc, 0);
            double r_sum = 0, b_sum = 0;
            for (int y = image.window.y0; y < image.window.y1; ++y)
                for (int x = image.window.x0; x < image.window.x1; ++x) {
                    r_sum += image.at(x, y, rc);
                    b_sum += image.at(x, y, bc);
                }
            EXPECT_EQ(red, r_sum > 2 * b_sum) << object << ": red " << r_sum << ", blue " << b_sum;
            EXPECT_EQ(!red, b_sum > 2 * r_sum) << object << ": red " << r_sum << ", blue " << b_sum;
        }
    }
}
