// A shading state, a parameter record and the stand-in renderer, ready for
// calling Patinova2 on small analytic scenes.
#pragma once

#include <gtest/gtest.h>

#include "common/option_flags.h"
#include "mi/mi_shader.h"
#include "mock_ray.h"
#include "weathering/patinova2_params.h"
#include "win/win_module.h"

extern "C" {
miBoolean Patinova2(miColor* result, miState* state, void* params);
miBoolean Patinova2_init(miState* state, void* params, miBoolean* init_req);
int Patinova2_version(void);
void miSetModuleHandle(miModuleHandle handle);
}

constexpr miTag kGround = 1;  // instance of the shaded surface
constexpr miTag kOther = 2;   // instance of the surroundings

class ShaderFixture : public ::testing::Test {
  protected:
    // Some tests call this again inside a loop to start each case from an empty scene, so any
    // state a case may change in the record, camera or states must be set anew here.
    void SetUp() override {
        mock_reset();
        miSetModuleHandle(GetModuleOfAddress(reinterpret_cast<const void*>(&mock_reset)));

        p = Patinova2Params{};
        p.occluded_color = {0.0f, 0.0f, 0.0f, 1.0f};
        p.unoccluded_color = {1.0f, 1.0f, 1.0f, 1.0f};
        p.samples = 16;
        p.flags = patinova::mask_flags(patinova::flags::kAmbientOcclusion);
        p.mm_to_internal = 1.0f;
        p.iradius = 1.0f;
        // A texture field multiplies its partner, as radius 1 with a texture value of 2 gives 2,
        // so it starts at 1 and not at the record's zero.
        p.iradius_texture = 1.0f;
        p.ifalloff = 1.0f;
        p.ispread = 0.0f;
        p.ispread_texture = 1.0f;
        p.horizontal_extension = 1.0f;
        p.up_extension = 1.0f;
        p.down_extension = 1.0f;
        p.use_file = patinova::reuse_mode::kFalseColour;
        p.max_gamma = 1.0f;
        p.streak_size = 1.0f;
        p.radius_mult_w = 1.0f;
        p.radius_mult_i = 1.0f;
        p.max_at = 2000.0f;
        p.sill_spread = 10.0f;
        p.sill_length = 1.0f;

        // Holds the addresses of p and attached, not copies, so a test can still edit both after
        // SetUp.
        fn = miFunction{"Patinova2", &p, sizeof p, attached, nullptr};
        cam = miCamera{64, 32, 77, 99};
        st = miState{};
        child = miState{};
        st.type = miRAY_EYE;
        st.camera = &cam;
        st.child = &child;
        st.shader = &fn;
        st.instance = kGround;
        st.sample_id = 3;
        st.environment = 5;
        set_point({0.3f, 0.1f, 0.0f}, {0.0f, 0.0f, 1.0f});
    }

    // Leaving out pri clears the current triangle; tests that depend on its vertex normals or
    // merging pass mock_triangle.
    void set_point(miVector point, miVector normal, const void* pri = nullptr) {
        st.point = point;
        st.normal = normal;
        st.normal_geom = normal;
        st.pri = pri;
    }

    void set_options(std::uint32_t options) { p.flags = patinova::mask_flags(options); }

    // A large horizontal quad at height z.
    int add_plane_z(float z, miTag instance) {
        return mock_add_quad({-100.0f, -100.0f, z}, {200.0f, 0.0f, 0.0f}, {0.0f, 200.0f, 0.0f},
                             instance);
    }

    miColor shade() {
        // The -1 start values make a result the shader failed to write show up in the colour
        // checks.
        miColor r{-1.0f, -1.0f, -1.0f, -1.0f};
        EXPECT_EQ(Patinova2(&r, &st, &p), miTRUE);
        return r;
    }

    Patinova2Params p{};
    // One tag per four-byte slot, indexed by offsetof(field) / 4; zero leaves the record's own
    // value in force.
    miTag attached[sizeof(Patinova2Params) / 4] = {};
    miFunction fn{};
    miCamera cam{};
    miState st{};
    miState child{};
};
