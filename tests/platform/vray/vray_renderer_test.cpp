// The V-Ray-side renderer's services as a map sees them: the adaptive rule,
// the ray server (exclusion, reach, normals, nodes) and the frame state.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "max/texmap.h"
#include "pv/ray_scene.h"
#include "render_context.h"
#include "vray/render.h"

namespace pv {
namespace vray {
namespace {

// Floor box [-50,50]^2 x [-1,0] (label 0) and a wall box at x in [10,12] (label 7).
SceneDescription two_boxes(int w = 16, int h = 12) {
    SceneDescription d;
    SceneObject floor;
    floor.name = "floor";
    floor.mesh = make_box({-50, -50, -1}, {50, 50, 0});
    make_transform(Matrix4f(), &floor.transform);
    SceneObject wall;
    wall.name = "wall";
    wall.mesh = make_box({10, -50, 0}, {12, 50, 40});
    make_transform(Matrix4f(), &wall.transform);
    wall.label = 7;
    d.objects = {floor, wall};
    d.camera.position = {0, -100, 50};
    d.camera.look_at = {0, 0, 0};
    d.width = w;
    d.height = h;
    return d;
}

class ScriptedSampler final : public VUtils::AdaptiveColorSampler {
  public:
    // value(i): the value of sample i; negative marks it invalid.
    explicit ScriptedSampler(std::vector<float> values) : values_(std::move(values)) {}
    Color sample(VR::VRayContext&, VR::SpawnContext& spawn, double u, int& valid) override {
        us.push_back(u);
        vs.push_back(spawn.getSampleValue(1));
        const float v = values_[calls++ % values_.size()];
        if (v < 0.0f) {
            valid = 0;
            return Color();
        }
        sum += v;
        return Color(v, v, v);
    }
    void multResult(float f) override { sum *= f; }
    int calls = 0;
    float sum = 0.0f;
    std::vector<double> us, vs;

  private:
    std::vector<float> values_;
};

class RendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(scene_.build(two_boxes(), &error)) << error;
        nodes_.resize(scene_.object_count());
        for (std::size_t i = 0; i < nodes_.size(); ++i)
            nodes_[i] = {1, scene_.object(static_cast<std::uint32_t>(i)).label};
        const char* why = nullptr;
        ASSERT_TRUE(Camera::create(scene_.description().camera, 16, 12, &camera_, &why));
        global_.devWidth = 16;
        global_.devHeight = 12;
        ctx_.reset(new RenderThreadContext(&scene_, &nodes_, &camera_, &global_, &options_, 1, 3));
    }

    RayScene scene_;
    std::vector<VR::HitNode> nodes_;
    Camera camera_;
    RenderGlobalContext global_;
    RenderOptions options_;
    std::unique_ptr<RenderThreadContext> ctx_;
};

TEST_F(RendererTest, AdaptiveRuleTakesTheMinimumThenRefinesNoisyEstimatesUpToTheCap) {
    VR::SpawnContext* spawn =
        ctx_->newSpawnContext(VR::kProbeRayKind, Color(1, 1, 1), 24, Point3(0, 0, 1));
    ASSERT_NE(spawn, nullptr);

    ScriptedSampler constant({0.5f});
    Color c = ctx_->adaptiveSample(constant, *spawn, 16, 1);
    EXPECT_EQ(constant.calls, 16);  // no noise: the minimum suffices
    EXPECT_FLOAT_EQ(c.r, 0.5f);
    EXPECT_FLOAT_EQ(constant.sum, 0.5f);  // the client's sum became the mean

    ScriptedSampler noisy({0.0f, 1.0f});
    c = ctx_->adaptiveSample(noisy, *spawn, 16, 1);
    EXPECT_EQ(noisy.calls, 16 * options_.adaptive.maxSampleFactor);
    EXPECT_FLOAT_EQ(c.r, 0.5f);

    // Invalid samples do not lower the mean.
    ScriptedSampler halfInvalid({0.8f, -1.0f});
    c = ctx_->adaptiveSample(halfInvalid, *spawn, 8, 1);
    EXPECT_FLOAT_EQ(c.r, 0.8f);

    ScriptedSampler none({-1.0f});
    c = ctx_->adaptiveSample(none, *spawn, 8, 1);
    EXPECT_EQ(c.r, 0.0f);
    EXPECT_EQ(none.calls, 8);

    // Zero as minimum: one sample, no refinement.
    ScriptedSampler cheap({0.0f, 1.0f});
    ctx_->adaptiveSample(cheap, *spawn, 0, 1);
    EXPECT_EQ(cheap.calls, 1);
    ctx_->releaseSpawnContext(spawn);
}

// A rare occluder: value 1 in a thin band of directions (u or v below
// `width`), 0 elsewhere. Most first samples miss it and look quiet.
class BandSampler final : public VUtils::AdaptiveColorSampler {
  public:
    BandSampler(int dim, double width) : dim_(dim), width_(width) {}
    Color sample(VR::VRayContext&, VR::SpawnContext& spawn, double u, int&) override {
        ++calls;
        const double x = dim_ == 0 ? u : spawn.getSampleValue(1);
        return x < width_ ? Color(1, 1, 1) : Color(0, 0, 0);
    }
    void multResult(float) override {}
    long long calls = 0;

