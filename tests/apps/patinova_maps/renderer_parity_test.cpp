// Both renderer paths implement one weathering model: the same map rendered
// through the V-Ray path (the map's own evaluation) and through the
// shader-library path (its translation into "Patinova2") must give the same
// image up to sampling noise.
//
// Each case renders twice per path: the blended colours (reuse mode 0) and
// the false colours (mode 2: AO, IO and sill value in red, green, blue), so
// that a fault shows in the pass it comes from.
//
// Why the bounds hold. Each pixel is an estimate of the same pass values by
// two different samplers with n = Samples directions per pass (the V-Ray
// sampler adds directions where its estimate is still noisy). Both use
// stratified low-discrepancy sequences, so on these smooth integrands the
// error falls faster than 0.5 / sqrt(n); open wall pixels have no noise at
// all. Measured at n = 64 on this scene: mean absolute difference per
// channel 0.002 to 0.005, mean signed difference below 0.0004, PSNR 44 to
// 48 dB. The bounds leave about twice that for noise:
//   - mean absolute difference per channel below 0.008;
//   - PSNR above 40 dB;
//   - the mean signed difference per channel below 0.002: noise averages
//     out over the ~3000 hit pixels, while a bias of one path does not.
// A systematic fault fails them: a radius 10 % short on one side gives a
// bias of 0.006 to 0.012 and 37 to 42 dB, a falloff of 1.2 instead of 1 a
// bias of -0.006 to -0.017. The sill value is small on this scene (a band
// at the sill and stair edges), so its mean over the frame is compared
// relatively (within 10 %).
// The intended departures of the V-Ray evaluator (single-precision fade
// and powers, k = min(1, d / M) at rain edges, invalid directions left out
// of the mean, the sill test over the pass radius) stay well inside these
// bounds.
//
// The figures are printed per case for bench/RESULTS.md. A bigger variant
// (label "slow") renders at four times the pixels and samples.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "pv/facade_scene.h"
#include "pv/image_io.h"
#include "two_renderers.h"

namespace {

using two_renderers::Settings;

struct Case {
    const char* name;
    Settings settings;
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

const Case kCases[] = {
    {"plain AO", {{"AmbientOcclusion", "on"}, {"InsideOcclusion", "off"}}},
    {"IO", {{"AmbientOcclusion", "off"}, {"InsideOcclusion", "on"}}},
    {"streaks built-in",
     {{"AmbientOcclusion", "on"},
      {"InsideOcclusion", "on"},
      {"StreakUseBuiltin", "on"},
      {"StreakForAO", "on"},
      {"StreakAoAmount", "80"},
      {"StreakAoWashLength", "120"}}},
    {"sill Add", {{"AmbientOcclusion", "on"}, {"InsideOcclusion", "off"}, {"SillStyle", "1"}}},
    {"sill Clean", {{"AmbientOcclusion", "on"}, {"InsideOcclusion", "off"}, {"SillStyle", "2"}}},
    {"wind and object id",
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
      {"WindDirection", "50045"}}},
};

struct Agreement {
    double mad[3] = {0, 0, 0};   // mean absolute difference per channel
    double bias[3] = {0, 0, 0};  // mean signed difference (V-Ray - shader library)
    double mean[2][3] = {};      // per path (V-Ray, shader library) and channel
    double psnr = 0;             // over the three channels, peak 1
    std::size_t pixels = 0;      // pixels the camera hits
};

// Over the pixels where hits (a render in mode 0) has alpha > 0.
Agreement compare(const pv::Film& a, const pv::Film& b, const pv::Film& hits) {
    Agreement g;
    double sq = 0;
    for (std::size_t i = 0; i < a.color().size(); ++i) {
        if (hits.color()[i].a == 0.0f) continue;  // background
        const pv::Color4f& x = a.color()[i];
        const pv::Color4f& y = b.color()[i];
        ++g.pixels;
        const double xv[3] = {x.r, x.g, x.b}, yv[3] = {y.r, y.g, y.b};
        for (int c = 0; c < 3; ++c) {
            const double d = xv[c] - yv[c];
            g.mad[c] += std::fabs(d);
            g.bias[c] += d;
            g.mean[0][c] += xv[c];
            g.mean[1][c] += yv[c];
            sq += d * d;
        }
    }
    const double n = g.pixels > 0 ? double(g.pixels) : 1.0;
    for (int c = 0; c < 3; ++c) {
        g.mad[c] /= n;
        g.bias[c] /= n;
        g.mean[0][c] /= n;
        g.mean[1][c] /= n;
    }
    const double mse = sq / (3.0 * n);
    g.psnr = mse > 0 ? 10.0 * std::log10(1.0 / mse) : 99.0;
    return g;
}

void print(const char* name, const char* what, int width, int height, int samples,
           const Agreement& g) {
    std::printf(
        "parity %-20s %-6s %dx%d samples %d: MAD %.4f %.4f %.4f | bias %+.4f %+.4f "
        "%+.4f | PSNR %.1f dB | mean vray %.4f %.4f %.4f, shaderlib %.4f %.4f %.4f\n",
        name, what, width, height, samples, g.mad[0], g.mad[1], g.mad[2], g.bias[0], g.bias[1],
        g.bias[2], g.psnr, g.mean[0][0], g.mean[0][1], g.mean[0][2], g.mean[1][0], g.mean[1][1],
        g.mean[1][2]);
}

void expect_agreement(const Agreement& g, const char* what) {
    for (int c = 0; c < 3; ++c) {
        EXPECT_LT(g.mad[c], 0.008) << what << " channel " << c;
        EXPECT_LT(std::fabs(g.bias[c]), 0.002) << what << " channel " << c;
    }
    EXPECT_GT(g.psnr, 40.0) << what;
}

class RendererParity : public ::testing::TestWithParam<Case> {
  protected:
    // Renders the case in reuse mode 0 or 2 through both paths.
    void Render(pv::SceneDescription& desc, const pv::RayScene& scene, int samples, int mode,
                pv::Film* vray, pv::Film* shaderLib) {
        two_renderers::Host& host = two_renderers::Host::get();
        Settings settings = kCommon;
        settings.push_back({"Samples", std::to_string(samples)});
        settings.push_back({"ReuseMode", std::to_string(mode)});
        for (const auto& s : GetParam().settings) settings.push_back(s);
        std::string error;
        Texmap* map = host.NewMap(settings, &error);
        ASSERT_NE(map, nullptr) << error;
        two_renderers::MentalRayPath mr;
        ASSERT_TRUE(mr.prepare(*map, &error)) << error;
        ASSERT_TRUE(mr.render(desc, 0, shaderLib, &error)) << error;
        ASSERT_TRUE(two_renderers::render_vray(scene, *map, 0, vray, nullptr, &error)) << error;
        ASSERT_EQ(vray->color().size(), shaderLib->color().size());
    }

