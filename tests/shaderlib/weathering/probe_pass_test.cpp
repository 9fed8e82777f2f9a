// Probe-pass geometry on small analytic scenes, through the whole shader in
// false-colour mode (red = outer pass, green = inner pass, blue = sill).
#include <cmath>
#include <cstring>
#include <limits>

#include "shader_fixture.h"
#include "weathering/vector_ops.h"

namespace {

using namespace patinova;

class ProbePass : public ShaderFixture {};

struct OverhangCase {
    float height, radius, falloff, expected;
};

// Spread 0: every sample probes along the normal and hits the overhang at a
// known distance d, so the pass value is 1 - (d / R)^F.
TEST_F(ProbePass, SpreadZeroGivesClosedForm) {
    const OverhangCase cases[] = {
        {0.5f, 1.0f, 2.0f, 0.75f},     {0.25f, 1.0f, 1.0f, 0.75f},
        {0.5f, 2.0f, 3.0f, 0.984375f}, {0.5f, 1.0f, 0.0f, 0.5f},  // falloff 0 acts as 1
        {1.5f, 1.0f, 1.0f, 0.0f},                                 // beyond the radius
    };
    for (const auto& c : cases) {
        SetUp();
        add_plane_z(0.0f, kGround);
        add_plane_z(c.height, kOther);
        p.iradius = c.radius;
        p.ifalloff = c.falloff;
        const miColor r = shade();
        EXPECT_NEAR(r.r, c.expected, 1e-6f) << "height " << c.height;
        EXPECT_EQ(r.g, 0.0f);
        EXPECT_EQ(r.b, 0.0f);
        EXPECT_EQ(r.a, 0.0f);
    }
}

// With full wind and "Radius Mult W" 0.5 the reach M is R / 2 while the plain
// falloff still uses R: a hit exactly at M contributes nothing.
TEST_F(ProbePass, HitExactlyAtReachContributesNothing) {
    const OverhangCase cases[] = {{1.0f, 2.0f, 1.0f, 0.0f}, {0.75f, 2.0f, 1.0f, 0.625f}};
    for (const auto& c : cases) {
        SetUp();
        add_plane_z(0.0f, kGround);
        add_plane_z(c.height, kOther);
        set_options(flags::kAmbientOcclusion | flags::kStreakForAO);
        p.flags2 = static_cast<miInteger>(flags2::kUseBuiltinWindMap);
        p.max_at = 0.5f;
        p.radius_mult_w = 0.5f;
        p.iradius = c.radius;
        EXPECT_NEAR(shade().r, c.expected, 1e-6f) << "height " << c.height;
    }
}

// A radius of 0 reaches nothing, however close the ceiling: no probe is shot
// (a ray falloff of 0 would mean no limit to the renderer).
TEST_F(ProbePass, ZeroRadiusReachesNothing) {
    add_plane_z(0.0f, kGround);
    add_plane_z(3.0f, kOther);
    p.iradius = 0.0f;
    EXPECT_EQ(shade().r, 0.0f);
    EXPECT_EQ(mock_counters().probes, 0);
}

TEST_F(ProbePass, SamplesZeroGivesZero) {
    add_plane_z(0.0f, kGround);
    add_plane_z(0.5f, kOther);
    p.samples = 0;
    EXPECT_EQ(shade().r, 0.0f);
    EXPECT_EQ(mock_counters().probes, 0);
}

// A ceiling very close to the point: every direction contributes almost 1, so
// the flat cone (negative spread) doubles the value.
TEST_F(ProbePass, FlatConeDoublesTheValue) {
    const struct { float spread, lo, hi; } cases[] = {{-30.0f, 1.99f, 2.0f}, {30.0f, 0.99f, 1.0f}};
    for (const auto& c : cases) {
        SetUp();
        add_plane_z(0.0f, kGround);
        add_plane_z(0.001f, kOther);
        p.iradius = 10.0f;
        p.ispread = c.spread;
        const float v = shade().r;
        EXPECT_GE(v, c.lo) << c.spread;
        EXPECT_LE(v, c.hi) << c.spread;
    }
}

// Layers of an ignored object at 0.25 spacing in front of a counted plane: the
// march shoots at most 20 probes per sample.
TEST_F(ProbePass, MarchStopsAfterTwentyProbes) {
    const struct {
        int layers;
        float expected;
    } cases[] = {{19, 0.5f}, {20, 0.0f}};
    for (const auto& c : cases) {
        SetUp();
        add_plane_z(0.0f, kGround);
        constexpr miTag kIgnored = 3, kCounted = 4;
        mock_set_label(kIgnored, 5);
        for (int k = 1; k <= c.layers; ++k) add_plane_z(0.25f * k, kIgnored);
        add_plane_z(0.25f * (c.layers + 1), kCounted);
        p.ignore_object_id = 5;
        p.iradius = 10.0f;
        p.samples = 1;
        EXPECT_NEAR(shade().r, c.expected, 1e-6f) << c.layers << " layers";
        EXPECT_EQ(mock_counters().probes, 20);
        EXPECT_EQ(mock_counters().pins, 0);
    }
}

// Inner pass from the top of a unit box: only directions into the object
// (dir . Ng <= 0) count; a bias that turns every direction outwards leaves no
// sample and no probe.
TEST_F(ProbePass, InnerPassCountsOnlyInwardDirections) {
    const struct {
        float bias_z, expected;
        int probes;
    } cases[] = {{0.0f, 0.5f, 16}, {-3.0f, 0.0f, 0}};
    for (const auto& c : cases) {
        SetUp();
        mock_add_box({0, 0, 0}, {1, 1, 1}, kGround);
        set_point({0.3f, 0.1f, 1.0f}, {0, 0, 1}, mock_triangle(7));
        set_options(flags::kInsideOcclusion);
        p.iradius = 2.0f;
        p.ispread = 30.0f;
        p.bias_z = c.bias_z;
        if (c.bias_z == 0.0f) p.ispread = 0.0f;
        const miColor r = shade();
        EXPECT_NEAR(r.g, c.expected, 1e-6f) << c.bias_z;
        EXPECT_EQ(r.r, 0.0f);
        EXPECT_EQ(mock_counters().probes, c.probes) << c.bias_z;
    }
}

// A plane parallel to the shaded surface is skipped with the thin flag; a plane
// tilted by 60 degrees behind it counts with weight 1 - |cos 60|.
TEST_F(ProbePass, ThinWeighting) {
    const struct {
        bool thin;
        float expected;
    } cases[] = {{true, 0.25f}, {false, 0.75f}};
    for (const auto& c : cases) {
        SetUp();
        add_plane_z(0.0f, kGround);
        add_plane_z(0.25f, kOther);
        const float a = std::sqrt(3.0f);
        mock_add_quad({-1.0f, -10.0f, 0.5f - a}, {2.0f, 0.0f, 2.0f * a}, {0.0f, 20.0f, 0.0f},
                      kOther);
        set_point({0.0f, 0.1f, 0.0f}, {0, 0, 1});
        set_options(flags::kAmbientOcclusion | (c.thin ? flags::kOptimizeThin : 0u));
        EXPECT_NEAR(shade().r, c.expected, 1e-5f) << c.thin;
    }
}

// Follow-up slope on a 30-degree roof with a wall uphill: the pass runs only
// when the roof is steeper than "Slope Degree Up" and then probes uphill.
TEST_F(ProbePass, FollowUpSlope) {
    const miVector ng{0.5f, 0.0f, std::sqrt(3.0f) / 2.0f};
    const miVector up_slope{-std::sqrt(3.0f) / 2.0f, 0.0f, 0.5f};
    const miVector ha{0.0f, 1.0f, 0.0f};
    // Direction of the cone axis N + 50 D, and its distance to the wall x = -1.
    const float ax = ng.x + 50.0f * up_slope.x, az = ng.z + 50.0f * up_slope.z;
    const float dist = std::sqrt(ax * ax + az * az) / -ax;
    const struct {
        float slope_up, expected;
    } cases[] = {{45.0f, 0.0f}, {20.0f, 1.0f - dist / 2.0f}};
    for (const auto& c : cases) {
        SetUp();
        mock_add_quad({10.0f * (-up_slope.x - ha.x), -10.0f, -10.0f * up_slope.z},
                      {20.0f * up_slope.x, 0.0f, 20.0f * up_slope.z}, {0.0f, 20.0f, 0.0f}, kGround);
        mock_add_quad({-1.0f, -10.0f, -10.0f}, {0.0f, 20.0f, 0.0f}, {0.0f, 0.0f, 20.0f}, kOther);
        set_point({0.0f, 0.0f, 0.0f}, ng);
        p.bias_mode = bias_mode::kSlopeUp;
        p.slope_degree_up = c.slope_up;
        p.iradius = 2.0f;
        EXPECT_NEAR(shade().r, c.expected, 1e-4f) << c.slope_up;
    }
}

TEST_F(ProbePass, FollowUpSlopeSkipsHorizontalSurfaces) {
    add_plane_z(0.0f, kGround);
    add_plane_z(0.5f, kOther);
    p.bias_mode = bias_mode::kSlopeUp;
    EXPECT_EQ(shade().r, 0.0f);
    p.bias_mode = bias_mode::kSlopeOff;
    EXPECT_NEAR(shade().r, 0.5f, 1e-6f);
}

// A 1-unit thick tile of another object lying on the ground: with the merge
// flag its faces continue the shaded surface and are skipped.
TEST_F(ProbePass, MergedObjectsAreSkipped) {
    const float d = std::sqrt(25.0f + 0.25f);
    const struct {
        bool merge;
        float expected;
    } cases[] = {{false, 1.0f - d / 10.0f}, {true, 0.0f}};
    for (const auto& c : cases) {
        SetUp();
        add_plane_z(0.0f, kGround);
        mock_add_box({5.0f, -50.0f, 0.0f}, {100.0f, 50.0f, 1.0f}, kOther);
        set_point({0.0f, 0.1f, 0.0f}, {0, 0, 1});
        set_options(flags::kAmbientOcclusion | (c.merge ? flags::kMergeObjects : 0u));
        p.bias_x = -10.0f;
        p.iradius = 10.0f;
        EXPECT_NEAR(shade().r, c.expected, 1e-5f) << c.merge;
    }
}

// With SkipCurved, a curved triangle clamps the bias to -1 .. 1: "biasX" 5 acts
// as 1, so the axis leans 45 degrees towards the wall 1 unit away.
TEST_F(ProbePass, SkipCurvedClampsTheBias) {
    const float far = 1.0f - std::sqrt(2.0f) / 2.0f;
    const float near = 1.0f - std::sqrt(26.0f) / 5.0f / 2.0f;
    const struct {
        bool skip, curved;
        float expected;
    } cases[] = {{true, true, far}, {true, false, near}, {false, true, near}};
    for (const auto& c : cases) {
        SetUp();
        const int tri = add_plane_z(0.0f, kGround);
        if (c.curved) {
            mock_set_vertex_normals(tri, {0, 0, 1}, {0.1f, 0, 0.995f}, {0, 0.1f, 0.995f});
        }
        mock_add_quad({-0.7f, -10.0f, -10.0f}, {0.0f, 20.0f, 0.0f}, {0.0f, 0.0f, 20.0f}, kOther);
        set_point({0.3f, 0.1f, 0.0f}, {0, 0, 1}, mock_triangle(tri));
        set_options(flags::kAmbientOcclusion | (c.skip ? flags::kSkipCurved : 0u));
        p.bias_x = 5.0f;
        p.iradius = 2.0f;
        EXPECT_NEAR(shade().r, c.expected, 1e-5f) << c.skip << c.curved;
    }
}

// The batch of probe directions is normalised together; every direction
// must come out with the bits normalize() gives it alone, the vectors it
// leaves as they are included (zero, squares that underflow, NaN).
TEST(NormalizeEach, MatchesNormalizeBitForBit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const miVector cases[] = {{0.3f, -0.4f, 0.866f},   {1.0f, 0.0f, 0.0f},
                              {-0.0f, 0.0f, -1.0f},    {3e-7f, 1e-7f, 2e-7f},
                              {0.0f, 0.0f, 0.0f},      {-0.0f, -0.0f, 0.0f},
                              {1e-30f, 0.0f, -1e-30f},  // squares underflow
                              {1e30f, 2e30f, 0.0f},    {inf, 0.0f, 1.0f},
                              {nan, 1.0f, 0.0f},       {0.577f, 0.577f, 0.578f},
                              {12.0f, -5.0f, 0.25f},   {1e-20f, 1.0f, 0.0f},
                              {0.1f, 0.2f, 0.3f},      {-7.0f, 7.0f, -7.0f},
                              {2e-19f, 0.0f, 0.0f},    {0.70710677f, 0.70710677f, 0.0f}};
    constexpr unsigned n = sizeof cases / sizeof cases[0];
    float x[n], y[n], z[n];
    for (unsigned j = 0; j < n; ++j) {
        x[j] = cases[j].x;
        y[j] = cases[j].y;
        z[j] = cases[j].z;
    }
    weathering::normalize_each(x, y, z, n);
    for (unsigned j = 0; j < n; ++j) {
        const miVector one = weathering::normalize(cases[j]);
        const miVector all{x[j], y[j], z[j]};
        EXPECT_EQ(std::memcmp(&one, &all, sizeof one), 0) << "case " << j;
    }
}

// Batches of one to nine vectors, each vector of the cases above in every
// place of a group of four and of the rest after the last group.
TEST(NormalizeEach, EveryBatchSizeMatchesNormalize) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const miVector cases[] = {{0.3f, -0.4f, 0.866f}, {-0.0f, 0.0f, -1.0f},    {0.0f, 0.0f, 0.0f},
                              {-0.0f, -0.0f, 0.0f},  {1e-30f, 0.0f, -1e-30f}, {inf, 0.0f, 1.0f},
                              {nan, 1.0f, 0.0f},     {1e30f, 2e30f, 0.0f},    {2e-19f, 0.0f, 0.0f}};
    constexpr unsigned kCases = sizeof cases / sizeof cases[0];
    for (unsigned size = 1; size <= 9; ++size) {
        for (unsigned start = 0; start < kCases; ++start) {
            float x[9], y[9], z[9];
            for (unsigned j = 0; j < size; ++j) {
                const miVector& v = cases[(start + j) % kCases];
                x[j] = v.x;
                y[j] = v.y;
                z[j] = v.z;
            }
            weathering::normalize_each(x, y, z, size);
            for (unsigned j = 0; j < size; ++j) {
                const miVector one = weathering::normalize(cases[(start + j) % kCases]);
                const miVector all{x[j], y[j], z[j]};
                EXPECT_EQ(std::memcmp(&one, &all, sizeof one), 0)
                    << "size " << size << " start " << start << " place " << j;
            }
        }
    }
}

}  // namespace
