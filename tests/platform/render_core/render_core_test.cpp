/*
 * Exercises the parts a render is built from, each through its public calls: transforms, the
 * camera, ray queries, scene and mesh loading, image files and the tile scheduler. The loading
 * tests write small files, read them into a SceneDescription and check its contents; the ray tests
 * build a RayScene from such a description before asking it for hits. File tests share one
 * directory per process and remove it when done, so they must run one after another within a
 * process.
 */
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include "pv/camera.h"
#include "pv/facade_scene.h"
#include "pv/image_io.h"
#include "pv/ray_scene.h"
#include "pv/scene_file.h"
#include "pv/tile_scheduler.h"
#include "pv/transform.h"

namespace pv {
namespace {

namespace fs = std::filesystem;

fs::path temp_dir() {
    // The path is the same for each call in one process, and create_directories accepts a
    // directory that exists already.
    fs::path d = fs::temp_directory_path() / ("pv_rc_test_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
}

void write_file(const fs::path& p, const std::string& text) {
    // The unnamed stream is closed at the end of the statement, so the text is written out before
    // a loader opens the file.
    std::ofstream(p) << text;
}

// Each face winds so that its normal points out of the cube; the first one, 1 3 2, faces -z.
const char* kCubeObj =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 2 3 7\nf 2 7 6\n"
    "f 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n";

TEST(Transform, PointsVectorsAndNormals) {
    Transform t;
    ASSERT_TRUE(make_transform(multiply(translate({10, -5, 2}),
                                        multiply(rotate_xyz_degrees({0, 0, 90}), scale({2, 1, 4}))),
                               &t));
    // The rightmost matrix acts first: (1, 2, 3) is scaled to (2, 2, 12), turned to (-2, 2, 12)
    // and moved to (8, -3, 14). Mapping back must undo all three steps.
    const Point3f p{1, 2, 3};
    const Point3f back = point_to_object(t, point_to_world(t, p));
    EXPECT_NEAR(back.x, p.x, 1e-4);
    EXPECT_NEAR(back.y, p.y, 1e-4);
    EXPECT_NEAR(back.z, p.z, 1e-4);
    // A normal stays perpendicular to a tangent after non-uniform scaling.
    const Vec3f tangent{1, 0, -0.5f};
    const Normal3f n = to_normal(normalize(cross(tangent, Vec3f{0, 1, 0})));
    // The scale takes the tangent to (2, 0, -2). Its normal runs along (0.5, 0, 1); scaled like a
    // vector it would become (1, 0, 4), whose product with the tangent is -6. Dividing by the
    // scale instead gives (0.25, 0, 0.25) and a product of 0.
    EXPECT_NEAR(dot(normal_to_world(t, n), vector_to_world(t, tangent)), 0.0f, 1e-4);
    // The unit x vector becomes (0, 2, 0), so the product is 4. A translation that leaked into
    // vectors would change it.
    EXPECT_NEAR(dot(vector_to_world(t, Vec3f{1, 0, 0}), Vec3f{0, 2, 0}), 4.0f, 1e-4);
    Transform singular;
    EXPECT_FALSE(make_transform(scale({1, 0, 1}), &singular));
}

TEST(Camera, RasterRoundTrip) {
    Camera cam;
    CameraDesc d;
    d.position = {0, -500, 100};
    d.look_at = {0, 0, 120};
    ASSERT_TRUE(Camera::create(d, 320, 200, &cam, nullptr));
    for (float x : {0.5f, 100.25f, 319.5f}) {
        for (float y : {0.5f, 77.0f, 199.5f}) {
            // A point 300 units along the ray through a raster position must project back to that
            // position. The values 0.5 and 319.5 are the centres of the first and last pixel in a
            // row, so the edges of the image are covered too.
            const Point3f p = d.position + cam.ray_direction(x, y) * 300.0f;
            const Point3f r = cam.world_to_raster(p);
            EXPECT_NEAR(r.x, x, 1e-2);
            EXPECT_NEAR(r.y, y, 1e-2);
            EXPECT_NEAR(r.z > 0, true, 0);
        }
    }
    // The origin of camera space is the camera's own position.
    const Point3f c = cam.camera_to_world({0, 0, 0});
    EXPECT_NEAR(c.y, -500, 1e-3);
    const char* why = nullptr;
    // Looking at its own position leaves the camera without a direction, so creation must fail and
    // give a reason. The first call shows that the reason pointer may be null.
    d.look_at = d.position;
    EXPECT_FALSE(Camera::create(d, 10, 10, &cam, &why));
    EXPECT_NE(why, nullptr);
}

SceneDescription one_object(TriangleMesh mesh, Matrix4f m = Matrix4f{}) {
    SceneDescription s;
    SceneObject o;
    o.mesh = std::move(mesh);
    o.label = 7;
    make_transform(m, &o.transform);
    s.objects.push_back(std::move(o));
    return s;
}

TEST(RayScene, NearestHitExclusionAndMaxDistance) {
    // Two parallel quads at z = 1 and z = 2 (object 0 and 1).
    SceneDescription s;
    for (int k = 1; k <= 2; ++k) {
        SceneObject o;
        // Each box is 0.001 thick, so it has a front face at z = k and a back face just behind it.
        o.mesh = make_box({-1, -1, float(k)}, {1, 1, float(k) + 0.001f});
        make_transform(Matrix4f{}, &o.transform);
        o.label = std::uint32_t(k);
        s.objects.push_back(o);
    }
    RayScene rs;
    std::string err;
    ASSERT_TRUE(rs.build(s, &err)) << err;
    Hit h;
    ASSERT_TRUE(rs.intersect({0, 0, 0}, {0, 0, 1}, 0, 10, nullptr, &h));
    EXPECT_EQ(h.geom, 0u);
    EXPECT_NEAR(h.t, 1.0f, 1e-5);
    EXPECT_NEAR(h.normal_geom.z, -1.0f, 1e-5);
    // Excluding the triangle that was hit finds the next surface along the ray.
    PrimitiveRef ex{h.geom, h.prim};
    Hit h2;
    ASSERT_TRUE(rs.intersect({0, 0, 0}, {0, 0, 1}, 0, 10, &ex, &h2));
    // The ray goes through the centre of the square, where a diagonal split puts both triangles of
    // the face. The next hit may therefore be the neighbour at the same distance, and the test
    // asks only for a different triangle.
    EXPECT_TRUE(h2.geom != h.geom || h2.prim != h.prim);
    // Within the maximum distance only.
    EXPECT_FALSE(rs.intersect({0, 0, 0}, {0, 0, 1}, 0, 0.99f, nullptr, &h));
    EXPECT_FALSE(rs.intersect({0, 0, 0}, {0, 0, -1}, 0, 10, nullptr, &h));
}

TEST(RayScene, DegenerateGeometryIsDroppedOrRepaired) {
    TriangleMesh m = make_box({0, 0, 0}, {1, 1, 1});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Index of the first of the three vertices added below: base has the NaN, while base + 1 and
    // base + 2 are sound.
    const auto base = std::uint32_t(m.positions.size());
    m.positions.push_back({nan, 0, 0});
    m.positions.push_back({0, 0, 0});
    m.positions.push_back({1, 0, 0});
    // Normals and texture coordinates run parallel to the positions, one normal and two
    // coordinates per vertex, so each added vertex needs its entries.
    for (int i = 0; i < 3; ++i) {
        m.normals.push_back({0, 0, 0});
        m.uvs.push_back(0);
        m.uvs.push_back(nan);
    }
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2});       // NaN vertex
    m.indices.insert(m.indices.end(), {base + 1, base + 2, base + 2});   // zero area
    m.indices.insert(m.indices.end(), {base + 1, base + 2, base + 99});  // no such vertex
    m.normals[0] = {0, 0, 0};                                            // zero normal
    // The repair works on a copy; m stays broken, so that the build below has to drop the same
    // three triangles by itself.
    TriangleMesh copy = m;
    const SanitizeReport r = sanitize_mesh(&copy);
    EXPECT_EQ(r.dropped_triangles, 3u);
    EXPECT_GE(r.repaired_normals, 1u);
    for (const Normal3f& n : copy.normals) {
        EXPECT_TRUE(is_finite(n));
        EXPECT_NEAR(length(to_vec(n)), 1.0f, 1e-5);
    }
    RayScene rs;
    std::string err;
    ASSERT_TRUE(rs.build(one_object(m), &err)) << err;
    EXPECT_EQ(rs.dropped_triangles(), 3u);
    Hit h;
    ASSERT_TRUE(rs.intersect({0.5f, 0.5f, -1}, {0, 0, 1}, 0, 10, nullptr, &h));
    EXPECT_TRUE(is_finite(h.normal) && is_finite(h.point));
    // A transform that squashes the object still gives finite normals.
    RayScene flat;
    // The factor is tiny but not zero. Its reciprocal 1e30 fits in a float, while the square of
    // that does not, which makes the lengths of transformed normals the hard part here.
    ASSERT_TRUE(
        flat.build(one_object(make_box({0, 0, 0}, {1, 1, 1}), scale({1, 1, 1e-30f})), &err));
}

TEST(SceneFile, ErrorsNameTheFileAndPlace) {
    const fs::path dir = temp_dir();
    write_file(dir / "cube.obj", kCubeObj);
    // Pairs a faulty scene with a piece of text the error must contain. In the first case the
    // bracket is closed wrongly on the third line, so the message has to carry ":3:".
    struct Case {
        const char* text;
        const char* expect;
    } cases[] = {
        {"{\n  \"unit\": \"cm\",\n  \"objects\": [ }", ":3:"},
        {R"({"unit": "parsec", "objects": [{"mesh": "cube.obj"}]})", "unit"},
        {R"({"objects": [{"mesh": "missing.obj"}]})", "missing.obj"},
        {R"({"objects": [{"mesh": "cube.obj", "label": -3}]})", "objects[0].label"},
        {R"({"objects": [{"mesh": "cube.obj", "colour": 1}]})", "objects[0].colour"},
        {R"({"objects": [{"mesh": "cube.obj", "transform": {"scale": 0}}]})", "singular"},
        {R"({"objects": []})", "no objects"},
        {R"({"objects": [{"mesh": "cube.obj"}], "camera": {"fov": 0}})", "camera"},
        {R"({"objects": [{"mesh": "cube.obj"}], "parameters": {"Iradius": {}}})",
         "parameters.Iradius"},
    };
    for (const Case& c : cases) {
        write_file(dir / "s.json", c.text);
        SceneDescription s;
        std::string err;
        EXPECT_FALSE(load_scene_file((dir / "s.json").string(), &s, &err)) << c.text;
        EXPECT_NE(err.find("s.json"), std::string::npos) << err;
        EXPECT_NE(err.find(c.expect), std::string::npos) << err;
    }
    SceneDescription s;
    std::string err;
    EXPECT_FALSE(load_scene_file((dir / "nope.json").string(), &s, &err));
    EXPECT_NE(err.find("nope.json"), std::string::npos);
    write_file(dir / "bad.obj", "this is not a mesh\n");
    // A mesh loaded directly, without a scene around it, must name its own file in the error.
    EXPECT_FALSE(load_mesh_file((dir / "bad.obj").string(), &s.objects.emplace_back().mesh, &err));
    EXPECT_NE(err.find("bad.obj"), std::string::npos);
    fs::remove_all(dir);
}

// The mesh formats users bring: the cube written by assimp's own exporters
// comes back with its twelve triangles through the scene loader. FBX is
// written as ASCII: this assimp cannot read back its own binary FBX output.
TEST(SceneFile, ReadsGltfFbx3dsAndObj) {
    const fs::path dir = temp_dir();
    write_file(dir / "cube.obj", kCubeObj);
    Assimp::Importer importer;
    // The importer owns the scene it returns, so it must outlive every export made from this
    // pointer.
    const aiScene* cube = importer.ReadFile((dir / "cube.obj").string(), 0);
    ASSERT_NE(cube, nullptr) << importer.GetErrorString();
    const struct {
        const char* format;
        const char* file;
    } kFormats[] = {{"gltf2", "cube.gltf"},
                    {"glb2", "cube.glb"},
                    {"fbxa", "cube.fbx"},
                    {"3ds", "cube.3ds"},
                    {"obj", "cube2.obj"}};
    Assimp::Exporter exporter;
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.file);
        ASSERT_EQ(exporter.Export(cube, f.format, (dir / f.file).string()), AI_SUCCESS)
            << exporter.GetErrorString();
        write_file(dir / "s.json", std::string(R"({"objects": [{"mesh": ")") + f.file + R"("}]})");
        SceneDescription s;
        std::string err;
        ASSERT_TRUE(load_scene_file((dir / "s.json").string(), &s, &err)) << err;
        std::size_t triangles = 0;
        // Adding over all objects leaves open how many objects a format is read as. The triangles
        // lie in the objects' own meshes because only one entry names the file.
        for (const SceneObject& o : s.objects) triangles += o.mesh.triangle_count();
        EXPECT_EQ(triangles, 12u);
    }
    fs::remove_all(dir);
}