    void Check(int width, int height, int samples) {
        two_renderers::Host& host = two_renderers::Host::get();
        ASSERT_TRUE(host.ok()) << host.error();
        pv::SceneDescription desc = pv::make_facade_scene();
        desc.width = width;
        desc.height = height;
        // Close to the lower left of the facade: window recesses, sills, the
        // door, the stairs and the sidewalk's kerb fill the frame.
        desc.camera.position = {-250.0f, 420.0f, 260.0f};
        desc.camera.look_at = {-200.0f, -100.0f, 170.0f};
        desc.camera.fov_degrees = 62.0f;
        pv::RayScene scene;
        std::string error;
        ASSERT_TRUE(scene.build(desc, &error)) << error;

        pv::Film vray, shaderLib, vrayFalse, shaderLibFalse;
        ASSERT_NO_FATAL_FAILURE(Render(desc, scene, samples, 0, &vray, &shaderLib));
        ASSERT_NO_FATAL_FAILURE(Render(desc, scene, samples, 2, &vrayFalse, &shaderLibFalse));

        const Agreement colours = compare(vray, shaderLib, vray);
        const Agreement passes = compare(vrayFalse, shaderLibFalse, vray);
        print(GetParam().name, "colour", width, height, samples, colours);
        print(GetParam().name, "false", width, height, samples, passes);
        ASSERT_GT(colours.pixels, std::size_t(width * height / 2));
        expect_agreement(colours, "blended colour");
        expect_agreement(passes, "false colour");
        // The sill value covers few pixels; its frame means agree within 10 %.
        const double sv = passes.mean[0][2], ss = passes.mean[1][2];
        if (sv > 1e-4 || ss > 1e-4) {
            EXPECT_NEAR(sv, ss, 0.1 * std::max(sv, ss));
        }
    }
};

#ifndef PARITY_SLOW
TEST_P(RendererParity, ImagesAgree) {
    Check(64, 48, 64);
}
#else
// The same at four times the pixels and samples (ctest -L slow).
TEST_P(RendererParity, ImagesAgreeAtMoreSamples) {
    Check(128, 96, 256);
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