  private:
    int dim_;
    double width_;
};

// Averaged over many pixels, the refined estimate is the band's width: the
// decision to refine must not favour the estimates that came out low.
TEST_F(RendererTest, RefinementDoesNotBiasEstimatesWhoseFirstSamplesLookQuiet) {
    VR::SpawnContext* spawn =
        ctx_->newSpawnContext(VR::kProbeRayKind, Color(1, 1, 1), 24, Point3(0, 0, 1));
    ASSERT_NE(spawn, nullptr);
    const struct {
        int dim, minSamples;
        double width;
    } cases[] = {{0, 16, 0.02}, {1, 16, 0.02}, {0, 64, 0.005}, {1, 32, 0.05}};
    const int kPixels = 20000;
    for (const auto& c : cases) {
        BandSampler band(c.dim, c.width);
        double sum = 0;
        for (int i = 0; i < kPixels; ++i) {
            ctx_->scrambleSeed = hash_combine(0x1234u, static_cast<std::uint32_t>(i));
            sum += ctx_->adaptiveSample(band, *spawn, c.minSamples, 16421492).r;
        }
        const double mean = sum / kPixels;
        // Single estimates spread by at most 0.032 (standard deviation), so
        // the mean of 20,000 lies within 0.0015 of the width (6 standard
        // errors). Stopping on quiet first samples gave 0.0071 for 0.02.
        EXPECT_NEAR(mean, c.width, 0.0015)
            << "band " << c.width << " in coordinate " << c.dim << ", " << c.minSamples
            << " samples minimum";
        // Refined where it hits, but not everywhere.
        const double perRun = double(band.calls) / kPixels;
        EXPECT_GT(perRun, c.minSamples);
        EXPECT_LT(perRun, c.minSamples * options_.adaptive.maxSampleFactor);
    }
    ctx_->releaseSpawnContext(spawn);
}

TEST_F(RendererTest, SequenceIdsDecorrelateAndPointsAreStratified) {
    VR::SpawnContext* spawn = ctx_->newSpawnContext(2, Color(1, 1, 1), 24, Point3(0, 0, 1));
    ScriptedSampler a({0.5f}), b({0.5f}), a2({0.5f});
    ctx_->adaptiveSample(a, *spawn, 16, 11478065);
    ctx_->adaptiveSample(b, *spawn, 16, 16421492);
    ctx_->adaptiveSample(a2, *spawn, 16, 11478065);
    EXPECT_EQ(a.us, a2.us);  // reproducible
    EXPECT_NE(a.us, b.us);
    // Where the estimate may be refined, the minimum comes from two
    // independent sequences of 8 points each: every run of a (0,2)-sequence
    // has one point per 1/4 x 1/2 and per 1/2 x 1/4 cell.
    ASSERT_EQ(a.us.size(), 16u);
    auto one_per_cell = [](const ScriptedSampler& s, std::size_t from, std::size_t n, int cu,
                           int cv) {
        std::vector<int> cells(std::size_t(cu * cv), 0);
        for (std::size_t i = from; i < from + n; ++i) {
            EXPECT_GE(s.us[i], 0.0);
            EXPECT_LT(s.us[i], 1.0);
            ++cells[std::size_t(static_cast<int>(s.us[i] * cu) * cv + static_cast<int>(s.vs[i] * cv))];
        }
        return std::all_of(cells.begin(), cells.end(), [](int c) { return c == 1; });
    };
    for (std::size_t from : {0u, 8u}) {
        EXPECT_TRUE(one_per_cell(a, from, 8, 4, 2)) << from;
        EXPECT_TRUE(one_per_cell(a, from, 8, 2, 4)) << from;
    }
    // The two halves are not one sequence's: together they miss some 1/4 x 1/4 cell.
    EXPECT_FALSE(one_per_cell(a, 0, 16, 4, 4));
    // Without refinement the minimum is one sequence: one point per 1/4 x 1/4 cell.
    options_.adaptive.maxSampleFactor = 1;
    ScriptedSampler fixed({0.0f, 1.0f});
    ctx_->adaptiveSample(fixed, *spawn, 16, 11478065);
    ASSERT_EQ(fixed.us.size(), 16u);
    EXPECT_TRUE(one_per_cell(fixed, 0, 16, 4, 4));
    EXPECT_EQ(std::vector<double>(a.us.begin(), a.us.begin() + 8),
              std::vector<double>(fixed.us.begin(), fixed.us.begin() + 8));
    ctx_->releaseSpawnContext(spawn);
}

// The sampler's coordinates are computed once per sample from tables and
// precomputed scrambles: they must be the sequence's values exactly, for
// every index and for the dimensions the client asks for.
TEST(SampleSequence, SampleCoordinatesAreTheSequenceValuesExactly) {
    std::uint32_t x = 12345u;
    for (int k = 0; k < 200000; ++k) {
        // Small indices (what the sampler takes) and scattered 32-bit ones.
        x = hash_u32(x + 1u);
        const std::uint32_t i = k < 70000 ? std::uint32_t(k) : x;
        ASSERT_EQ(sobol_2_from_tables(i), sobol_2(i)) << i;
        std::uint32_t d0 = 0, d1 = 0;
        first_digits(i, &d0, &d1);
        ASSERT_EQ(d0, reverse_bits(i)) << i;
        ASSERT_EQ(d1, sobol_2(i)) << i;
    }
    SampleSpawnContext spawn;
    for (std::uint32_t scramble : {0u, 1u, 0x9e3779b9u, 0xffffffffu}) {
        spawn.startSequence(scramble);
        for (std::uint32_t i : {0u, 1u, 2u, 15u, 16u, 63u, 64u, 255u, 256u, 65537u}) {
            spawn.setSample(i);
            // Random-digit scrambles of van der Corput and Sobol' 2.
            const double scale = 1.0 / 4294967296.0;
            ASSERT_EQ(spawn.getSampleValue(0),
                      double(reverse_bits(i) ^ hash_combine(scramble, 0)) * scale);
            ASSERT_EQ(spawn.getSampleValue(1),
                      double(sobol_2(i) ^ hash_combine(scramble, 1)) * scale);
            ASSERT_EQ(spawn.getSampleValue(5),
                      double(hash_combine(hash_combine(scramble, 5), i)) * scale);
        }
    }
}

TEST_F(RendererTest, RayServerHonoursExclusionReachAndReportsNodes) {
    // From a point on the floor's top face towards the wall.
    Hit floorHit;
    ASSERT_TRUE(scene_.intersect({0, 0, 10}, {0, 0, -1}, 0, 100, nullptr, &floorHit));
    const VR::SurfaceTag tag{static_cast<std::int32_t>(floorHit.geom),
                             static_cast<std::int32_t>(floorHit.prim)};
    VR::RayQuery q;
    q.origin = VR::TracePoint(0, 0, 0);
    q.dir = Normalize(Point3(1, 0, 0.05f));
    q.maxDist = 100;
    q.skip = tag;
    VR::IntersectResult hit;
    ASSERT_TRUE(ctx_->server.findNearest(q, hit));
    EXPECT_NEAR(hit.distance, 10.0 / q.dir.x, 1e-3);
    ASSERT_NE(hit.node, nullptr);
    EXPECT_EQ(hit.node->objectId, 7u);
    EXPECT_LE(DotProd(hit.gnormal, q.dir), 0.0f);  // facing the origin
    EXPECT_LE(DotProd(hit.normal, q.dir), 0.0f);

    q.maxDist = 10.0;  // the wall lies just beyond
    EXPECT_FALSE(ctx_->server.findNearest(q, hit));

    // Straight down from the floor's surface: only the excluded face is there
    // at distance 0; the floor's bottom face at 1 is found.
    q.dir = Point3(0, 0, -1);
    q.maxDist = 100;
    ASSERT_TRUE(ctx_->server.findNearest(q, hit));
    EXPECT_NEAR(hit.distance, 1.0, 1e-4);
}

TEST_F(RendererTest, ShadeContextCarriesTheHitInTheCameraFrame) {
    Hit h;
    const Vec3f dir = camera_.ray_direction(8, 6);
    ASSERT_TRUE(scene_.intersect(camera_.position(), dir, 0, 1e30f, nullptr, &h));
    ctx_->beginHit(h, dir, 8, 6, 1);
    ShadeContext& sc = ctx_->shadeContext();
    EXPECT_EQ(VR::getVRayContext(sc), ctx_.get());
    EXPECT_EQ(sc.globContext, &global_);
    EXPECT_EQ(ctx_->threadIndex, 1);
    EXPECT_EQ(ctx_->threadCount, 3);
    EXPECT_NE(ctx_->hitKey, 0);
    const Point3 world(h.point.x, h.point.y, h.point.z);
    const Point3 back = sc.PointTo(sc.P(), REF_WORLD);
    EXPECT_NEAR(back.x, world.x, 1e-3f);
    EXPECT_NEAR(back.y, world.y, 1e-3f);
    EXPECT_NEAR(back.z, world.z, 1e-3f);
    EXPECT_LE(DotProd(ctx_->gnormal, ctx_->rayDir), 0.0f);
    Point2 uv, duv;
    sc.ScreenUV(uv, duv);
    EXPECT_FLOAT_EQ(uv.x, 0.5f);
    EXPECT_FLOAT_EQ(uv.y, 0.5f);
    const int key = ctx_->hitKey;
    ctx_->beginHit(h, dir, 8, 6, 1);
    EXPECT_NE(ctx_->hitKey, key);  // every hit has its own key
}

// A map that sets a cancel flag at its n-th evaluation (never when n is 0).
class CancellingMap final : public Texmap {
  public:
    CancellingMap(std::atomic<bool>* flag, int at) : flag_(flag), at_(at) {}
    AColor EvalColor(ShadeContext&) override {
        if (++calls == at_) flag_->store(true);
        return AColor(1, 1, 1, 1);
    }
    float EvalMono(ShadeContext&) override { return 1.0f; }
    Class_ID ClassID() override { return Class_ID(0x4321, 0x8765); }
    void Update(TimeValue, Interval&) override {}
    void Reset() override {}
    Interval Validity(TimeValue) override { return FOREVER; }
    RefResult NotifyRefChanged(const Interval&, ReferenceTarget*, PartID&, RefMessage,
                               BOOL) override {
        return REF_DONTCARE;
    }
    std::atomic<int> calls{0};

