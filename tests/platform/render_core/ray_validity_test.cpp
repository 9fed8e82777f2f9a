// Rays the tracer cannot take are misses, counted; sound rays around them
// still hit.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "pv/ray_scene.h"
#include "pv/transform.h"
#include "pv/triangle_mesh.h"

namespace {

using namespace pv;

TEST(RayValidity, InvalidRaysAreCountedMissesAndEmptyIntervalsPlainMisses) {
    SceneDescription s;
    SceneObject o;
    o.mesh = make_box({-1, -1, 1}, {1, 1, 2});
    make_transform(Matrix4f{}, &o.transform);
    s.objects.push_back(o);
    RayScene rs;
    std::string err;
    ASSERT_TRUE(rs.build(s, &err)) << err;

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        Point3f org;
        Vec3f dir;
        float tnear, tfar;
        bool counted;  // refused as invalid (else an ordinary result)
        bool hit;
    } cases[] = {
        {"sound", {0, 0, 0}, {0, 0, 1}, 0, 10, false, true},
        {"infinite tfar", {0, 0, 0}, {0, 0, 1}, 0, inf, false, true},
        {"empty interval", {0, 0, 0}, {0, 0, 1}, 5, 1, false, false},
        {"NaN origin", {nan, 0, 0}, {0, 0, 1}, 0, 10, true, false},
        {"infinite origin", {0, -inf, 0}, {0, 0, 1}, 0, 10, true, false},
        {"huge origin", {0, 0, -3.0e38f}, {0, 0, 1}, 0, inf, true, false},
        {"NaN direction", {0, 0, 0}, {0, nan, 1}, 0, 10, true, false},
        {"zero direction", {0, 0, 0}, {0, 0, 0}, 0, 10, true, false},
        {"negative tnear", {0, 0, 0}, {0, 0, 1}, -1, 10, true, false},
        {"infinite tnear", {0, 0, 0}, {0, 0, 1}, inf, inf, true, false},
        {"NaN tfar", {0, 0, 0}, {0, 0, 1}, 0, nan, true, false},
    };
    std::uint64_t expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Hit h;
        EXPECT_EQ(rs.intersect(c.org, c.dir, c.tnear, c.tfar, nullptr, &h), c.hit);
        if (c.counted) ++expected;
        EXPECT_EQ(rs.invalid_rays(), expected);
    }
    // A new build starts counting afresh.
    ASSERT_TRUE(rs.build(s, &err)) << err;
    EXPECT_EQ(rs.invalid_rays(), 0u);
}

}  // namespace