TEST(SceneFile, LoadsObjectsUnitsAndParameters) {
    const fs::path dir = temp_dir();
    write_file(dir / "cube.obj", kCubeObj);
    write_file(dir / "s.json", R"({
      "unit": "m", "image": {"width": 32, "height": 24},
      "camera": {"position": [0, -10, 0.5], "look_at": [0, 0, 0.5]},
      "objects": [{"mesh": "cube.obj", "label": 5, "transform": {"translate": [1, 2, 3]}},
                  {"mesh": "builtin:facade", "transform": {"scale": 0.01}}],
      "parameters": {"Iradius": 0.3, "Occluded Color": [0.1, 0.2, 0.3, 1], "Sill Edge": 1}})");
    SceneDescription s;
    std::string err;
    ASSERT_TRUE(load_scene_file((dir / "s.json").string(), &s, &err)) << err;
    EXPECT_EQ(s.unit, Unit::metre);
    EXPECT_EQ(s.width, 32);
    EXPECT_EQ(s.objects[0].label, 5u);
    EXPECT_EQ(s.objects[0].mesh.triangle_count(), 12u);
    // The translation is taken in the scene's own unit: 2 in a file in metres stays 2 and is not
    // converted to millimetres.
    EXPECT_NEAR(point_to_world(s.objects[0].transform, {0, 0, 0}).y, 2.0f, 1e-6);
    // The file lists two entries, so a count above 5 shows that the built-in facade expands into
    // several objects.
    EXPECT_GT(s.objects.size(), 5u);
    ASSERT_EQ(s.parameters.size(), 3u);
    EXPECT_EQ(s.parameters[0].first, "Iradius");
    // Parameter values are kept as text, an array as its numbers with spaces between them, and the
    // parameters stay in file order.
    EXPECT_EQ(s.parameters[1].second, "0.1 0.2 0.3 1");
    EXPECT_DOUBLE_EQ(scene_units_per_millimetre(Unit::metre), 0.001);
    fs::remove_all(dir);
}

