// The evaluator's departures that callers rely on: invalid directions are
// reported, hit nodes without object id are neutral, and sub-maps at hit
// points see the hit point through ownShadeContext.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "common/cellular_noise.h"
#include "common/gradient_noise.h"
#include "common/object_variation.h"
#include "const_map.h"
#include "fake_vray.h"
#include "max/texmap.h"
#include "plugin/vray/occlusion_evaluator.h"
#include "plugin/vray/own_shade_context.h"
#include "plugin/vray/patinova_sampler.h"

namespace patinova {
namespace vray {
namespace {

// Shading point at the origin of the floor, probes straight up (spread 0).
class EvaluatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ctx_.server.planes.push_back({Point3(0, 0, 1), 0.0f, 0, {1, 0}});
        ev_.ps.radius.radius = 10.0f;
        ev_.ps.radius.falloff = 1.0f;
        ev_.ps.radius.spread = 0.0f;
        ev_.ps.unit = 1.0f;
        ev_.N = ev_.Ng = ev_.origN = Point3(0, 0, 1);
        ev_.spawn = &ctx_.spawn;
        ev_.rc = &ctx_;
        ev_.sc = &ctx_.shade;
        ev_.hitTag = ctx_.hitTag;
    }

    float valueWithCeiling(float height, VR::HitNode node, bool* invalid = nullptr) {
        ctx_.server.planes.resize(1);
        ctx_.server.planes.push_back({Point3(0, 0, -1), -height, 1, node});
        EXPECT_TRUE(ev_.preparePass(false));
        ev_.su = 0.5;
        ev_.sv = 0.5;
        bool inv = false;
        const float v = ev_.sampleDirection(false, inv);
        if (invalid) *invalid = inv;
        return v;
    }

