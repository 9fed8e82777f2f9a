// Both renderer paths implement one weathering model: the same map rendered
// through the V-Ray path (the map's own evaluation) and through the
// shader-library path (its translation into "Patinova2") must give the same
// image up to sampling noise.
//
// Each case renders twice per path: the blended colours (reuse mode 0) and
// the false colours (mode 2: AO, IO and sill value in red, green, blue), so
// that a fault shows in the pass it comes from.
//
// The bounds are in terms of the sampling noise of the two renders, so they
// shrink as the sample count grows and a systematic difference of one path
// cannot hide behind a fixed tolerance:
//   - Frame mean per channel. The difference of the two frame means must lie
//     within 4 standard errors of sampling noise (plus 2e-4 for rounding).
//     The standard error is measured from the frame itself: the per-pixel
//     differences are summed over 4 x 4 pixel blocks, and the spread of the
//     block sums around the mean difference gives the error of the mean.
//     Blocks absorb the correlation of neighbouring pixels, which see
//     similar directions. Noise differs in sign from block to block and
//     averages out; a bias of one path does not.
//   - Mean absolute difference per channel below 0.1 / sqrt(Samples): each
//     pixel is a mean of Samples directions per pass, so its noise falls at
//     least as fast as 1 / sqrt(Samples) (the stratified sequences of both
//     samplers do better on these smooth integrands; measured 0.002 to 0.006
//     at 64 samples).
// A radius 3 % short on one side moves the AO frame mean by 8 to 15
// standard errors on these views; preset 38 with the sill growth squared on
// one side moved the sill mean by 12 %.
// The blended colour combines the passes by max(AO, IO) and the sill rule,
// which are not linear: the less noisy path (the V-Ray sampler adds
// directions where its estimate is noisy) has the smaller upward bias of
// the maximum. Colour frame means may therefore differ by up to half the
// mean absolute difference more, a bound that shrinks with the noise too.
// The intended departures of the V-Ray evaluator (single-precision fade and
// powers, invalid directions left out of the mean) stay well inside these
// bounds.
//
// Two views of the built-in facade: the lower left corner (window recesses,
// sills, door, stairs, the kerb) and a close view below the end of a ground
// floor window sill, where the sill-edge band covers a good part of the
// frame (mean sill value above 0.05).
//
// The figures are printed per case for bench/RESULTS.md. The slow variant
// (label "slow") renders at four times the pixels and samples, checks that
// the per-pixel differences shrink from a quarter of the samples (a fault
// that moves single pixels both ways can keep the frame means level), and
// sweeps the 41 main presets on the built-in facade.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pv/facade_scene.h"
#include "pv/image_io.h"
#include "pv/transform.h"
#include "two_renderers.h"