  private:
    std::atomic<bool>* flag_;
    int at_;
};

TEST_F(RendererTest, CancelFlagStopsTheFrameBeforeTheNextRow) {
    struct Case {
        bool setBefore;
        int cancelAt;      // evaluation that raises the flag; 0: none
        int threads;
        int maxEvals;      // at most this many evaluations happen
        bool expectCancel;
    };
    const Case cases[] = {
        {false, 0, 2, 16 * 12, false},  // no cancel: every pixel
        {true, 0, 1, 0, true},          // cancelled before the frame: nothing shaded
        {false, 3, 1, 3 + 16, true},    // raised mid-row: that row ends, no further row
        {false, 20, 4, 20 + 4 * 16, true},  // each thread ends at most its current row
    };
    for (const Case& c : cases) {
        std::atomic<bool> cancel{c.setBefore};
        CancellingMap map(&cancel, c.cancelAt);
        RenderOptions opt;
        opt.threads = c.threads;
        opt.cancel = &cancel;
        Film film;
        RenderStats stats;
        std::string error;
        const bool ok = render(scene_, map, opt, &film, &stats, &error);
        SCOPED_TRACE("cancel at " + std::to_string(c.cancelAt) + ", before " +
                     std::to_string(c.setBefore));
        EXPECT_EQ(ok, !c.expectCancel);
        EXPECT_EQ(stats.cancelled, c.expectCancel);
        if (c.expectCancel) {
            EXPECT_EQ(error, "cancelled");
        }
        EXPECT_LE(map.calls.load(), c.maxEvals);
        if (!c.expectCancel) {
            EXPECT_EQ(std::uint64_t(map.calls.load()), stats.evalCalls);
        }
    }
}

}  // namespace
}  // namespace vray
}  // namespace pv