    fake::Context ctx_;
    OcclusionEvaluator ev_;
};

TEST_F(EvaluatorTest, DirectionBelowTheSurfaceIsReportedInvalid) {
    ctx_.server.planes.push_back({Point3(0, 0, -1), -3.0f, 1, {1, 0}});
    ASSERT_TRUE(ev_.preparePass(false));
    PatinovaSampler sampler(&ev_, &ctx_.shade, false);

    // Cone axis tilted to d.Ng = -0.01.
    ev_.A0 = Normalize(Point3(std::sqrt(1.0f - 0.0001f), 0.0f, -0.01f));
    int valid = 1;
    ctx_.spawn.v = 0.5;
    Color c = sampler.sample(ctx_, ctx_.spawn, 0.5, valid);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(c.r, 0.0f);
    EXPECT_EQ(sampler.sum, 0.0f);

    // The mirrored direction counts and hits the ceiling.
    ev_.A0 = Normalize(Point3(std::sqrt(1.0f - 0.0001f), 0.0f, 0.01f));
    ctx_.server.planes.back() = {Point3(-1, 0, 0), -3.0f, 1, {1, 0}};
    valid = 1;
    c = sampler.sample(ctx_, ctx_.spawn, 0.5, valid);
    EXPECT_EQ(valid, 1);
    EXPECT_GT(c.r, 0.0f);
    EXPECT_EQ(sampler.sum, c.r);

    // The inner pass mirrors the rule.
    bool invalid = false;
    ev_.A0 = Point3(0, 0, -1);
    ev_.sampleDirection(true, invalid);  // d = -A0 points up: wrong side
    EXPECT_TRUE(invalid);
}

TEST_F(EvaluatorTest, ReachIsTheRadiusAndFalloffIsLinearWithoutExtras) {
    EXPECT_NEAR(valueWithCeiling(2.5f, {1, 0}), 0.75f, 1e-6f);
    EXPECT_EQ(valueWithCeiling(10.0f, {1, 0}), 0.0f);  // exactly at the reach
    ev_.ps.radius.radius = 0.0f;
    EXPECT_EQ(valueWithCeiling(0.0f + 1e-3f, {1, 0}), 0.0f);  // no reach, no probe
}

TEST_F(EvaluatorTest, NodeWithoutObjectIdIsNeutral) {
    // An id whose reach factor o0 is well below 1.
    std::uint32_t id = 1;
    while (object_variation(id).o0 > 0.5f) ++id;
    ev_.ps.streak.radius_mult_i = 0.5f;
    const float reach = (0.5f * object_variation(id).o0 + 0.5f) * 10.0f;
    const float height = 0.5f * (reach + 10.0f);  // beyond this id's reach, within R

    const float neutral = valueWithCeiling(height, {1, 0});
    EXPECT_NEAR(neutral, 1.0f - height / 10.0f, 1e-5f);
    EXPECT_EQ(valueWithCeiling(height, {0, id}), neutral);  // id present but not offered
    EXPECT_EQ(valueWithCeiling(height, {1, id}), 0.0f);
}

TEST_F(EvaluatorTest, IgnoredAndOtherIdFiltersMarchThroughHits) {
    ev_.ps.filter.enabled = 1;
    ev_.ps.filter.ignore_object_id = 5;
    ctx_.server.planes.push_back({Point3(0, 0, -1), -2.0f, 1, {1, 5}});
    ctx_.server.planes.push_back({Point3(0, 0, -1), -4.0f, 2, {1, 6}});
    ASSERT_TRUE(ev_.preparePass(false));
    ev_.su = ev_.sv = 0.5;
    bool invalid = false;
    // The ignored plane at 2 is passed; the hit at 4 counts.
    EXPECT_NEAR(ev_.sampleDirection(false, invalid), 0.6f, 1e-5f);

    ev_.ps.filter.ignore_object_id = 0;
    ev_.ps.filter.use_other_id_only = 6;
    EXPECT_NEAR(ev_.sampleDirection(false, invalid), 0.6f, 1e-5f);
    ev_.ps.filter.use_other_id_only = 5;
    EXPECT_NEAR(ev_.sampleDirection(false, invalid), 0.8f, 1e-5f);
}

// A hit on a surface parallel to the shaded one (its normal along Ng) has no
// edge direction: the edge profile finds no edge without shooting a probe.
TEST_F(EvaluatorTest, ParallelHitSurfaceHasNoEdgeAndShootsNothing) {
    const int before = ctx_.server.queries;
    const model::EdgeProfile p = ev_.edgeProfile(Point3(0, 0, 3), Point3(0, 0, -1), 2.0f);
    EXPECT_FALSE(p.edge);
    EXPECT_EQ(ctx_.server.queries, before);
    EXPECT_FALSE(p.side_flag);
}

// A surface that is level up to rounding (a turned building's floor, its up
// axis and normal turned by different arithmetic) has no horizontal axis, as
// an exactly level one; a surface tilted by 0.1 degrees has one.
TEST_F(EvaluatorTest, LevelSurfaceUpToRoundingHasNoHorizontalAxis) {
    struct Case {
        Point3 ng;
        bool axis;
    } cases[] = {
        {Point3(0, 0, 1), false},
        {Normalize(Point3(3e-6f, -2e-6f, 1)), false},
        {Normalize(Point3(0.0017453f, 0, 1)), true},  // 0.1 degrees
        {Point3(0, 1, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ng.x);
        ev_.N = ev_.Ng = ev_.origN = c.ng;
        ASSERT_TRUE(ev_.preparePass(false));
        EXPECT_EQ(Length(ev_.Ha) > 0.99f, c.axis);
        if (!c.axis) {
            EXPECT_EQ(ev_.Ha, Point3(0, 0, 0));
        }
    }
}

// The dry-area probe starts from the hit, stepped back along the probe
// direction by 10 units or 0.98 x the hit distance when that is shorter.
// The distance is that of the last trace, from the surface the march
// stepped past, not the distance from the shading point.
TEST_F(EvaluatorTest, DryProbeStepsBackByTheLastTraceOfTheMarch) {
    ConstMap streaks;  // grey: pattern value 0.5, cell numbers 0
    ev_.ps.radius.radius = 20.0f;
    ev_.ps.filter.enabled = 1;
    ev_.ps.filter.ignore_object_id = 5;
    ev_.ps.streak.streak_ao = 1;
    ev_.ps.streak.streak_map = &streaks;
    ev_.ps.streak.ao_amount = 1.0f;
    ev_.ps.streak.dry_area = 1;
    ev_.ps.streak.wind = Point3(1, 0, 0);
    struct Case {
        float rejectedAt;  // height of an ignored plane in front; 0 for none
        float hitAt;       // height of the accepted plane
        float stepBack;    // expected step back along the probe direction
    } cases[] = {
        {8.0f, 12.0f, 0.98f * 4.0f},  // march 12, last trace 4
        {0.0f, 12.0f, 10.0f},         // one trace of 12
        {0.0f, 4.0f, 0.98f * 4.0f},
        {2.0f, 15.0f, 10.0f},  // last trace 13
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rejectedAt);
        ctx_.server.planes.resize(1);
        if (c.rejectedAt > 0.0f)
            ctx_.server.planes.push_back({Point3(0, 0, -1), -c.rejectedAt, 1, {1, 5}});
        ctx_.server.planes.push_back({Point3(0, 0, -1), -c.hitAt, 2, {1, 6}});
        ctx_.server.record = true;
        ctx_.server.recorded.clear();
        ASSERT_TRUE(ev_.preparePass(false));
        ASSERT_EQ(ev_.setup.kind, model::StreakKind::kMap);
        ev_.su = ev_.sv = 0.5;
        bool invalid = false;
        ev_.sampleDirection(false, invalid);
        ASSERT_FALSE(invalid);

        // The dry probe is the one query with the 4000-unit reach.
        const auto& queries = ctx_.server.recorded;
        const auto dry = std::find_if(queries.begin(), queries.end(),
                                      [](const VR::RayQuery& q) { return q.maxDist == 4000.0; });
        ASSERT_NE(dry, queries.end());
        // Cell number 0 and no wind value: lift 145 + 5 above the stepped-back hit.
        EXPECT_NEAR(VR::toPoint3(dry->origin).z, c.hitAt - c.stepBack + 150.0f, 1e-4f);
    }
}

// The built-in streak cells at a hit: each coordinate divided by the cell
// size, exactly as the shader computes them, so that both renderers put the
// cell borders in the same places. Multiplying by the reciprocal instead
// changes the distances in the last bit for about one point in ten.
TEST(EvaluatorStreakSample, CellsOfTheBuiltinNoiseUseTheShadersArithmetic) {
    OcclusionEvaluator ev;
    ev.ps.unit = 0.1f;
    ev.ps.streak.streak_size = 10.0f;
    ev.ps.streak.rain_edge = 1;
    const float m = ev.ps.unit, sz = ev.ps.streak.streak_size;
    std::uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f * 4000.0f - 2000.0f;
    };
    for (int i = 0; i < 400; ++i) {
        const Point3 p(next(), next(), next());
        SCOPED_TRACE(i);
        const StreakSample st = ev.streakSample(p, true);
        const auto cells = [&p](float s) { return cellular_noise(p.x / s, p.y / s, p.z / s); };
        const float s1 = m * sz * 2.0f * 7.0f;
        const std::int32_t a = cells(s1).n;
        const CellularResult coarse = cells(3.0f * s1);
        const float s2 = (static_cast<float>(a % 7) * 0.05f + 0.85f) * sz * m * 2.0f;
        const CellularResult fine = cells(s2);
        ASSERT_EQ(st.a, a);
        ASSERT_EQ(st.x, coarse.n);
        ASSERT_EQ(st.e, static_cast<float>(coarse.f3));
        ASSERT_EQ(st.b, fine.n);
        ASSERT_EQ(st.y, std::min(1.0f, std::max(0.0f, static_cast<float>(fine.f3) * 0.25f)));
        ASSERT_EQ(st.r, cells(3.0f * s2).n);
    }
}

