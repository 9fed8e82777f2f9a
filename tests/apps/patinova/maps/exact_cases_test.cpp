// Small scenes whose occlusion is known exactly, rendered through both
// renderer paths: the V-Ray path (the map's own evaluation) and the
// shader-library path (the map's translation into "Patinova2").
//
// With spread 0 every probe of a pass goes along the cone axis, so the AO of
// a floor point under a slab at height h is exactly 1 - (h - offset) / R
// (falloff 1), on both paths, without sampling noise. Each case states the
// value a user expects and both paths must give it:
//   - radius 0 reaches nothing: the floor is clean;
//   - a back face, with Ignore Bump on, probes along the normal that faces
//     the camera, as it does with Ignore Bump off;
//   - Skip Curved judges a triangle by its vertex normals on both paths;
//   - a probe that marches through ignored surfaces counts each surface
//     once toward the march limit, whatever the surface offset, so 19
//     ignored slabs do not hide the 20th.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "two_renderers.h"

namespace {

using two_renderers::Settings;

constexpr float kHalf = 100.0f;  // half the side of a slab (cm)

// A square at height z; `up` says where its normal and its winding face.
// With a tilt the vertex normals lean by that much along -x on the left
// corners and +x on the right ones: a smoothed surface, yet on the diagonal
// through the centre the interpolated normal is the geometric one.
pv::TriangleMesh square(float z, float half, bool up, float tilt = 0.0f) {
    pv::TriangleMesh m;
    m.positions = {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}};
    const float nz = up ? 1.0f : -1.0f;
    for (const pv::Point3f& p : m.positions) {
        const pv::Vec3f n = pv::normalize(pv::Vec3f{p.x < 0.0f ? -tilt : tilt, 0.0f, 1.0f});
        m.normals.push_back(pv::Normal3f{n.x * nz, n.y * nz, n.z * nz});
    }
    m.indices = up ? std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}
                   : std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2};
    return m;
}

struct Slab {
    float z;
    std::uint32_t label;
};

// A large floor at z = 0 and slabs above its centre, seen from low down so
// that the centre pixel shows the floor under the slabs.
pv::SceneDescription slabs_over_floor(bool floor_faces_up, float floor_tilt,
                                      const std::vector<Slab>& slabs) {
    pv::SceneDescription desc;
    desc.width = 9;
    desc.height = 9;
    desc.camera.position = {0.0f, -300.0f, 1.0f};
    desc.camera.look_at = {0.0f, 0.0f, 0.0f};
    desc.camera.fov_degrees = 5.0f;
    pv::SceneObject floor;
    floor.name = "floor";
    floor.mesh = square(0.0f, 1000.0f, floor_faces_up, floor_tilt);
    floor.label = 1;
    desc.objects.push_back(floor);
    for (std::size_t i = 0; i < slabs.size(); ++i) {
        pv::SceneObject o;
        o.name = "slab " + std::to_string(i);
        o.mesh = square(slabs[i].z, kHalf, false);
        o.label = slabs[i].label;
        desc.objects.push_back(o);
    }
    return desc;
}

