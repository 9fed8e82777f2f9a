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

#if defined(__SSE__)
// The tracer checks a ray on the two 16-byte halves of Embree's ray record;
// its answer must be the integer test's for every coordinate value: each
// value of the table in each of the six coordinates, the others sound.
TEST(RayValidity, RecordHalvesAnswerAsTheIntegerTest) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float denorm = std::numeric_limits<float>::denorm_min();
    const float above = std::nextafter(1e18f, inf);  // the first magnitude refused
    const float values[] = {0.0f,  -0.0f,  denorm, -denorm, 1.0f, -0.5f, 1e18f, -1e18f,
                            above, -above, 3e38f,  inf,     -inf, nan,   -nan};
    const auto check = [](const RayQuery& q) {
        const __m128 org4 = _mm_setr_ps(q.org.x, q.org.y, q.org.z, q.tnear);
        const __m128 dir4 = _mm_setr_ps(q.dir.x, q.dir.y, q.dir.z, 0.0f);
        EXPECT_EQ(ray_detail::valid_ray(org4, dir4, q.tnear, q.tfar), ray_detail::valid_ray(q))
            << q.org.x << " " << q.org.y << " " << q.org.z << " / " << q.dir.x << " " << q.dir.y
            << " " << q.dir.z << " / " << q.tnear << " " << q.tfar;
    };
    for (const float v : values) {
        for (int at = 0; at < 6; ++at) {
            RayQuery q;
            q.org = {1.0f, -2.0f, 3.0f};
            q.dir = {0.0f, 0.6f, 0.8f};
            float* c[6] = {&q.org.x, &q.org.y, &q.org.z, &q.dir.x, &q.dir.y, &q.dir.z};
            *c[at] = v;
            check(q);
            // The other direction components zero: v alone decides the direction.
            if (at >= 3) {
                for (int o = 3; o < 6; ++o)
                    if (o != at) *c[o] = 0.0f;
                check(q);
            }
        }
        for (const float t : {0.0f, 1.0f, inf, nan}) {
            RayQuery q;
            q.org = {0, 0, 0};
            q.dir = {0, 0, 1};
            q.tnear = v;
            q.tfar = t;
            check(q);
        }
    }
}
#endif

}  // namespace