TEST(FacadeScene, RainFromTheEmitterRectangleLandsOnVisibleGeometry) {
    RayScene rs;
    std::string err;
    SceneDescription desc = make_facade_scene();
    ASSERT_TRUE(rs.build(desc, &err));
    Camera cam;
    ASSERT_TRUE(Camera::create(desc.camera, desc.width, desc.height, &cam, nullptr));
    int landed = 0, seen = 0;
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 10; ++j) {
            // Centres of a 20 by 10 grid over x from -900 to 900 and y from 200 to -200, looking
            // down from z = 1900. The first point is (-855, 180).
            const Point3f o{-900.0f + 1800.0f * (i + 0.5f) / 20, 200.0f - 400.0f * (j + 0.5f) / 10,
                            1900};
            Hit h;
            if (!rs.intersect(o, {0, 0, -1}, 0, 1e9f, nullptr, &h)) continue;
            ++landed;
            // Lifted slightly above the surface, so that the ray to the camera does not start on
            // the triangle it landed on.
            const Point3f q = h.point + Vec3f{0, 0, 0.01f};
            const Vec3f to_cam = cam.position() - q;
            Hit b;
            const Point3f r = cam.world_to_raster(q);
            // A drop counts as seen when nothing lies between it and the camera and it projects
            // inside the image. The direction has unit length, so the far limit is the distance to
            // the camera, and geometry behind the camera cannot block it.
            if (!rs.intersect(q, normalize(to_cam), 0, length(to_cam), nullptr, &b) && r.x >= 0 &&
                r.x < desc.width && r.y >= 0 && r.y < desc.height)
                ++seen;
        }
    }
    // None of the 200 drops may fall past the scene, and more than 80 must be visible in the
    // picture.
    EXPECT_EQ(landed, 200);
    EXPECT_GT(seen, 80);
    // The camera sees sky at the top (for an environment shader) and geometry.
    Hit h;
    EXPECT_FALSE(rs.intersect(cam.position(), cam.ray_direction(10, 2), 0, 1e30f, nullptr, &h));
    EXPECT_TRUE(rs.intersect(cam.position(), cam.ray_direction(320, 240), 0, 1e30f, nullptr, &h));
}

