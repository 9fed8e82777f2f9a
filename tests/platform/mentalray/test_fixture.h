// Shared set-up of the renderer tests: the test shader library, a small scene
// (a floor box under a block) and a way to run code on a real shading state.
#pragma once

#include <dlfcn.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "mi/mi_shader.h"
#include "pv/mr_renderer.h"

extern "C" {
mi_trace_probe_fn mi_trace_probe;
mi_ray_falloff_fn mi_ray_falloff;
mi_sample_fn mi_sample;
mi_reflection_dir_diffuse_x_fn mi_reflection_dir_diffuse_x;
mi_reflection_dir_diffuse_fn mi_reflection_dir_diffuse;
mi_scattering_dir_directional_fn mi_scattering_dir_directional;
mi_srandom_fn mi_srandom;
mi_render_threads_fn mi_render_threads;
mi_noise_2d_fn mi_noise_2d;
mi_noise_3d_fn mi_noise_3d;
mi_tri_vectors_fn mi_tri_vectors;
mi_point_to_object_fn mi_point_to_object;
mi_vector_from_object_fn mi_vector_from_object;
mi_normal_from_object_fn mi_normal_from_object;
mi_point_from_camera_fn mi_point_from_camera;
mi_point_to_raster_fn mi_point_to_raster;
mi_db_access_fn mi_db_access;
mi_phen_eval_fn mi_phen_eval;
mi_call_shader_fn mi_call_shader;
mi_get_shader_interface_fn mi_get_shader_interface;
mi_fb_put_fn mi_fb_put;
mi_mem_int_allocate_fn mi_mem_int_allocate;
mi_mem_int_release_fn mi_mem_int_release;
}

namespace pvtest {

// Runs `body` inside the test library's Patinova2 on the state the renderer
// shades (single-threaded use only).
inline std::function<void(miColor*, miState*, void*)>& shading_body() {
    static std::function<void(miColor*, miState*, void*)> body;
    return body;
}
inline miBoolean trampoline(miColor* r, miState* s, void* p) {
    if (shading_body()) shading_body()(r, s, p);
    return miTRUE;
}

struct TestLibrary {
    void* handle = dlopen(PV_TEST_SHADERS, RTLD_NOW | RTLD_LOCAL);
    template <class F>
    F* get(const char* name) const {
        return reinterpret_cast<F*>(dlsym(handle, name));
    }
    void set_body(std::function<void(miColor*, miState*, void*)> body) const {
        shading_body() = std::move(body);
        using SetCb = void(miBoolean(*)(miColor*, miState*, void*));
        get<SetCb>("test_set_callback")(shading_body() ? trampoline : nullptr);
    }
    int count(int which) const { return get<int(int)>("test_count")(which); }
    void reset() const { get<void()>("test_reset")(); }
    ~TestLibrary() {
        set_body(nullptr);
        dlclose(handle);
    }
};
enum { kInit, kEnvCalls, kEmit, kShaderInit, kInstInit, kInstExit, kShaderExit, kOut };

// Floor box (label 11) with its top at z = 0, a block (label 12) from z = 2
// to z = 3 modelled around its centre, a camera at z = 10 looking down.
inline pv::SceneDescription small_scene(int w = 48, int h = 32) {
    pv::SceneDescription s;
    pv::SceneObject floor;
    floor.mesh = pv::make_box({-5, -5, -1}, {9, 5, 0});
    floor.label = 11;
    pv::make_transform(pv::Matrix4f{}, &floor.transform);
    pv::SceneObject block;
    block.mesh = pv::make_box({-1, -1, -0.5f}, {1, 1, 0.5f});
    block.label = 12;
    pv::make_transform(pv::translate({0, 0, 2.5f}), &block.transform);
    s.objects = {floor, block};
    s.camera.position = {0.3f, 0.2f, 10};
    s.camera.look_at = {0.3f, 0.2f, 0};
    s.camera.up = {0, 1, 0};
    s.camera.fov_degrees = 60;
    s.width = w;
    s.height = h;
    return s;
}

}  // namespace pvtest