namespace {

using two_renderers::Settings;

struct View {
    const char* name;
    pv::Point3f position, look_at;
    float fov;
    // The whole scene, camera included, turned by these degrees about x, y
    // and z: the same picture, but object space is no longer world space
    // moved by a translation only.
    pv::Vec3f turn{0.0f, 0.0f, 0.0f};
};

// Close to the lower left of the facade: window recesses, sills, the door,
// the stairs and the sidewalk's kerb fill the frame.
const View kCorner = {"corner", {-250.0f, 420.0f, 260.0f}, {-200.0f, -100.0f, 170.0f}, 62.0f};
// Below the right end of the lower left window's sill: the wall under the
// sill end, the sill itself and the sidewalk.
const View kSillEnd = {"sill end", {-455.0f, 10.0f, 75.0f}, {-465.0f, -100.0f, 60.0f}, 60.0f};
// The same, with the building turned on its plot and tilted a little.
const View kSillEndTurned = {"sill end, turned",
                             {-455.0f, 10.0f, 75.0f},
                             {-465.0f, -100.0f, 60.0f},
                             60.0f,
                             {5.0f, 0.0f, 35.0f}};

struct Case {
    const char* name;
    const View* view;
    Settings settings;
    double minSill;  // the view's sill mean must reach this (0: no check)
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Colours with a different contrast per channel, so that a fault in one
// channel's blend shows.
const Settings kCommon = {
    {"Clean", "0.9 0.85 0.8"}, {"Dirt", "0.1 0.15 0.3"}, {"Radius", "80cm"},
    {"Spread", "90"},          {"Falloff", "1"},         {"SurfaceOffset", "1"},
    {"SillLength", "200cm"},   {"SillWidth", "20"},      {"SillVariation", "75"},
    {"SillSpread", "30"},
};

// Upward sill probes over a wide band: the wall below the sill end is
// marked from the sidewalk up to the sill.
const Settings kSillBand = {{"SillWidth", "40"}, {"SillSpread", "5"}, {"Z", "-50"}};

Settings with(Settings a, const Settings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Settings kBuiltinStreaks = {{"StreakUseBuiltin", "on"},
                                  {"StreakForAO", "on"},
                                  {"StreakAoAmount", "80"},
                                  {"StreakAoWashLength", "120"}};

const Case kCases[] = {
    {"plain AO", &kCorner, {{"AmbientOcclusion", "on"}, {"InsideOcclusion", "off"}}, 0},
    {"IO", &kCorner, {{"AmbientOcclusion", "off"}, {"InsideOcclusion", "on"}}, 0},
    {"streaks built-in", &kCorner,
     with({{"AmbientOcclusion", "on"}, {"InsideOcclusion", "on"}}, kBuiltinStreaks), 0},
    {"wind and object id",
     &kCorner,
     {{"AmbientOcclusion", "on"},
      {"InsideOcclusion", "off"},
      {"StreakUseBuiltin", "on"},
      {"StreakForAO", "on"},
      {"StreakAoAmount", "60"},
      {"UseBuiltinWindMap", "on"},
      {"MaxAt", "1200cm"},
      {"Breakthrough", "50"},
      {"BreakthroughWind", "60"},
      {"BreakthroughObjID", "50"},
      {"Strong", "30"},
      {"Wash", "30"},
      {"WashObjID", "40"},
      {"RadiusMultWind", "50"},
      {"RadiusMultObjID", "60"},
      {"SillStyle", "1"},
      {"MoreSill", "100"},
      {"WindDirection", "50045"}},
     0},
    // The wall is one closed solid: probes from its reveals and recesses
    // pass through its own other faces (rejected) before they reach the
    // sills, stairs and ledges, and the dry probe starts from those hits.
    {"dry area behind rejected hits", &kCorner,
     with({{"AmbientOcclusion", "on"},
           {"InsideOcclusion", "off"},
           {"IgnoreSameObject", "on"},
           {"DryArea", "on"},
           {"Wash", "40"}},
          kBuiltinStreaks),
     0},
    {"rain edge", &kCorner,
     with({{"AmbientOcclusion", "on"}, {"InsideOcclusion", "on"}, {"RainEdge", "on"}},
          kBuiltinStreaks),
     0},
    {"strong streaks", &kCorner,
     with({{"AmbientOcclusion", "on"},
           {"InsideOcclusion", "off"},
           {"StreakAoAmount", "100"},
           {"Strong", "60"},
           {"Breakthrough", "30"},
           {"BreakthroughWorld", "40"},
           {"Wash", "20"}},
          kBuiltinStreaks),
     0},
    // Every sill, the balcony, stairs and wall carry their own object id.
    {"object id variation", &kCorner,
     with({{"AmbientOcclusion", "on"},
           {"InsideOcclusion", "on"},
           {"RadiusMultObjID", "50"},
           {"MoreFalloff", "80"},
           {"WashObjID", "50"},
           {"BreakthroughObjID", "60"},
           {"RadiusMultWorld", "20"},
           {"MoreFalloffWorld", "30"}},
          kBuiltinStreaks),
     0},
    {"sill Add", &kSillEnd,
     with({{"AmbientOcclusion", "on"}, {"InsideOcclusion", "on"}, {"SillStyle", "1"}}, kSillBand),
     0.05},
    {"sill Clean", &kSillEnd,
     with({{"AmbientOcclusion", "on"}, {"InsideOcclusion", "off"}, {"SillStyle", "2"}}, kSillBand),
     0.05},
    // Sill edges grow with height under a wind source; the sill test meets
    // a probe reach beyond the pass radius.
    {"sill growth with wind", &kSillEnd,
     with(with({{"AmbientOcclusion", "on"},
                {"InsideOcclusion", "off"},
                {"SillStyle", "1"},
                {"UseBuiltinWindMap", "on"},
                {"MaxAt", "300cm"},
                {"MoreSill", "200"},
                {"RadiusMultWorld", "20"},
                {"SillLength", "60cm"}},
               kSillBand),
          kBuiltinStreaks),
     0.02},
    // Up axis, bias and the sill wind are turned from object space, and the
    // streak cells and sill noises are looked up in object space (the
    // facade's boxes are modelled around their own centres, and the building
    // is turned).
    {"object space", &kSillEndTurned,
     with(with({{"AmbientOcclusion", "on"},
                {"InsideOcclusion", "off"},
                {"SillStyle", "1"},
                {"RotateWObjectSpace", "on"},
                {"X", "0.3"},
                {"WindDirection", "50045"}},
               kSillBand),
          kBuiltinStreaks),
     0.05},
};

// Agreement of one channel of two renders.
struct Channel {
    double mean[2] = {0, 0};  // V-Ray, shader library
    double diff = 0;          // mean[0] - mean[1]
    double se = 0;            // standard error of diff from sampling noise
    double mad = 0;           // mean absolute difference per pixel
};

struct Agreement {
    Channel ch[3];
    double psnr = 0;         // over the three channels, peak 1 (printed only)
    std::size_t pixels = 0;  // pixels the camera hits
};

constexpr int kBlock = 4;

// Over the pixels where hits (a render in mode 0) has alpha > 0.
Agreement compare(const pv::Film& a, const pv::Film& b, const pv::Film& hits) {
    Agreement g;
    const int w = a.width(), h = a.height();
    const int bw = (w + kBlock - 1) / kBlock, bh = (h + kBlock - 1) / kBlock;
    std::vector<double> blockSum[3];
    std::vector<int> blockCount(std::size_t(bw) * bh, 0);
    for (auto& s : blockSum) s.assign(blockCount.size(), 0.0);
    double sq = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (hits.at(x, y).a == 0.0f) continue;  // background
            const pv::Color4f& p = a.at(x, y);
            const pv::Color4f& q = b.at(x, y);
            const std::size_t blk = std::size_t(y / kBlock) * bw + std::size_t(x / kBlock);
            ++g.pixels;
            ++blockCount[blk];
            const double pv[3] = {p.r, p.g, p.b}, qv[3] = {q.r, q.g, q.b};
            for (int c = 0; c < 3; ++c) {
                const double d = pv[c] - qv[c];
                g.ch[c].mean[0] += pv[c];
                g.ch[c].mean[1] += qv[c];
                g.ch[c].mad += std::fabs(d);
                blockSum[c][blk] += d;
                sq += d * d;
            }
        }
    }
    const double n = g.pixels > 0 ? double(g.pixels) : 1.0;
    for (int c = 0; c < 3; ++c) {
        Channel& k = g.ch[c];
        k.mean[0] /= n;
        k.mean[1] /= n;
        k.mad /= n;
        k.diff = k.mean[0] - k.mean[1];
        // Cluster-robust error of the mean: the block sums' deviations from
        // what the mean difference predicts for them.
        double var = 0;
        for (std::size_t i = 0; i < blockCount.size(); ++i) {
            const double dev = blockSum[c][i] - k.diff * blockCount[i];
            var += dev * dev;
        }
        k.se = std::sqrt(var) / n;
    }
    const double mse = sq / (3.0 * n);
    g.psnr = mse > 0 ? 10.0 * std::log10(1.0 / mse) : 99.0;
    return g;
}

void print(const std::string& name, const char* what, int width, int height, int samples,
           const Agreement& g) {
    std::printf(
        "parity %-30s %-6s %dx%d samples %d: MAD %.4f %.4f %.4f | diff %+.5f %+.5f %+.5f "
        "(%.1f %.1f %.1f se) | PSNR %.1f dB | mean vray %.4f %.4f %.4f, shaderlib %.4f %.4f "
        "%.4f\n",
        name.c_str(), what, width, height, samples, g.ch[0].mad, g.ch[1].mad, g.ch[2].mad,
        g.ch[0].diff, g.ch[1].diff, g.ch[2].diff,
        g.ch[0].se > 0 ? std::fabs(g.ch[0].diff) / g.ch[0].se : 0.0,
        g.ch[1].se > 0 ? std::fabs(g.ch[1].diff) / g.ch[1].se : 0.0,
        g.ch[2].se > 0 ? std::fabs(g.ch[2].diff) / g.ch[2].se : 0.0, g.psnr, g.ch[0].mean[0],
        g.ch[1].mean[0], g.ch[2].mean[0], g.ch[0].mean[1], g.ch[1].mean[1], g.ch[2].mean[1]);
}

// Frame means within sampling noise (plus nonlinear share times the mean
// absolute difference); with madBound > 0 also the mean absolute difference
// per pixel.
void expect_agreement(const Agreement& g, const std::string& what, double madBound,
                      double nonlinearShare = 0.0, double rounding = 2e-4) {
    static const char* const kChannel[3] = {"red", "green", "blue"};
    for (int c = 0; c < 3; ++c) {
        const Channel& k = g.ch[c];
        EXPECT_LE(std::fabs(k.diff), 4.0 * k.se + nonlinearShare * k.mad + rounding)
            << what << ", " << kChannel[c] << ": frame means " << k.mean[0] << " (V-Ray) and "
            << k.mean[1] << " (shader library), standard error " << k.se;
        if (madBound > 0) {
            EXPECT_LT(k.mad, madBound) << what << ", " << kChannel[c];
        }
    }
}

pv::SceneDescription facade(int width, int height, const View* view) {
    pv::SceneDescription desc = pv::make_facade_scene();
    desc.width = width;
    desc.height = height;
    if (view != nullptr) {
        desc.camera.position = view->position;
        desc.camera.look_at = view->look_at;
        desc.camera.fov_degrees = view->fov;
        if (view->turn.x != 0.0f || view->turn.y != 0.0f || view->turn.z != 0.0f) {
            const pv::Matrix4f r = pv::rotate_xyz_degrees(view->turn);
            for (pv::SceneObject& o : desc.objects) {
                const bool ok = pv::make_transform(pv::multiply(r, o.transform.m), &o.transform);
                EXPECT_TRUE(ok);
            }
            desc.camera.position = pv::apply_point(r, desc.camera.position);
            desc.camera.look_at = pv::apply_point(r, desc.camera.look_at);
            desc.camera.up = pv::apply_vector(r, desc.camera.up);
        }
    }
    return desc;
}

// Renders a map in reuse mode `mode` through both paths.
void render_both(Texmap* map, pv::SceneDescription& desc, const pv::RayScene& scene, pv::Film* vray,
                 pv::Film* shaderLib) {
    std::string error;
    two_renderers::MentalRayPath mr;
    ASSERT_TRUE(mr.prepare(*map, &error)) << error;
    ASSERT_TRUE(mr.render(desc, 0, shaderLib, &error)) << error;
    ASSERT_TRUE(two_renderers::render_vray(scene, *map, 0, vray, nullptr, &error)) << error;
    ASSERT_EQ(vray->color().size(), shaderLib->color().size());
}

// The entries of the main preset list named by index (all when empty),
// applied as the main rollout applies them to a new map, rendered on the
// built-in facade from the command line's camera with Samples raised to
// `samples`: the frame means of AO, IO and sill must agree within sampling
// noise, plus `rounding`.
void sweep_presets(const std::vector<int>& only, int width, int height, int samples,
                   double rounding = 2e-4) {
    two_renderers::Host& host = two_renderers::Host::get();
    ASSERT_TRUE(host.ok()) << host.error();
    std::vector<patinova_maps::PresetEntry> entries;
    std::string error;
    ASSERT_TRUE(host.bridge().presets(&entries, &error)) << error;
    ASSERT_EQ(entries.size(), 41u);
    pv::SceneDescription desc = facade(width, height, nullptr);
    pv::RayScene scene;
    ASSERT_TRUE(scene.build(desc, &error)) << error;
    const std::string samplesText = "Samples=" + std::to_string(samples);
    for (const patinova_maps::PresetEntry& e : entries) {
        if (!only.empty() && std::find(only.begin(), only.end(), e.index) == only.end()) continue;
        SCOPED_TRACE(std::to_string(e.index) + " " + e.name);
        Texmap* map = host.NewMap({}, &error);
        ASSERT_NE(map, nullptr) << error;
        ASSERT_TRUE(host.bridge().apply_preset(map, std::to_string(e.index), &error)) << error;
        for (const std::string& s : {samplesText, std::string("ReuseMode=2")})
            ASSERT_TRUE(host.bridge().set_parameter(map, s, &error)) << error;
        pv::Film vray, shaderLib;
        ASSERT_NO_FATAL_FAILURE(render_both(map, desc, scene, &vray, &shaderLib));
        // Hits: every pixel the camera sees (mode 2 has alpha 0 on hits).
        pv::Film hits = shaderLib;
        for (std::size_t i = 0; i < hits.color().size(); ++i) hits.color()[i].a = 1.0f;
        const Agreement g = compare(vray, shaderLib, hits);
        print("preset " + std::to_string(e.index) + " " + e.name, "false", width, height, samples,
              g);
        expect_agreement(g, "preset pass means", 0.0, 0.0, rounding);
    }
}

class RendererParity : public ::testing::TestWithParam<Case> {
  protected:
    void Render(pv::SceneDescription& desc, const pv::RayScene& scene, int samples, int mode,
                pv::Film* vray, pv::Film* shaderLib) {
        two_renderers::Host& host = two_renderers::Host::get();
        Settings settings = kCommon;
        for (const auto& s : GetParam().settings) settings.push_back(s);
        settings.push_back({"Samples", std::to_string(samples)});
        settings.push_back({"ReuseMode", std::to_string(mode)});
        std::string error;
        Texmap* map = host.NewMap(settings, &error);
        ASSERT_NE(map, nullptr) << error;
        render_both(map, desc, scene, vray, shaderLib);
    }