// --- ownShadeContext ----------------------------------------------------

// The internal frame is the world moved by (100, 0, 0); the object frame the
// internal frame moved by (0, -50, 0).
class FramedContext : public ShadeContext {
  public:
    Point3 PointFrom(const Point3& p, RefFrame f) override {
        return f == REF_WORLD ? p + Point3(100, 0, 0) : p;
    }
    Point3 PointTo(const Point3& p, RefFrame f) override {
        return f == REF_OBJECT ? p - Point3(0, 50, 0) : p;
    }
    Point3 P() override { return Point3(1, 2, 3); }
    Point3 UVW(int) override { return Point3(0.25f, 0.75f, 0.0f); }
    Point3 Normal() override { return Point3(0, 1, 0); }
    TimeValue CurTime() override { return 160; }
    Point3 PObjRelBox() override { return Point3(0.5f, -0.5f, 0.0f); }
    float GetIOR() override { return ior; }
    void SetIOR(float v) override { ior = v; }
    BOOL GetCache(Texmap*, float& f) override {
        f = 0.625f;
        return TRUE;
    }
    void DP(Point3& dpdx, Point3& dpdy) override {
        dpdx = Point3(1, 0, 0);
        dpdy = Point3(0, 2, 0);
    }
    int NRenderElements() override { return 3; }
    float ior = 1.5f;
};

