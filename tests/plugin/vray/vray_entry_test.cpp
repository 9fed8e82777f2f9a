// The V-Ray entry of the map: renderer recognition, guards, pass combination,
// reuse modes, the result cache and the map lock.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <OpenImageIO/imageio.h>

#include <gtest/gtest.h>

#include "common/weathering/model_constants.h"
#include "fake_vray.h"
#include "plugin/vray/vray_entry.h"

namespace patinova {
namespace vray {
namespace {

// Floor z = 0 being shaded (instance 0, excluded by the hit tag), a wall at
// x = 2 (instance 1, object id 7) that occludes part of the hemisphere.
class EntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitializeCriticalSection(&lock_);
        ctx_.server.planes.push_back({Point3(0, 0, 1), 0.0f, 0, {1, 0}});
        ctx_.server.planes.push_back({Point3(-1, 0, 0), -2.0f, 1, {1, 7}});
        rs_.unoccluded = AColor(1, 1, 1, 1);
        rs_.occluded = AColor(0, 0, 0, 1);
        rs_.ambientOcclusion = 1;
        rs_.radius = 10.0f;
        rs_.falloff = 1.0f;
        rs_.spread = 90.0f;
        rs_.samples = 16;
        rs_.unit = 1.0f;
    }
    void TearDown() override { DeleteCriticalSection(&lock_); }

    AColor eval() { return EvalColor(rs_, state_, &lock_, 0, ctx_.shade); }

    // True when another thread can take the map lock right now.
    bool lockFree() {
        bool got = false;
        std::thread t([&] {
            got = TryEnterCriticalSection(&lock_) != 0;
            if (got) LeaveCriticalSection(&lock_);
        });
        t.join();
        return got;
    }

