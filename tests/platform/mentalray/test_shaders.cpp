// A tiny shader library for the renderer's tests: a Patinova2-compatible
// ambient-occlusion shader (or a test callback run on the real state), an
// environment shader that counts its calls and asks for per-instance init, and
// an output shader that marks pixel (0, 0).
#include <dlfcn.h>

#include <atomic>
#include <cmath>

#include "mi/mi_shader.h"

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void* g_module = nullptr;
template <class F>
F* fn(const char* name) {
    return reinterpret_cast<F*>(dlsym(g_module, name));
}

using Callback = miBoolean(miColor*, miState*, void*);
std::atomic<Callback*> g_callback{nullptr};
std::atomic<int> g_counts[8];
enum { kInit, kEnvCalls, kEmit, kShaderInit, kInstInit, kInstExit, kShaderExit, kOut };

}  // namespace

TEST_EXPORT void test_set_callback(Callback* cb) {
    g_callback.store(cb);
}
TEST_EXPORT int test_count(int which) {
    return g_counts[which].load();
}
TEST_EXPORT void test_reset() {
    for (auto& c : g_counts) c.store(0);
}

TEST_EXPORT void miSetModuleHandle(void* handle) {
    g_module = handle;
}

TEST_EXPORT int Patinova2_version() {
    return 3;
}
TEST_EXPORT void Patinova2_init(miState*, void*, miBoolean*) {
    ++g_counts[kInit];
}

// Plain AO: "Samples" at byte 32, "Iradius" at byte 48, colours at 0 and 16.
TEST_EXPORT miBoolean Patinova2(miColor* result, miState* state, void* params) {
    if (Callback* cb = g_callback.load()) return cb(result, state, params);
    const char* p = static_cast<const char*>(params);
    const miColor occ = *reinterpret_cast<const miColor*>(p);
    const miColor unocc = *reinterpret_cast<const miColor*>(p + 16);
    const miUint n = miUint(*reinterpret_cast<const miInteger*>(p + 32));
    double radius = *reinterpret_cast<const miScalar*>(p + 48);
    double start = radius, stop = radius;
    fn<mi_ray_falloff_fn>("mi_ray_falloff")(state, &start, &stop);
    fn<mi_srandom_fn>("mi_srandom")(long(state->sample_id) * 34429);
    int i = 0;
    double s[2];
    double occl = 0;
    while (fn<mi_sample_fn>("mi_sample")(s, &i, state, 2, &n)) {
        miVector d;
        fn<mi_reflection_dir_diffuse_x_fn>("mi_reflection_dir_diffuse_x")(&d, state, s);
        if (fn<mi_trace_probe_fn>("mi_trace_probe")(state, &d, &state->point))
            occl += 1.0 - state->child->dist / radius;
    }
    fn<mi_ray_falloff_fn>("mi_ray_falloff")(state, &start, &stop);
    const float v = n > 0 ? float(occl / n) : 0.0f;
    result->r = unocc.r + (occ.r - unocc.r) * v;
    result->g = unocc.g + (occ.g - unocc.g) * v;
    result->b = unocc.b + (occ.b - unocc.b) * v;
    result->a = 1;
    return miTRUE;
}

TEST_EXPORT int rainEmitter_version() {
    return 1;
}
TEST_EXPORT void rainEmitter_init(miState*, void* params, miBoolean* req) {
    if (params == nullptr) {
        ++g_counts[kShaderInit];
        *req = miTRUE;
    } else {
        ++g_counts[kInstInit];
    }
}
TEST_EXPORT void rainEmitter_exit(miState*, void* params) {
    ++g_counts[params != nullptr ? kInstExit : kShaderExit];
}
// Environment: the first call of a frame (under the global lock) leaves the
// result alone and writes the raster position into it as a marker.
TEST_EXPORT miBoolean rainEmitter(miColor* result, miState* state, void*) {
    fn<mi_lock_fn>("mi_lock")(state->global_lock);
    ++g_counts[kEnvCalls];
    const bool emit = g_counts[kEmit].load() < g_counts[kInstInit].load();
    if (emit) ++g_counts[kEmit];
    fn<mi_unlock_fn>("mi_unlock")(state->global_lock);
    if (emit) {
        *result = {state->raster_x, state->raster_y, 1, 1};
    } else {
        *result = {0.2f, 0.2f, 0.2f, 0.0f};
    }
    return miTRUE;
}

TEST_EXPORT miBoolean rain_out(miColor*, miState* state, void*) {
    ++g_counts[kOut];
    miImg_image* img = fn<mi_output_image_open_fn>("mi_output_image_open")(state, miRC_IMAGE_RGBA);
    if (img == nullptr) return miFALSE;
    miColor c;
    fn<mi_img_get_color_fn>("mi_img_get_color")(img, &c, 0, 0);
    c.b += 0.7f;
    fn<mi_img_put_color_fn>("mi_img_put_color")(img, &c, 0, 0);
    fn<mi_output_image_close_fn>("mi_output_image_close")(state, miRC_IMAGE_RGBA);
    return miTRUE;
}