// Answers the position the context shows it: world (kind 0), object (1) or
// texture coordinates (2), and in alpha whether it has a render context.
class ProbeMap : public ConstMap {
  public:
    explicit ProbeMap(int kind) : kind_(kind) {}
    AColor EvalColor(ShadeContext& sc) override {
        const Point3 p = kind_ == 0 ? sc.P() : kind_ == 1 ? sc.PObj() : sc.UVW(1);
        return AColor(p.x, p.y, p.z, sc.globContext == nullptr ? 0.0f : 1.0f);
    }

  private:
    int kind_;
};

TEST(OwnShadeContext, OnlyPositionMoves) {
    FramedContext wrapped;
    RenderGlobalContext global;
    wrapped.globContext = &global;
    ownShadeContext osc;
    osc.set(&wrapped, Point3(5, 6, 7));

    ProbeMap noise3d(0), objectSpace(1), uvwImage(2);
    const AColor p = noise3d.EvalColor(osc);
    EXPECT_EQ(Point3(p.r, p.g, p.b), Point3(105, 6, 7));
    EXPECT_EQ(p.a, 0.0f);  // no render global context through the wrapper
    const AColor o = objectSpace.EvalColor(osc);
    EXPECT_EQ(Point3(o.r, o.g, o.b), Point3(105, -44, 7));
    const AColor uv = uvwImage.EvalColor(osc);
    EXPECT_EQ(Point3(uv.r, uv.g, uv.b), Point3(0.25f, 0.75f, 0.0f));

    EXPECT_EQ(osc.Normal(), Point3(0, 1, 0));
    EXPECT_EQ(osc.CurTime(), 160);
    EXPECT_EQ(osc.ClassID(), wrapped.ClassID());
    // The box position and derivatives stay those of the shading point.
    EXPECT_EQ(osc.PObjRelBox(), Point3(0.5f, -0.5f, 0.0f));
    Point3 dx, dy;
    osc.DP(dx, dy);
    EXPECT_EQ(dy, Point3(0, 2, 0));
    float cached = 0.0f;
    EXPECT_TRUE(osc.GetCache(&noise3d, cached));
    EXPECT_EQ(cached, 0.625f);
    EXPECT_EQ(osc.NRenderElements(), 3);
    // Setting the index of refraction through the wrapper changes nothing;
    // reading it gives the wrapped context's value.
    osc.SetIOR(2.0f);
    EXPECT_EQ(wrapped.ior, 1.5f);
    EXPECT_EQ(osc.GetIOR(), 1.5f);
}

}  // namespace
}  // namespace vray
}  // namespace patinova