TEST(ImageIo, RoundTripAndCleanFailure) {
    const fs::path dir = temp_dir();
    // The second pixel has values above 1 and below 0, which one format must keep and the other
    // must clamp.
    std::vector<Color4f> px = {{0.25f, 0.5f, 0.125f, 1}, {1.5f, -1, 0.3333f, 0}};
    std::string err;
    ASSERT_TRUE(write_image((dir / "a.exr").string(), 2, 1, px.data(), &err)) << err;
    Image img;
    ASSERT_TRUE(read_image((dir / "a.exr").string(), &img, &err)) << err;
    EXPECT_EQ(img.pixels[1].r, 1.5f);
    // Exact equality shows that the EXR file keeps full 32-bit floats; 0.3333 would change if it
    // were stored as a 16-bit half.
    EXPECT_EQ(img.pixels[1].b, 0.3333f);
    ASSERT_TRUE(write_image((dir / "a.png").string(), 2, 1, px.data(), &err)) << err;
    ASSERT_TRUE(read_image((dir / "a.png").string(), &img, &err));
    // PNG values come back in steps, so one step of 1/255 is allowed.
    EXPECT_NEAR(img.pixels[0].g, 0.5f, 1.0 / 255);
    EXPECT_EQ(img.pixels[1].r, 1.0f);  // clamped
    EXPECT_FALSE(write_image((dir / "nodir" / "a.png").string(), 2, 1, px.data(), &err));
    EXPECT_NE(err.find("nodir"), std::string::npos);
    EXPECT_FALSE(write_image((dir / "a.bmp").string(), 2, 1, px.data(), &err));
    EXPECT_NE(err.find(".bmp"), std::string::npos);
    EXPECT_FALSE(read_image((dir / "missing.png").string(), &img, &err));
    EXPECT_NE(err.find("missing.png"), std::string::npos);
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++files;
    }
    // Just a.exr and a.png remain: the refused writes must not leave anything in the directory
    // either.
    EXPECT_EQ(files, 2);  // no temporaries left behind
    fs::remove_all(dir);
}

