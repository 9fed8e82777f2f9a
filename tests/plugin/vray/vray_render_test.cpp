// Whole frames through the V-Ray-side renderer with the plug-in's entry:
// thread independence, the extra-texture element, and the bake-and-reuse
// workflow (mode 2 image read back in mode 1 without tracing).
#include <cmath>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pv/facade_scene.h"
#include "pv/image_io.h"
#include "pv/ray_scene.h"
#include "vray/render.h"
#include "weathering_test_map.h"

namespace patinova {
namespace vray {
namespace {

// Both tests share one scene, built before the first and deleted after the last. What varies
// between frames sits in each test's own map and in the options, so neither test relies on the
// other having run.
class VRayRenderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        pv::SceneDescription desc = pv::make_facade_scene();
        desc.width = 64;
        desc.height = 48;
        scene_ = new pv::RayScene();
        std::string error;
        ASSERT_TRUE(scene_->build(desc, &error)) << error;
    }
    static void TearDownTestSuite() {
        delete scene_;
        scene_ = nullptr;
    }

    // Renders one frame with the map's current settings; a test changes map.rs between calls to
    // compare modes.
    pv::Film render(WeatheringTestMap& map, int threads, pv::vray::RenderStats* stats = nullptr,
                    bool extra = false) {
        pv::vray::RenderOptions opt;
        opt.threads = threads;
        opt.tileSize = 8;
        opt.evalsPerHit = 2;
        opt.extraTexElement = extra;
        pv::Film film;
        std::string error;
        // A fatal gtest assertion needs a void function, so this one is non-fatal: after a failed
        // render the film is still returned and the test goes on.
        EXPECT_TRUE(pv::vray::render(*scene_, map, opt, &film, stats, &error)) << error;
        return film;
    }

    static pv::RayScene* scene_;
};

pv::RayScene* VRayRenderTest::scene_ = nullptr;

// Compares the red channel only. Both films must have the same, non-zero number of pixels, since b
// is indexed by a's size and the sum is divided by it.
double mean_abs_diff(const pv::Film& a, const pv::Film& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.color().size(); ++i)
        sum += std::fabs(a.color()[i].r - b.color()[i].r);
    return sum / static_cast<double>(a.color().size());
}

TEST_F(VRayRenderTest, FrameIsIndependentOfThreadsAndCachesRepeatedEvaluations) {
    WeatheringTestMap map;
    plain_weathering(map.rs);
    pv::vray::RenderStats one, three;
    const pv::Film a = render(map, 1, &one);
    const pv::Film b = render(map, 3, &three);
    // A sum of absolute differences is exactly 0 only if every red value matches, so even a
    // last-bit change between thread counts fails here.
    EXPECT_EQ(mean_abs_diff(a, b), 0.0);
    EXPECT_EQ(one.probeRays, three.probeRays);
    // Without hits the two checks below would pass as 0 == 0.
    ASSERT_GT(one.cameraHits, 0u);
    // Two evaluations per hit, but the passes run once per hit.
    EXPECT_EQ(one.evalCalls, 2 * one.cameraHits);
    // The factor 2 is the ambient and the inner occlusion pass, both switched on by
    // plain_weathering. Without the cache the second evaluation would double this to 4 per hit.
    EXPECT_EQ(one.samplerRuns, 2 * one.cameraHits);

    // The facade has both open and occluded places.
    float lo = 1.0f, hi = 0.0f;
    for (const pv::Color4f& c : a.color()) {
        // Pixels with alpha 0 hold no surface, and their colour must not count as an occluded
        // place.
        if (c.a == 0.0f) continue;
        lo = std::min(lo, c.r);
        hi = std::max(hi, c.r);
    }
    EXPECT_LT(lo, 0.7f);
    EXPECT_GT(hi, 0.85f);
}

TEST_F(VRayRenderTest, BakedFalseColoursAreReusedWithoutTracing) {
    WeatheringTestMap map;
    plain_weathering(map.rs);
    map.rs.samples = 16;
    const pv::Film traced = render(map, 2);

    map.rs.reuseMode = 4;
    pv::vray::RenderStats stats4;
    const pv::Film withElement = render(map, 2, &stats4, true);
    const std::vector<pv::Color4f>* element = withElement.buffer(pv::vray::kExtraTexBuffer);
    ASSERT_NE(element, nullptr);
    map.rs.reuseMode = 2;
    const pv::Film falseColours = render(map, 2);
    for (std::size_t i = 0; i < element->size(); ++i) {
        EXPECT_FLOAT_EQ((*element)[i].r, falseColours.color()[i].r);
        EXPECT_FLOAT_EQ((*element)[i].g, falseColours.color()[i].g);
    }

    // The bake as float EXR and as 8-bit PNG. Its alpha is 0: a reader that
    // multiplied the colours by alpha would find no occlusion at all.
    const struct {
        const char* ext;
        double bound;  // mean absolute difference to the traced render
    } formats[] = {{".exr", 1e-3}, {".png", 4e-3}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.ext);
        const std::string path = std::string(::testing::TempDir()) + "patinova_bake_" +
                                 std::to_string(::getpid()) + f.ext;
        std::string error;
        ASSERT_TRUE(pv::write_image(path, falseColours.width(), falseColours.height(),
                                    falseColours.color().data(), &error))
            << error;
        WeatheringTestMap reuse;
        reuse.rs = map.rs;
        reuse.rs.reuseMode = 1;
        reuse.rs.reuseFileName = path;
        pv::vray::RenderStats stats;
        const pv::Film reused = render(reuse, 2, &stats);
        EXPECT_EQ(stats.probeRays, 0u);
        EXPECT_EQ(stats.samplerRuns, 0u);
        // Same pixels: only the image round trip (float, or 8 bits) separates the two.
        EXPECT_LT(mean_abs_diff(traced, reused), f.bound);
        std::remove(path.c_str());
    }
}

}  // namespace
}  // namespace vray
}  // namespace patinova