    CRITICAL_SECTION lock_;
    fake::Context ctx_;
    RenderSettings rs_;
    VRayRenderState state_;
};

TEST(Fallback, OtherRenderersGetTheFixedBlendWithAlphaZero) {
    RenderSettings rs;
    rs.unoccluded = AColor(1, 1, 1, 1);
    rs.occluded = AColor(0, 0, 0, 1);
    VRayRenderState state;
    CRITICAL_SECTION lock;
    InitializeCriticalSection(&lock);

    RenderGlobalContext global;
    ShadeContext scanline;  // a plain (scanline) context with a render global context
    scanline.globContext = &global;
    const AColor c = EvalColor(rs, state, &lock, 0, scanline);
    EXPECT_FLOAT_EQ(c.r, 0.7f);
    EXPECT_FLOAT_EQ(c.g, 0.7f);
    EXPECT_FLOAT_EQ(c.b, 0.7f);
    EXPECT_EQ(c.a, 0.0f);

    // V-Ray's class without a render global context is not V-Ray either.
    fake::Context ctx;
    ctx.shade.globContext = nullptr;
    EXPECT_EQ(EvalColor(rs, state, &lock, 0, ctx.shade), c);
    EXPECT_EQ(ctx.samplerRuns, 0);
    DeleteCriticalSection(&lock);
}

// The sill pass's reach and band width grow with the height fraction of the
// shading point when a wind source is set: (1 + t x more sill) x sill length
// and (1 + 0.15 t x more sill) x sill width. Without streaks the map has no
// wind source and no growth. The reach is the maximum distance of the pass's
// first probe, the width that of the edge profile's first probe.
TEST_F(EntryTest, SillReachAndWidthGrowWithTheHeightFraction) {
    struct Case {
        float z;
        int builtinWind;
        int streaks;
        float reach;  // sill length 10
        float width;  // sill width 0.2 cm = 2 units
    } cases[] = {
        {750.0f, 1, 1, 10.0f * (1.0f + 0.5f * 3.0f), 2.0f * (1.0f + 0.15f * 0.5f * 3.0f)},
        {300.0f, 1, 1, 10.0f * (1.0f + 0.2f * 3.0f), 2.0f * (1.0f + 0.15f * 0.2f * 3.0f)},
        {1500.0f, 1, 1, 40.0f, 2.0f * 1.45f},
        {-5.0f, 1, 1, 10.0f, 2.0f},
        {750.0f, 0, 1, 10.0f, 2.0f},  // no wind source
        {750.0f, 1, 0, 10.0f, 2.0f},  // no streaks: no wind source either
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        SCOPED_TRACE(c.streaks);
        ctx_.server.planes.clear();
        ctx_.server.planes.push_back({Point3(0, 0, 1), c.z, 0, {1, 0}});
        ctx_.server.planes.push_back({Point3(-1, 0, 0), -2.0f, 1, {1, 7}});
        ctx_.hitPoint = VR::TracePoint(Point3(0, 0, c.z));
        rs_.ambientOcclusion = 0;
        rs_.sillStyle = 1;
        rs_.sillLength = 10.0f;
        rs_.sillWidth = 0.2f;
        rs_.sillSpread = 90.0f;
        rs_.maxAt = 1500.0f;
        rs_.moreSill = 3.0f;
        rs_.useBuiltinWindMap = c.builtinWind;
        rs_.streakUseBuiltin = 1;
        rs_.streaksForAO = c.streaks;
        ctx_.hitKey += 1;
        ctx_.server.record = true;
        ctx_.server.recorded.clear();
        eval();
        const auto& q = ctx_.server.recorded;
        ASSERT_FALSE(q.empty());
        EXPECT_FLOAT_EQ(static_cast<float>(q.front().maxDist), c.reach);
        const auto profile = std::find_if(
            q.begin(), q.end(), [](const VR::RayQuery& r) { return r.skip.instance < 0; });
        ASSERT_NE(profile, q.end());
        EXPECT_FLOAT_EQ(static_cast<float>(profile->maxDist), c.width);
    }
}

TEST_F(EntryTest, DepthLimitAndDegenerateNormalGiveTransparentBlack) {
    ctx_.rayDepth = 150;
    EXPECT_EQ(eval(), AColor(0, 0, 0, 0));
    ctx_.rayDepth = 149;
    EXPECT_EQ(eval().a, 1.0f);

    // Shading normal against the ray, geometric normal with it: the bent
    // normal has no length left.
    ctx_.rayDepth = 0;
    ctx_.hitKey = 2;
    ctx_.normal = Point3(0, 0, 1);
    ctx_.rayDir = Point3(0, 0, -1);
    ctx_.gnormal = Point3(0, 0, -1);
    const int runs = ctx_.samplerRuns;
    EXPECT_EQ(eval(), AColor(0, 0, 0, 0));
    EXPECT_EQ(ctx_.samplerRuns, runs);
}

TEST_F(EntryTest, TracedModesAlphaAndExtraTexture) {
    rs_.innerOcclusion = 1;
    const AColor blended = eval();
    EXPECT_EQ(blended.a, 1.0f);
    EXPECT_GT(blended.r, 0.0f);
    EXPECT_LT(blended.r, 1.0f);  // the wall occludes part of the hemisphere
    EXPECT_EQ(ctx_.lastMinSamples, 16);
    EXPECT_EQ(ctx_.spawnsOut, 0);
    for (float f : ctx_.spawn.rayDiff) EXPECT_EQ(f, 0.0f);
    ASSERT_EQ(ctx_.sequenceIds.size(), 2u);  // inner, then outer
    EXPECT_EQ(ctx_.sequenceIds[0], model::kInnerSequenceId);
    EXPECT_EQ(ctx_.sequenceIds[1], model::kOuterSequenceId);

    rs_.reuseMode = 2;
    ctx_.hitKey = 2;
    const AColor fc = eval();
    EXPECT_EQ(fc.a, 0.0f);
    EXPECT_NEAR(fc.r, 1.0f - blended.r, 1e-6f);  // AO dominates: the floor has nothing inside

    rs_.reuseMode = 4;
    ctx_.hitKey = 3;
    const AColor c4 = eval();
    EXPECT_EQ(c4.a, 1.0f);
    EXPECT_EQ(ctx_.extraCount, 1);
    EXPECT_FLOAT_EQ(ctx_.extra.r, fc.r);
    rs_.reuseMode = 3;
    ctx_.hitKey = 4;
    const AColor c3 = eval();
    EXPECT_EQ(ctx_.extraCount, 2);
    EXPECT_FLOAT_EQ(ctx_.extra.r, c3.r);

    // A repeated hit is served from the cache and still reaches the element.
    eval();
    EXPECT_EQ(ctx_.extraCount, 3);
}

TEST_F(EntryTest, CacheServesRepeatedHitsUntilUpdateAndBit22Bypasses) {
    const AColor first = eval();
    const int queries = ctx_.server.queries;
    ASSERT_GT(queries, 0);

    // Same hit key and slot: the stored colour comes back without tracing,
    // even though the settings changed meanwhile.
    rs_.unoccluded = AColor(0.2f, 0.2f, 0.2f, 1);
    EXPECT_EQ(eval(), first);
    EXPECT_EQ(ctx_.server.queries, queries);

    ctx_.rayTypeFlags = VR::ray_flags::kNoResultCache;
    const AColor bypass = eval();
    EXPECT_GT(ctx_.server.queries, queries);
    EXPECT_NE(bypass, first);

    // Another depth slot misses; the slot adjustment counts unless the mode is 2.
    ctx_.rayTypeFlags = 0;
    ctx_.slotAdjust = 1;
    const int before = ctx_.server.queries;
    eval();
    EXPECT_GT(ctx_.server.queries, before);
    ctx_.slotMode = 2;
    EXPECT_EQ(eval(), first);  // back in slot 0

    state_.ResetCache();  // as Update does
    EXPECT_NE(eval(), first);
}

TEST_F(EntryTest, ReuseModeReadsTheImageWithoutTracing) {
    rs_.reuseMode = 1;
    // No file name: rays are traced.
    eval();
    EXPECT_EQ(ctx_.samplerRuns, 1);

    // An image whose left half holds AO 0.5, right half 1.0, at 640 x 480
    // pixel footprints; the shading point sits in the left half.
    std::vector<BMM_Color_fl> px(4, BMM_Color_fl{0.5f, 0.0f, 0.0f, 0.0f});
    px[1].r = px[3].r = 1.0f;
    Bitmap* bm = TheManager->Create(2, 2, px.data());
    ASSERT_NE(bm, nullptr);
    const std::string path = std::string(::testing::TempDir()) + "patinova_entry_reuse.exr";
    {
        auto out = OIIO::ImageOutput::create(path);
        ASSERT_TRUE(out);
        ASSERT_TRUE(out->open(path, OIIO::ImageSpec(2, 2, 4, OIIO::TypeDesc::FLOAT)));
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, px.data()));
        out->close();
    }
    bm->DeleteThis();
    rs_.reuseFileName = path;
    state_.reuse.Load(path.c_str());
    ASSERT_TRUE(state_.reuse.Loaded());
    ctx_.hitKey = 9;
    ctx_.shade.screenUV = Point2(0.25f, 0.5f);
    const AColor c = eval();
    EXPECT_EQ(ctx_.samplerRuns, 1);  // nothing traced
    EXPECT_FLOAT_EQ(c.r, 0.5f);
    EXPECT_EQ(c.a, 1.0f);
    std::remove(path.c_str());
}

TEST_F(EntryTest, MinimalSamplingBitHandsZeroSamples) {
    ctx_.rayTypeFlags = VR::ray_flags::kMinimalSampling;
    eval();
    EXPECT_EQ(ctx_.lastMinSamples, 0);
}

TEST_F(EntryTest, SerialisedModeReleasesTheLockOnEveryReturnPath) {
    rs_.ignoreObjectId = kSerialisedObjectId;
    eval();  // traced
    EXPECT_TRUE(lockFree());
    eval();  // cache hit
    EXPECT_TRUE(lockFree());
    ctx_.rayDepth = 150;
    eval();  // depth limit
    EXPECT_TRUE(lockFree());
}

}  // namespace
}  // namespace vray
}  // namespace patinova