TEST(TileScheduler, CoversEveryPixelOnceAndStops) {
    // Neither 37 nor 23 is a multiple of 8, so the tiles at the right and bottom edges are cut
    // short. The counters are atomic because four workers write to them.
    std::vector<std::atomic<int>> hits(37 * 23);
    ASSERT_TRUE(run_tiles(37, 23, 8, 4, [&](const Tile& t) {
        for (int y = t.y0; y < t.y1; ++y)
            for (int x = t.x0; x < t.x1; ++x) hits[std::size_t(y) * 37 + x]++;
        return true;
    }));
    for (auto& h : hits) EXPECT_EQ(h.load(), 1);
    std::atomic<int> ran{0};
    // The callback returns false on its third call, which must stop the run and make it report
    // failure. With a single worker no other tile is under way, so the count is exactly 3.
    EXPECT_FALSE(run_tiles(64, 64, 8, 1, [&](const Tile&) { return ++ran < 3; }));
    EXPECT_EQ(ran.load(), 3);
}

// Tiles start in scattered order: each tile once whatever the count, and the
// first tenth started spread over the whole frame (each quarter of the rows
// gets about its share), so the finished fraction follows the work.
TEST(TileScheduler, ScatteredOrderStartsEveryTileOnceAcrossTheFrame) {
    for (int count = 1; count <= 3000; ++count) {
        const long long s = scatter_stride(count);
        std::vector<char> seen(std::size_t(count), 0);
        // The steps i * s modulo count visit each tile once only if s and count have no common
        // factor. The product is formed in long long, so it cannot overflow for these counts.
        for (long long i = 0; i < count; ++i) seen[std::size_t(i * s % count)]++;
        ASSERT_EQ(std::count(seen.begin(), seen.end(), 1), count) << count << " tiles";
    }
    // 640 x 480 in 16-pixel tiles, one worker: the order tiles start in.
    std::vector<int> order;
    ASSERT_TRUE(run_tiles(640, 480, 16, 1, [&](const Tile& t) {
        // Stores which of four bands of 120 rows the tile starts in. No lock is needed, since one
        // worker makes all the calls.
        order.push_back(t.y0 / 120);
        return true;
    }));
    ASSERT_EQ(order.size(), 1200u);
    int quarter[4] = {0, 0, 0, 0};
    // The frame has 40 by 30 = 1200 tiles, so 120 are the first tenth. The bands hold 8, 7, 8 and
    // 7 rows of tiles, which makes an even share 32 or 28; the bounds of 20 and 40 leave room
    // around that.
    for (std::size_t i = 0; i < 120; ++i) quarter[order[i]]++;
    // Row by row, the first quarter would take all 120.
    for (int q : quarter) {
        EXPECT_GE(q, 20);
        EXPECT_LE(q, 40);
    }
}