    void Check(int width, int height, int samples) {
        two_renderers::Host& host = two_renderers::Host::get();
        ASSERT_TRUE(host.ok()) << host.error();
        const Case& c = GetParam();
        pv::SceneDescription desc = facade(width, height, c.view);
        pv::RayScene scene;
        std::string error;
        ASSERT_TRUE(scene.build(desc, &error)) << error;

        pv::Film vray, shaderLib, vrayFalse, shaderLibFalse;
        ASSERT_NO_FATAL_FAILURE(Render(desc, scene, samples, 0, &vray, &shaderLib));
        ASSERT_NO_FATAL_FAILURE(Render(desc, scene, samples, 2, &vrayFalse, &shaderLibFalse));

        const Agreement colours = compare(vray, shaderLib, vray);
        const Agreement passes = compare(vrayFalse, shaderLibFalse, vray);
        const std::string name = std::string(c.name) + " (" + c.view->name + ")";
        print(name, "colour", width, height, samples, colours);
        print(name, "false", width, height, samples, passes);
        ASSERT_GT(colours.pixels, std::size_t(width * height / 2));
        const double madBound = 0.1 / std::sqrt(double(samples));
        expect_agreement(colours, "blended colour", madBound, 0.5);
        expect_agreement(passes, "false colour (AO, IO, sill)", madBound);
        if (c.minSill > 0) {
            EXPECT_GE(passes.ch[2].mean[1], c.minSill) << "the view shows too little sill edge";
        }
        if (shrinkFrom > 0) {
            // The per-pixel differences are noise only if they shrink with
            // more samples; a difference of the models stays. At a quarter
            // of the samples noise is at least twice as large; allow 0.75.
            pv::Film vrayFew, shaderLibFew;
            ASSERT_NO_FATAL_FAILURE(Render(desc, scene, shrinkFrom, 2, &vrayFew, &shaderLibFew));
            const Agreement few = compare(vrayFew, shaderLibFew, vray);
            print(name, "false", width, height, shrinkFrom, few);
            static const char* const kPass[3] = {"AO", "IO", "sill"};
            for (int ch = 0; ch < 3; ++ch) {
                EXPECT_LE(passes.ch[ch].mad, 0.75 * few.ch[ch].mad + 2e-4)
                    << kPass[ch] << ": the difference does not shrink from " << shrinkFrom << " to "
                    << samples << " samples";
            }
        }
    }
    int shrinkFrom = 0;  // also render at this many samples and compare
};

#ifndef PARITY_SLOW
TEST_P(RendererParity, ImagesAgree) {
    Check(64, 48, 64);
}

// The street presets shade wide ground where most probes see nothing: an
// estimate whose first directions all miss looks quiet. A sampler that
// stops on such estimates and keeps them gives an AO mean lower by about
// 1e-4 (8 to 10 standard errors at this frame size); the allowance for
// rounding is therefore 2e-5 here, below that.
TEST(RendererParityPresets, StreetPresetsGiveTheSamePassMeans) {
    sweep_presets({19, 20}, 640, 480, 64, 2e-5);
}
#else
// The same at four times the pixels and samples (ctest -L slow).
TEST_P(RendererParity, ImagesAgreeAtMoreSamples) {
    shrinkFrom = 64;
    Check(128, 96, 256);
}

// Every entry of the main preset list, applied as the main rollout applies
// it, on the built-in facade as the command line renders it by default:
// frame means of AO, IO and sill within sampling noise. The presets' own
// sample counts (8 to 32) are raised to 64, so that a bias of a few per
// cent of a pass stands out of the noise.
TEST(RendererParityPresets, AllMainPresetsGiveTheSamePassMeans) {
    sweep_presets({}, 96, 72, 64);
}
#endif

INSTANTIATE_TEST_SUITE_P(Presets, RendererParity, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                             return n;
                         });

}  // namespace
