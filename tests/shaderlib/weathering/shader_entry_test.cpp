// The shader entry: early returns, output modes, masked flags, framebuffer,
// state restoration and the exports of the built library.
#include <cmath>

#include "shader_fixture.h"

// The stand-in renderer's falloff, set here as a renderer would before a call.
extern "C" miBoolean mi_ray_falloff(miState* state, double* start, double* stop);

namespace {

using namespace patinova;

class ShaderEntry : public ShaderFixture {
  protected:
    // Ground with an overhang at 0.5: the outer pass gives 0.5 (R 1, F 1).
    void overhang_scene() {
        add_plane_z(0.0f, kGround);
        add_plane_z(0.5f, kOther);
    }
};

void expect_color(const miColor& c, float r, float g, float b, float a) {
    EXPECT_NEAR(c.r, r, 1e-6f);
    EXPECT_NEAR(c.g, g, 1e-6f);
    EXPECT_NEAR(c.b, b, 1e-6f);
    EXPECT_NEAR(c.a, a, 1e-6f);
}

TEST_F(ShaderEntry, ShadowAndDisplacementGiveTransparentBlackWithoutProbing) {
    for (miRay_type type : {miRAY_SHADOW, miRAY_DISPLACE}) {
        SetUp();
        overhang_scene();
        st.type = type;
        expect_color(shade(), 0, 0, 0, 0);
        EXPECT_EQ(mock_counters().probes, 0);
    }
}

TEST_F(ShaderEntry, NoPassGivesUnoccludedColour) {
    overhang_scene();
    p.use_file = reuse_mode::kTrace;
    p.samples = 0;  // passes yield 0
    expect_color(shade(), 1, 1, 1, 1);
    p.samples = 16;
    set_options(0);  // no pass at all
    expect_color(shade(), 1, 1, 1, 1);
    EXPECT_EQ(mock_counters().probes, 0);
}

TEST_F(ShaderEntry, BlendsByTheOcclusionValue) {
    overhang_scene();
    p.use_file = reuse_mode::kTrace;
    p.occluded_color = {0.2f, 0.4f, 0.0f, 1.0f};
    p.unoccluded_color = {1.0f, 0.0f, 0.6f, 0.0f};
    expect_color(shade(), 0.6f, 0.2f, 0.3f, 0.5f);
}

// Flags are unmasked before any bit is tested: a raw (unmasked) outer-pass bit
// does not switch the outer pass on, and a stored value equal to the mask
// carries no options.
TEST_F(ShaderEntry, FlagsAreUnmasked) {
    overhang_scene();
    EXPECT_NEAR(shade().r, 0.5f, 1e-6f);
    p.flags = static_cast<miInteger>(flags::kAmbientOcclusion);
    EXPECT_EQ(shade().r, 0.0f);
    p.flags = static_cast<miInteger>(kFlagsMask);
    expect_color(shade(), 0, 0, 0, 0);
}

TEST_F(ShaderEntry, ReadsTheStoredImageInModeOne) {
    const struct {
        std::uint32_t options;
        float expected;
    } cases[] = {
        {flags::kAmbientOcclusion, static_cast<float>(std::pow(0.5, double{2.2f}))},
        {flags::kInsideOcclusion, static_cast<float>(std::pow(double{0.8f}, double{2.2f}))},
        {flags::kInsideOcclusion | flags::kAmbientOcclusion,
         static_cast<float>(std::pow(double{0.8f}, double{2.2f}))},
    };
    for (const auto& c : cases) {
        SetUp();
        constexpr miTag kImage = 42;
        mock_set_color(kImage, {0.5f, 0.8f, 0.1f, 1.0f});
        set_options(c.options);
        p.use_file = reuse_mode::kReadImage;
        p.values_in_file = kImage;
        p.max_gamma = 2.2f;
        expect_color(shade(), 1 - c.expected, 1 - c.expected, 1 - c.expected, 1);
        EXPECT_EQ(mock_counters().probes, 0);
    }
}

TEST_F(ShaderEntry, ModeOneWithoutImageTraces) {
    overhang_scene();
    p.use_file = reuse_mode::kReadImage;
    p.values_in_file = miNULLTAG;
    expect_color(shade(), 0.5f, 0.5f, 0.5f, 1.0f);
}

TEST_F(ShaderEntry, FramebufferReceivesResultOrFalseColour) {
    const struct {
        int mode;
        bool enabled;
        int puts;
        miColor expected;
    } cases[] = {
        {reuse_mode::kTraceAndColour, true, 1, {0.5f, 0.5f, 0.5f, 1.0f}},
        {reuse_mode::kTraceAndValues, true, 1, {0.5f, 0.0f, 0.0f, 0.0f}},
        {reuse_mode::kTraceAndValues, false, 0, {0, 0, 0, 0}},
        {reuse_mode::kTrace, true, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SetUp();
        overhang_scene();
        mock_enable_framebuffer(c.enabled);
        p.use_file = c.mode;
        const miColor r = shade();
        expect_color(r, 0.5f, 0.5f, 0.5f, 1.0f);
        const MockCounters k = mock_counters();
        EXPECT_EQ(k.fb_puts, c.puts) << c.mode;
        EXPECT_EQ(k.interfaces, 0) << "interface released";
        if (c.puts > 0) {
            expect_color(k.fb_last, c.expected.r, c.expected.g, c.expected.b, c.expected.a);
        }
    }
}

TEST_F(ShaderEntry, AttachedParametersAreEvaluated) {
    overhang_scene();
    constexpr miTag kMap = 11;
    const float radius_mult = 2.0f;
    mock_set_phen_value(kMap, &radius_mult, sizeof radius_mult);
    attached[offsetof(Patinova2Params, iradius_texture) / 4] = kMap;
    EXPECT_NEAR(shade().r, 0.75f, 1e-6f);  // R = 1 x 2
}

// Everything the shader changes for its probes is back as it was: point,
// normal, environment, current primitive, ray falloff, pinned records and
// the framebuffer interface; the seed of the outer pass comes from the state.
TEST_F(ShaderEntry, StateIsRestored) {
    const int ground = add_plane_z(0.0f, kGround);
    add_plane_z(0.5f, kOther);
    mock_add_box({0.5f, -1.0f, 0.0f}, {1.5f, 1.0f, 0.3f}, kOther);
    mock_set_label(kOther, 9);
    mock_enable_framebuffer(1);
    set_point({0.3f, 0.1f, 0.0f}, {0, 0, 1}, mock_triangle(ground));
    st.type = miRAY_ENVIRONMENT;
    set_options(flags::kAmbientOcclusion | flags::kInsideOcclusion | flags::kMergeObjects |
                flags::kOptimizeThin | flags::kStreakForAO | flags::kStreakUseBuiltin |
                flags::kRainEdge);
    p.flags2 = static_cast<miInteger>(flags2::kDryArea | flags2::kUseBuiltinWindMap);
    p.sill_edge = sill_edge::kAdd;
    p.sill_width = 5.0f;
    p.ispread = 60.0f;
    p.surface_offset = 1.0f;
    p.mm_to_internal = 0.01f;
    p.streak_ao_amount = 0.5f;
    p.use_file = reuse_mode::kTraceAndValues;
    p.samples = 32;

    const miState before = st;
    const MockCounters k0 = mock_counters();
    shade();
    const MockCounters k = mock_counters();
    EXPECT_GT(k.probes, 32);
    EXPECT_EQ(st.point.x, before.point.x);
    EXPECT_EQ(st.point.y, before.point.y);
    EXPECT_EQ(st.point.z, before.point.z);
    EXPECT_EQ(st.normal.x, before.normal.x);
    EXPECT_EQ(st.normal.z, before.normal.z);
    EXPECT_EQ(st.environment, before.environment);
    EXPECT_EQ(st.pri, before.pri);
    EXPECT_EQ(k.falloff_start, k0.falloff_start);
    EXPECT_EQ(k.falloff_stop, k0.falloff_stop);
    EXPECT_EQ(k.pins, 0);
    EXPECT_EQ(k.interfaces, 0);
    EXPECT_EQ(k.last_seed, static_cast<long>(st.sample_id * 34429));
}

// The ray falloff the call found is the one it leaves, whether its passes
// probe, return before probing (follow-up slope on a level surface) or do
// not run; the probes see the pass's falloff (radius 1 reaches the overhang
// at 0.5, a falloff of 0.1 found before the call does not limit them).
TEST_F(ShaderEntry, RayFalloffFoundIsLeft) {
    const struct {
        const char* name;
        std::uint32_t options;
        int bias_mode;
        float expected;
    } cases[] = {
        {"outer pass", flags::kAmbientOcclusion, 0, 0.5f},
        {"both passes", flags::kAmbientOcclusion | flags::kInsideOcclusion, 0, 0.5f},
        {"slope on a level surface", flags::kAmbientOcclusion, bias_mode::kSlopeUp, 0.0f},
        {"no pass", 0u, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SetUp();
        overhang_scene();
        set_options(c.options);
        p.bias_mode = c.bias_mode;
        double start = 0.1, stop = 0.1;
        mi_ray_falloff(&st, &start, &stop);
        EXPECT_NEAR(shade().r, c.expected, 1e-6f) << c.name;
        const MockCounters k = mock_counters();
        EXPECT_EQ(k.falloff_start, 0.1) << c.name;
        EXPECT_EQ(k.falloff_stop, 0.1) << c.name;
    }
}

// The shared library exports the shader under its undecorated names and binds
// the renderer's functions from the handle it is given.
TEST_F(ShaderEntry, SharedLibraryExports) {
    HMODULE lib = LoadLibraryA(PATINOVA2_MR_FILE);
    ASSERT_NE(lib, nullptr) << GetModuleError();
    for (const char* name : {"Patinova2", "Patinova2_init", "Patinova2_nexit", "Patinova2_version",
                             "miSetModuleHandle"}) {
        EXPECT_NE(GetProcAddress(lib, name), nullptr) << name;
    }
    auto version =
        reinterpret_cast<mi_shader_version_fn*>(GetProcAddress(lib, "Patinova2_version"));
    auto bind =
        reinterpret_cast<mi_set_module_handle_fn*>(GetProcAddress(lib, "miSetModuleHandle"));
    auto shader = reinterpret_cast<mi_shader_fn*>(GetProcAddress(lib, "Patinova2"));
    ASSERT_TRUE(version && bind && shader);
    EXPECT_EQ(version(), 3);
    bind(GetModuleOfAddress(reinterpret_cast<const void*>(&mock_reset)));
    overhang_scene();
    miColor r{};
    EXPECT_EQ(shader(&r, &st, &p), miTRUE);
    EXPECT_NEAR(r.r, 0.5f, 1e-6f);
    FreeLibrary(lib);
}

}  // namespace
