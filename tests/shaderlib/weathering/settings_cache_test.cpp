// The per-thread copy of the last record's settings: a record whose bytes or
// unit scale changed is read again, the attached-shader path is read on every
// call, the state's part (curved-triangle switch, shading point) follows each
// state, and what the pipeline changes in its settings stays out of the copy.
// A thread started for a call has an empty copy, so it gives the result
// without any earlier record.
#include <thread>

#include "shader_fixture.h"
#include "weathering/read_settings.h"

namespace {

using namespace patinova;
using namespace patinova::weathering;

template <class F>
auto on_fresh_thread(F f) -> decltype(f()) {
    decltype(f()) r{};
    std::thread t([&] { r = f(); });
    t.join();
    return r;
}

class SettingsCache : public ShaderFixture {
  protected:
    ShadeSettings read() {
        ShadeSettings s;
        read_settings(&st, &p, &s);
        return s;
    }
};

// Each case changes one field of a record this thread has just read (the
// first and the last field of the record among them): the settings follow,
// as a thread that never saw the first record reads them.
TEST_F(SettingsCache, AChangedFieldIsReadAgain) {
    const struct {
        const char* name;
        void (*change)(Patinova2Params&);
        float (*value)(const ShadeSettings&);
    } cases[] = {
        {"occluded red (first field)", [](Patinova2Params& q) { q.occluded_color.r = 0.25f; },
         [](const ShadeSettings& s) { return s.pass.color.occluded.r; }},
        {"radius", [](Patinova2Params& q) { q.iradius = 2.0f; },
         [](const ShadeSettings& s) { return s.pass.radius.radius; }},
        {"flags", [](Patinova2Params& q) { q.flags = mask_flags(flags::kInsideOcclusion); },
         [](const ShadeSettings& s) { return static_cast<float>(s.flags); }},
        {"unit scale", [](Patinova2Params& q) { q.mm_to_internal = 2.0f; },
         [](const ShadeSettings& s) { return s.pass.streak.ao_wash_length; }},
        {"more sill (last field)", [](Patinova2Params& q) { q.more_sill = 0.5f; },
         [](const ShadeSettings& s) { return s.pass.streak.more_sill; }},
    };
    for (const auto& c : cases) {
        SetUp();
        set_options(flags::kAmbientOcclusion | flags::kStreakForAO);
        p.streak_ao_len = 3.0f;
        const ShadeSettings before = read();
        c.change(p);
        const ShadeSettings after = read();
        const ShadeSettings fresh = on_fresh_thread([&] { return read(); });
        EXPECT_NE(c.value(after), c.value(before)) << c.name;
        EXPECT_EQ(c.value(after), c.value(fresh)) << c.name;
        EXPECT_EQ(after.pass.unit, fresh.pass.unit) << c.name;
    }
}

// A shader attached to "Iradius" is evaluated on every call, though the
// record's bytes stay the same.
TEST_F(SettingsCache, AttachedShadersAreEvaluatedEveryCall) {
    constexpr miTag kRadiusShader = 7;
    attached[offsetof(Patinova2Params, iradius) / 4] = kRadiusShader;
    for (float v : {2.0f, 3.0f, 2.0f}) {
        mock_set_phen_value(kRadiusShader, &v, sizeof v);
        EXPECT_EQ(read().pass.radius.radius, v);
    }
}

// SkipCurved with merging and a large bias: on a curved triangle merging is
// off (so is the hit filter) and the bias is clamped; the same record read at
// flat and curved triangles in turn gives each state its own.
TEST_F(SettingsCache, CurvedTriangleSwitchAndPointFollowEachState) {
    const int flat_tri = add_plane_z(0.0f, kGround);
    const int curved_tri = add_plane_z(-1.0f, kGround);
    mock_set_vertex_normals(curved_tri, {0, 0, 1}, {0.1f, 0, 0.995f}, {0, 0.1f, 0.995f});
    set_options(flags::kAmbientOcclusion | flags::kSkipCurved | flags::kMergeObjects);
    p.bias_x = 5.0f;
    for (int round = 0; round < 2; ++round) {
        for (const bool curved : {false, true}) {
            const miVector point{curved ? 0.7f : 0.3f, 0.1f * round, curved ? -1.0f : 0.0f};
            set_point(point, {0, 0, 1}, mock_triangle(curved ? curved_tri : flat_tri));
            const ShadeSettings s = read();
            EXPECT_EQ(s.pass.filter.merge, !curved) << curved;
            EXPECT_EQ(s.pass.filter.enabled, !curved) << curved;
            EXPECT_EQ((s.flags & flags::kMergeObjects) != 0, !curved) << curved;
            EXPECT_EQ(s.pass.bias.bias.x, curved ? 1.0f : 5.0f) << curved;
            EXPECT_EQ(s.pass.p0.x, point.x);
            EXPECT_EQ(s.pass.p0.y, point.y);
            EXPECT_EQ(s.pass.p0.z, point.z);
        }
    }
}

// The sill pass replaces the radius and spread and clears the sill style in
// the call's settings; later calls with the same record still run it.
TEST_F(SettingsCache, RepeatedCallsGiveTheFirstCallsResult) {
    mock_add_quad({-1.0f, -10.0f, -10.0f}, {0.0f, 20.0f, 0.0f}, {0.0f, 0.0f, 20.0f}, kGround);
    mock_add_box({-1.0f, -2.0f, -0.2f}, {0.0f, 2.0f, 0.0f}, kOther);
    set_point({-1.0f, 1.9f, 0.3f}, {1, 0, 0}, mock_triangle(0));
    set_options(flags::kAmbientOcclusion);
    p.sill_edge = sill_edge::kAdd;
    p.mm_to_internal = 0.01f;
    p.sill_width = 3.0f;
    p.sill_length = 1.0f;
    p.sill_spread = 0.0f;
    p.bias_z = 1.0f;
    p.samples = 4;
    const miColor first = on_fresh_thread([&] { return shade(); });
    ASSERT_GT(first.b, 0.1f);
    for (int i = 0; i < 3; ++i) {
        const miColor again = shade();
        EXPECT_EQ(again.r, first.r);
        EXPECT_EQ(again.g, first.g);
        EXPECT_EQ(again.b, first.b);
        EXPECT_EQ(again.a, first.a);
    }
}

}  // namespace
