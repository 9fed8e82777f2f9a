// The renderer's shader interface: the types a shader library compiles against
// and the mi_ functions the renderer exports from its module.
//
// A shader library never links against the renderer. The renderer hands its
// module handle to the library's miSetModuleHandle export, and the library
// resolves each mi_ function by name from that module (see
// shaderlib/mi_binding). The typedefs ending in _fn below are the exact
// signatures the renderer exports under the name without the suffix, with C
// linkage.
//
// Thread safety: every mi_ function may be called from any render thread with
// that thread's own state. mi_lock/mi_unlock on the state's global lock is the
// only lock the renderer offers to shaders.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef int miBoolean;
typedef int miInteger;
typedef float miScalar;
typedef std::uint32_t miUint;
typedef std::uint16_t miUshort;
typedef std::uint32_t miTag;  // database reference; 0 is "none"
typedef void* miModuleHandle;

enum { miFALSE = 0, miTRUE = 1 };
enum { miNULLTAG = 0 };

struct miVector {
    miScalar x, y, z;
};
struct miColor {
    miScalar r, g, b, a;
};
static_assert(sizeof(miVector) == 12, "miVector is three floats");
static_assert(sizeof(miColor) == 16, "miColor is four floats");

// Why the renderer called the shader.
enum miRay_type {
    miRAY_EYE = 0,
    miRAY_TRANSPARENT,
    miRAY_REFLECT,
    miRAY_REFRACT,
    miRAY_LIGHT,
    miRAY_SHADOW,
    miRAY_ENVIRONMENT,
    miRAY_NONE,
    miRAY_DISPLACE,
    miRAY_OUTPUT,
    miRAY_PROBE
};

// What kind of shader mi_call_shader runs.
enum miShader_type { miSHADER_TEXTURE = 0, miSHADER_MATERIAL, miSHADER_OUTPUT, miSHADER_OTHER };

// Which vectors mi_tri_vectors returns.
enum { miTRI_NORMALS = 'n', miTRI_POINTS = 'p' };

// Which output image mi_output_image_open opens.
enum { miRC_IMAGE_RGBA = 0 };

// Lock handle; the renderer's global lock is state->global_lock.
typedef void* miLock;

// An instance record as mi_db_access returns it for an instance tag.
struct miInstance {
    miUint label;  // object identifier stored by the host; 0 when none
    miTag item;    // the object the instance places
    miUint reserved[6];
};

// A shader call as the renderer keeps it: the shader's name, its parameter
// record (laid out from the declaration) and, for each 4-byte word of that
// record, the tag of the shader attached to the parameter starting there
// (0 when nothing is attached).
struct miFunction {
    const char* name;
    void* params;
    miUint params_size;
    const miTag* attached;  // params_size / 4 entries
    void* user;             // per-instance user data of the shader, renderer-owned
};

// Camera settings shaders read.
struct miCamera {
    miInteger x_resolution;
    miInteger y_resolution;
    miTag environment;  // environment shader of the camera; 0 when none
    miTag buffertag;    // the frame-buffer set of the render (user framebuffers)
};

// The shading state. The renderer owns it; a shader may change point, normal,
// environment, pri and dir for its own probes and restores them before
// returning.
struct miState {
    const miState* parent;
    miState* child;  // state of the last probe: point, normal, normal_geom, dist, instance
    miRay_type type;
    miCamera* camera;
    miLock global_lock;

    miVector org;          // ray origin
    miVector dir;          // ray direction (unit)
    double dist;           // hit distance along dir
    miVector point;        // shading point, internal space
    miVector normal;       // shading normal (unit, faces the ray)
    miVector normal_geom;  // geometric normal (unit, faces the ray)
    double dot_nd;         // normal . dir
    miScalar bary[4];      // barycentric coordinates of point in the triangle
    const void* pri;       // current primitive; probes skip it; nullptr: skip nothing
    miTag instance;        // instance being shaded
    miTag environment;     // environment shader in force

    miScalar raster_x, raster_y;  // raster position of the sample
    miInteger thread;             // render thread index
    miUint sample_id;             // per-state integer that differs between samples

    miFunction* shader;  // the shader being called
    void* renderer;      // renderer-private per-sample data; shaders do not touch it
};

