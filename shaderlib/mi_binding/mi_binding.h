// By-name binding of the renderer's mi_ functions.
//
// The renderer hands its module handle to miSetModuleHandle; each wrapper in
// namespace mib resolves its function from that module on first use and
// caches the address. A new handle clears every cached address. A function the
// module does not export makes its wrapper return a neutral value (false, 0,
// nullptr) and is reported once on stderr.
//
// Thread safety: wrappers may be called from any thread. The cache is a table
// of atomic pointers (relaxed loads on the hot path); miSetModuleHandle must
// not run concurrently with shading, as the renderer calls it before
// rendering.
#pragma once

#include <atomic>
#include <cstdarg>

#include "mi/mi_shader.h"

// Every bound function, in one list so the table and the wrappers agree.
#define MIB_FUNCTIONS(X)             \
    X(mi_phen_eval)                  \
    X(mi_trace_probe)                \
    X(mi_ray_falloff)                \
    X(mi_sample)                     \
    X(mi_reflection_dir_diffuse_x)   \
    X(mi_reflection_dir_diffuse)     \
    X(mi_scattering_dir_directional) \
    X(mi_srandom)                    \
    X(mi_render_threads)             \
    X(mi_noise_2d)                   \
    X(mi_noise_3d)                   \
    X(mi_tri_vectors)                \
    X(mi_point_to_object)            \
    X(mi_vector_from_object)         \
    X(mi_normal_from_object)         \
    X(mi_point_from_camera)          \
    X(mi_point_to_raster)            \
    X(mi_db_access)                  \
    X(mi_db_unpin)                   \
    X(mi_lookup_color_texture)       \
    X(mi_call_shader)                \
    X(mi_get_shader_interface)       \
    X(mi_fb_put)                     \
    X(mi_output_image_open)          \
    X(mi_output_image_close)         \
    X(mi_img_get_color)              \
    X(mi_img_put_color)              \
    X(mi_mem_int_allocate)           \
    X(mi_mem_int_release)            \
    X(mi_lock)                       \
    X(mi_unlock)                     \
    X(mi_info)                       \
    X(mi_error)