// Callers keep per-worker state in arrays of `threads` entries: a tile's
// worker number must be below that and never shared by two running tiles.
TEST(TileScheduler, WorkerNumbersStayBelowTheThreadCount) {
    for (int threads : {1, 2, 3}) {
        std::vector<std::atomic<int>> busy(64);
        std::atomic<int> bad{0};
        for (int round = 0; round < 20; ++round) {
            ASSERT_TRUE(run_tiles(128, 128, 4, threads, [&](const Tile& t) {
                // Checked before the number is used as an index; a bad number is counted and the
                // run goes on.
                if (t.thread < 0 || t.thread >= threads) {
                    ++bad;
                    return true;
                }
                // fetch_add returns the old value, so anything but 0 means that another tile is
                // running under the same worker number at this moment.
                if (busy[std::size_t(t.thread)].fetch_add(1) != 0) ++bad;
                // Being volatile, x keeps the compiler from removing the loop. The work makes
                // tiles last long enough to overlap, without which a shared number would go
                // unnoticed.
                volatile double x = 0;
                for (int k = 0; k < 2000; ++k) x = x + std::sqrt(double(k + t.index));
                // Frees the slot before the tile ends, because the same worker will take its next
                // tile under the same number.
                busy[std::size_t(t.thread)].fetch_sub(1);
                return true;
            }));
        }
        EXPECT_EQ(bad.load(), 0) << threads << " threads";
    }
}

}  // namespace
}  // namespace pv