// Framebuffer access, from mi_get_shader_interface.
struct miShaderInterface {
    // Index of the user framebuffer called name in the frame-buffer set fb;
    // false when there is none.
    miBoolean (*framebuffer_get_index)(miShaderInterface* iface, miTag fb, const char* name,
                                       std::size_t* index);
    void (*release)(miShaderInterface* iface);
};

// An output image, from mi_output_image_open.
struct miImg_image;

// --- Exported functions (the renderer exports each under its name) ---

// Parameters.
typedef void* mi_phen_eval_fn(miState* state, void* param);
// Probe rays.
typedef miBoolean mi_trace_probe_fn(miState* state, const miVector* dir, const miVector* org);
typedef miBoolean mi_ray_falloff_fn(miState* state, double* start, double* stop);
// Sampling.
typedef miBoolean mi_sample_fn(double* sample, int* instance, miState* state, miUshort dimension,
                               const miUint* n);
typedef void mi_reflection_dir_diffuse_x_fn(miVector* dir, miState* state, const double sample[2]);
typedef void mi_reflection_dir_diffuse_fn(miVector* dir, miState* state);
typedef void mi_scattering_dir_directional_fn(miVector* dir, miState* state,
                                              miScalar directionality);
typedef void mi_srandom_fn(long seed);
// Threads the renderer shades the state's frame on (at least 1), for a
// shader that shares out work of its own.
typedef int mi_render_threads_fn(const miState* state);
// Noise (smooth, 0..1).
typedef miScalar mi_noise_2d_fn(miScalar u, miScalar v);
typedef miScalar mi_noise_3d_fn(const miVector* p);
// Geometry.
typedef miBoolean mi_tri_vectors_fn(miState* state, int which, int ind, miVector** a, miVector** b,
                                    miVector** c);
typedef void mi_point_to_object_fn(miState* state, miVector* r, const miVector* v);
typedef void mi_vector_from_object_fn(miState* state, miVector* r, const miVector* v);
typedef void mi_normal_from_object_fn(miState* state, miVector* r, const miVector* v);
typedef void mi_point_from_camera_fn(miState* state, miVector* r, const miVector* v);
typedef void mi_point_to_raster_fn(miState* state, miVector* r, const miVector* v);
// Scene data.
typedef void* mi_db_access_fn(miTag tag);
typedef void mi_db_unpin_fn(miTag tag);
// Textures and shaders.
typedef miBoolean mi_lookup_color_texture_fn(miColor* col, miState* state, miTag tex,
                                             miVector* coord);
typedef miBoolean mi_call_shader_fn(miColor* result, miShader_type type, miState* state,
                                    miTag shader);
// Images.
typedef miShaderInterface* mi_get_shader_interface_fn(int version);
typedef miBoolean mi_fb_put_fn(miState* state, std::size_t index, void* data);
typedef miImg_image* mi_output_image_open_fn(miState* state, miUint index);
typedef void mi_output_image_close_fn(miState* state, miUint index);
typedef void mi_img_get_color_fn(miImg_image* image, miColor* color, int x, int y);
typedef void mi_img_put_color_fn(miImg_image* image, const miColor* color, int x, int y);
// Memory, locks, messages.
typedef void* mi_mem_int_allocate_fn(const char* file, int line, std::size_t size);
typedef void mi_mem_int_release_fn(void* ptr);
typedef void mi_lock_fn(miLock lock);
typedef void mi_unlock_fn(miLock lock);
typedef void mi_info_fn(const char* fmt, ...);
typedef void mi_error_fn(const char* fmt, ...);

// Shader-side exports the renderer looks up in a shader library:
//   miBoolean NAME(miColor* result, miState* state, void* params);
//   miBoolean NAME_init(miState* state, void* params, miBoolean* instance_init_req);
//   miBoolean NAME_exit(miState* state, void* params);
//   int NAME_version(void);
//   void miSetModuleHandle(miModuleHandle handle);
typedef miBoolean mi_shader_fn(miColor* result, miState* state, void* params);
typedef miBoolean mi_shader_init_fn(miState* state, void* params, miBoolean* instance_init_req);
typedef miBoolean mi_shader_exit_fn(miState* state, void* params);
typedef int mi_shader_version_fn(void);
typedef void mi_set_module_handle_fn(miModuleHandle handle);

}  // extern "C"