struct Case {
    const char* name;
    bool floor_faces_up;
    float floor_tilt;  // 0: a flat floor; else smoothed (see square())
    std::vector<Slab> slabs;
    Settings settings;
    double expected;  // AO at the centre pixel
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Radius 100 cm, linear falloff, probes straight up the normal.
const Settings kExact = {{"AmbientOcclusion", "on"},
                         {"InsideOcclusion", "off"},
                         {"Radius", "100cm"},
                         {"Falloff", "1"},
                         {"Spread", "0"},
                         {"Samples", "4"},
                         {"ReuseMode", "2"}};

Settings with(const Settings& more) {
    Settings s = kExact;
    s.insert(s.end(), more.begin(), more.end());
    return s;
}

// 19 slabs with object ID 7 (ignored) below a counted slab at 30 cm.
std::vector<Slab> ignored_stack() {
    std::vector<Slab> s;
    for (int i = 0; i < 19; ++i) s.push_back({2.0f + float(i), 7});
    s.push_back({30.0f, 3});
    return s;
}

const Case kCases[] = {
    {"slab at 30 cm", true, 0.0f, {{30.0f, 2}}, with({{"SurfaceOffset", "0.1"}}), 0.7},
    {"radius 0 reaches nothing",
     true,
     0.0f,
     {{30.0f, 2}},
     with({{"SurfaceOffset", "0.1"}, {"Radius", "0"}}),
     0.0},
    {"back face", false, 0.0f, {{30.0f, 2}}, with({{"SurfaceOffset", "0.1"}}), 0.7},
    {"back face, ignore bump",
     false,
     0.0f,
     {{30.0f, 2}},
     with({{"SurfaceOffset", "0.1"}, {"IgnoreBump", "on"}}),
     0.7},
    // A bias of 5 along y tilts the probes so far that they pass beside the
    // slab; on a smoothed floor Skip Curved clamps it to 1, and the probes at
    // 45 degrees find the slab at 30 cm x sqrt(2).
    {"skip curved, flat floor",
     true,
     0.0f,
     {{30.0f, 2}},
     with({{"SurfaceOffset", "0.1"}, {"SkipCurved", "on"}, {"Y", "5"}}),
     0.0},
    {"skip curved, smoothed floor",
     true,
     0.01f,
     {{30.0f, 2}},
     with({{"SurfaceOffset", "0.1"}, {"SkipCurved", "on"}, {"Y", "5"}}),
     1.0 - 0.3 * std::sqrt(2.0)},
    {"19 ignored slabs, offset 0.1", true, 0.0f, ignored_stack(),
     with({{"SurfaceOffset", "0.1"}, {"IgnoreObjectID", "7"}}), 0.7},
    {"19 ignored slabs, offset 1", true, 0.0f, ignored_stack(),
     with({{"SurfaceOffset", "1"}, {"IgnoreObjectID", "7"}}), 0.7},
};

class ExactCases : public ::testing::TestWithParam<Case> {};

// The surface offset (0.1 or 1 mm) moves the probe origin up by at most
// 0.1 cm of the 100 cm radius.
constexpr double kTolerance = 2e-3;

TEST_P(ExactCases, BothPathsGiveTheExpectedValue) {
    two_renderers::Host& host = two_renderers::Host::get();
    ASSERT_TRUE(host.ok()) << host.error();
    const Case& c = GetParam();
    pv::SceneDescription desc = slabs_over_floor(c.floor_faces_up, c.floor_tilt, c.slabs);
    pv::RayScene scene;
    std::string error;
    ASSERT_TRUE(scene.build(desc, &error)) << error;
    Texmap* map = host.NewMap(c.settings, &error);
    ASSERT_NE(map, nullptr) << error;

    pv::Film vray, shaderLib;
    ASSERT_TRUE(two_renderers::render_vray(scene, *map, 1, &vray, nullptr, &error)) << error;
    two_renderers::MentalRayPath mr;
    ASSERT_TRUE(mr.prepare(*map, &error)) << error;
    ASSERT_TRUE(mr.render(desc, 1, &shaderLib, &error)) << error;

    const int x = desc.width / 2, y = desc.height / 2;
    std::printf("%s: V-Ray %.6f, shader library %.6f\n", c.name, vray.at(x, y).r,
                shaderLib.at(x, y).r);
    EXPECT_NEAR(vray.at(x, y).r, c.expected, kTolerance) << "V-Ray path";
    EXPECT_NEAR(shaderLib.at(x, y).r, c.expected, kTolerance) << "shader-library path";
}

INSTANTIATE_TEST_SUITE_P(SlabsOverAFloor, ExactCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p != '\0'; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

}  // namespace