namespace mib {

enum class Fn : int {
#define MIB_ENUM(name) name,
    MIB_FUNCTIONS(MIB_ENUM)
#undef MIB_ENUM
        count
};

extern std::atomic<void*> g_bound[static_cast<int>(Fn::count)];

// Resolves fn from the current module; nullptr when it cannot.
void* bind_slow(Fn fn);

// Sets the module to bind from and clears every cached address.
void set_module(miModuleHandle handle);

template <class F>
inline F* bound(Fn fn) {
    void* p = g_bound[static_cast<int>(fn)].load(std::memory_order_relaxed);
    if (p == nullptr) p = bind_slow(fn);
    return reinterpret_cast<F*>(p);
}

#define MIB_CALL(name, fallback, ...)         \
    do {                                      \
        auto* f = bound<name##_fn>(Fn::name); \
        if (f == nullptr) return fallback;    \
        return f(__VA_ARGS__);                \
    } while (0)

inline void* mi_phen_eval(miState* s, void* p) {
    MIB_CALL(mi_phen_eval, p, s, p);
}
inline miBoolean mi_trace_probe(miState* s, const miVector* d, const miVector* o) {
    MIB_CALL(mi_trace_probe, miFALSE, s, d, o);
}
inline miBoolean mi_ray_falloff(miState* s, double* start, double* stop) {
    MIB_CALL(mi_ray_falloff, miFALSE, s, start, stop);
}
inline miBoolean mi_sample(double* sample, int* instance, miState* s, miUshort dim,
                           const miUint* n) {
    MIB_CALL(mi_sample, miFALSE, sample, instance, s, dim, n);
}
inline void mi_reflection_dir_diffuse_x(miVector* d, miState* s, const double sample[2]) {
    MIB_CALL(mi_reflection_dir_diffuse_x, , d, s, sample);
}
inline void mi_reflection_dir_diffuse(miVector* d, miState* s) {
    MIB_CALL(mi_reflection_dir_diffuse, , d, s);
}
inline void mi_scattering_dir_directional(miVector* d, miState* s, miScalar directionality) {
    MIB_CALL(mi_scattering_dir_directional, , d, s, directionality);
}
inline void mi_srandom(long seed) {
    MIB_CALL(mi_srandom, , seed);
}
// 0 when the renderer does not say.
inline int mi_render_threads(const miState* s) {
    MIB_CALL(mi_render_threads, 0, s);
}
inline miScalar mi_noise_2d(miScalar u, miScalar v) {
    MIB_CALL(mi_noise_2d, 0.0f, u, v);
}
inline miScalar mi_noise_3d(const miVector* p) {
    MIB_CALL(mi_noise_3d, 0.0f, p);
}
inline miBoolean mi_tri_vectors(miState* s, int which, int ind, miVector** a, miVector** b,
                                miVector** c) {
    MIB_CALL(mi_tri_vectors, miFALSE, s, which, ind, a, b, c);
}
inline void mi_point_to_object(miState* s, miVector* r, const miVector* v) {
    MIB_CALL(mi_point_to_object, , s, r, v);
}
inline void mi_vector_from_object(miState* s, miVector* r, const miVector* v) {
    MIB_CALL(mi_vector_from_object, , s, r, v);
}
inline void mi_normal_from_object(miState* s, miVector* r, const miVector* v) {
    MIB_CALL(mi_normal_from_object, , s, r, v);
}
inline void mi_point_from_camera(miState* s, miVector* r, const miVector* v) {
    MIB_CALL(mi_point_from_camera, , s, r, v);
}
inline void mi_point_to_raster(miState* s, miVector* r, const miVector* v) {
    MIB_CALL(mi_point_to_raster, , s, r, v);
}
inline void* mi_db_access(miTag tag) {
    MIB_CALL(mi_db_access, nullptr, tag);
}
inline void mi_db_unpin(miTag tag) {
    MIB_CALL(mi_db_unpin, , tag);
}
inline miBoolean mi_lookup_color_texture(miColor* c, miState* s, miTag tex, miVector* coord) {
    MIB_CALL(mi_lookup_color_texture, miFALSE, c, s, tex, coord);
}
inline miBoolean mi_call_shader(miColor* r, miShader_type type, miState* s, miTag shader) {
    MIB_CALL(mi_call_shader, miFALSE, r, type, s, shader);
}
inline miShaderInterface* mi_get_shader_interface(int version) {
    MIB_CALL(mi_get_shader_interface, nullptr, version);
}
inline miBoolean mi_fb_put(miState* s, std::size_t index, void* data) {
    MIB_CALL(mi_fb_put, miFALSE, s, index, data);
}
inline miImg_image* mi_output_image_open(miState* s, miUint index) {
    MIB_CALL(mi_output_image_open, nullptr, s, index);
}
inline void mi_output_image_close(miState* s, miUint index) {
    MIB_CALL(mi_output_image_close, , s, index);
}
inline void mi_img_get_color(miImg_image* img, miColor* c, int x, int y) {
    MIB_CALL(mi_img_get_color, , img, c, x, y);
}
inline void mi_img_put_color(miImg_image* img, const miColor* c, int x, int y) {
    MIB_CALL(mi_img_put_color, , img, c, x, y);
}
inline void* mi_mem_int_allocate(const char* file, int line, std::size_t size) {
    MIB_CALL(mi_mem_int_allocate, nullptr, file, line, size);
}
inline void mi_mem_int_release(void* p) {
    MIB_CALL(mi_mem_int_release, , p);
}
inline void mi_lock(miLock l) {
    MIB_CALL(mi_lock, , l);
}
inline void mi_unlock(miLock l) {
    MIB_CALL(mi_unlock, , l);
}

#undef MIB_CALL

// Log lines: formatted here, handed to the renderer as one "%s" argument.
void mi_info(const char* fmt, ...);
void mi_error(const char* fmt, ...);

}  // namespace mib
