// Internal records of the renderer shared by its source files: the tag
// database, shader instances, the per-frame data and the per-sample context
// that every miState of a sample points to (miState::renderer).
//
// Thread safety: the database and the frame data are written while a frame
// is prepared and only read while it renders; a ShadeContext belongs to the
// one thread shading its sample.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "mi/mi_shader.h"
#include "pv/camera.h"
#include "pv/film.h"
#include "pv/image_io.h"
#include "pv/mr_declaration.h"
#include "pv/mr_renderer.h"
#include "pv/ray_scene.h"

// The mi_ functions the renderer exports (C linkage, default visibility).
#define MI_RENDERER_EXPORT extern "C" __attribute__((visibility("default")))

namespace pv::mr {

// ---- tag database ---------------------------------------------------------

enum class DbKind { instance, shader, texture, framebuffers };

struct DbEntry {
    DbKind kind;
    void* object;
};

// Inserts an entry; the tag is never reused. 0 when the table is full.
miTag db_insert(DbKind kind, void* object);
void db_remove(miTag tag);
// nullptr for 0, unknown or removed tags. Lock-free.
const DbEntry* db_lookup(miTag tag);
template <class T>
T* db_get(miTag tag, DbKind kind) {
    const DbEntry* e = db_lookup(tag);
    return e != nullptr && e->kind == kind ? static_cast<T*>(e->object) : nullptr;
}

// ---- shader instances -----------------------------------------------------

struct ShaderInstance;
struct ShadeContext;

// The miFunction a shader sees, with the way back to its instance.
struct FunctionRecord {
    miFunction fn;  // first member: a miFunction* converts back to the record
    std::uint32_t magic;
    ShaderInstance* owner;
};
constexpr std::uint32_t kFunctionMagic = 0x50564d46u;

using BuiltinShaderFn = miBoolean (*)(miColor* result, miState* state, const ShaderInstance& self);

// Entry points of a library shader, resolved once per renderer.
struct ShaderCode {
    mi_shader_fn* entry = nullptr;
    mi_shader_init_fn* init = nullptr;
    mi_shader_exit_fn* exit = nullptr;
    BuiltinShaderFn builtin = nullptr;
};

struct ShaderInstance {
    FunctionRecord rec{};
    miTag tag = 0;
    const ShaderDecl* decl = nullptr;
    ShaderCode code;
    std::vector<std::uint32_t> words;  // the parameter record
    std::vector<miTag> attached;       // one per record word
    std::vector<bool> set_by_user;     // one per declared parameter
    bool instance_init = false;        // the shader asked for per-instance init/exit

    char* bytes() { return reinterpret_cast<char*>(words.data()); }
    const char* bytes() const { return reinterpret_cast<const char*>(words.data()); }
};

inline ShaderInstance* instance_of(const miFunction* fn) {
    if (fn == nullptr) return nullptr;
    const auto* rec = reinterpret_cast<const FunctionRecord*>(fn);
    return rec->magic == kFunctionMagic ? rec->owner : nullptr;
}

// Calls a shader instance with the state's shader set to it (restored after).
miBoolean call_instance(ShaderInstance* inst, miColor* result, miState* state);
BuiltinShaderFn find_builtin(const std::string& name);

struct Texture {
    std::string path;
    Image image;
};

struct FramebufferSet {
    std::vector<std::string> names;
};

// ---- frame data -----------------------------------------------------------

// An object's vertices as the shader interface hands them out: its stretch
// of the frame's point and normal arrays (object space; no normals when the
// mesh has none).
struct ObjectData {
    miTag tag = 0;        // instance tag
    miInstance record{};  // what mi_db_access returns
    std::size_t points_at = 0, normals_at = 0;
    std::uint32_t points = 0, normals = 0;
    const Transform* transform = nullptr;
    std::uint32_t geom = 0;
};

constexpr int kMaxFramebuffers = 8;

struct FrameData {
    RayScene scene;
    Camera camera;
    miCamera mi_camera{};
    std::mutex global_lock;
    std::vector<ObjectData> objects;
    // Every object's points and normals in one array each (one allocation
    // for the frame, not two per object: a scene of many small objects
    // would otherwise spend more on the vectors than on their vertices).
    std::vector<miVector> object_points, object_normals;
    Film film;
    RenderSettings settings;
    std::vector<std::string> fb_names;
    miTag fb_tag = 0;
    FramebufferSet fb_set;
    ShaderInstance* material = nullptr;
    ShaderInstance* environment = nullptr;
    std::vector<ShaderInstance*> outputs;
    std::vector<ShaderInstance*> used;  // every instance reachable, for init/exit
};

// Instance tag <-> object: instance entries of the database point here.
struct InstanceEntry {
    FrameData* frame;
    std::uint32_t geom;
};

// The frame about which cosine-weighted directions are distributed: the unit
// normal (+z for a zero vector) and two unit vectors across it.
struct CosineFrame {
    Vec3f n, b1, b2;
};

// mi_sample's points of one two-dimensional sequence with a count, drawn a
// batch ahead (instances first .. first + count - 1), and the cosine
// directions mi_reflection_dir_diffuse_x makes of them about one normal.
// Both are pure functions of what keys them (the sample key of the context,
// the instance, the normal's exact bits), so a call answered from here gets
// the value it would have computed; drawing them together lets the processor
// overlap the independent arithmetic of a batch instead of waiting on each
// square root and sine between two probes.
constexpr unsigned kSampleBatch = 16;
struct SampleBatch {
    bool valid = false;  // for the context's current sample key
    std::uint32_t first = 0, count = 0;
    unsigned last = 0;  // the entry mi_sample handed out last
    double u0[kSampleBatch], u1[kSampleBatch];
    // Directions of entries dirs_from .. count - 1 about the normal dir_key.
    bool dirs_valid = false;
    unsigned dirs_from = 0;
    miVector dir_key{0, 0, 0};
    float dx[kSampleBatch], dy[kSampleBatch], dz[kSampleBatch];
};

// The calling thread, as the address of a byte of its own.
extern __attribute__((tls_model("initial-exec"))) thread_local char t_thread_token;
inline const void* thread_token() {
    return &t_thread_token;
}

// The far end of a probe for a ray falloff's stop distance: a stop of 0 (or
// none) sets no limit, so a pass with radius 0 still sees its hits.
inline float probe_tfar(double stop) {
    return (!(stop > 0.0) || stop >= 3.0e38) ? 3.0e38f : float(stop);
}

// Per-sample data behind miState::renderer.
//
// A context belongs to the thread that made it. A shader may hand copies of
// its state to threads it starts for the span of its call (the rain emitter
// does); the mi_ functions called there work on a context of that thread
// (see foreign_context), so those threads share nothing that is written.
struct ShadeContext {
    FrameData* frame = nullptr;
    double falloff_start = 0;
    double falloff_stop = 0;
    float falloff_tfar = 3.0e38f;  // probe_tfar(falloff_stop); set_falloff keeps them together
    bool has_pixel = false;
    std::uint32_t px = 0, py = 0, sample = 0;
    bool sample_key_valid = false;  // mi_sample's scramble key for sample_key_seed
    long sample_key_seed = 0;
    std::uint32_t sample_key = 0;
    std::uint32_t sample_seed[2] = {0, 0};  // the key combined with dimensions 0 and 1
    SampleBatch samples;                    // valid only with sample_key_valid
    // The cosine-direction frame of the last normal seen (a pure function of
    // the normal's exact bits, so it stays valid from sample to sample).
    bool basis_valid = false;
    miVector basis_key{0, 0, 0};
    CosineFrame basis;
    // The sample's own state: while it probes into `child`, the child's
    // fields that belong to the sample (camera, lock, raster position,
    // thread, sample id, parent, renderer) are set once per sample.
    miState* top = nullptr;
    miState child{};
    Hit probe_hit;  // mi_trace_probe's, kept here so that no probe initialises one
    miColor fb_value[kMaxFramebuffers]{};
    bool fb_written[kMaxFramebuffers]{};
    miColor eval_slot[8]{};
    unsigned eval_next = 0;
    std::vector<ProbeRecord>* recorder = nullptr;
    FrameRayCounts counts;  // the rays traced with this context
    const void* owner_thread = thread_token();
    std::uint64_t serial = next_context_serial();  // tells contexts at one address apart
    bool foreign = false;  // a context of a shader's own thread (foreign_context)

    static std::uint64_t next_context_serial();
};

inline void set_falloff(ShadeContext* ctx, double start, double stop) {
    ctx->falloff_start = start;
    ctx->falloff_stop = stop;
    ctx->falloff_tfar = probe_tfar(stop);
}

// The context of the calling thread for `owner`, a context of another
// thread: the owner's frame and sample, no pixel (framebuffer writes are
// refused), no probe limit, its own child state, sampler caches and
// evaluation slots. Made again when the thread meets another owner.
ShadeContext* foreign_context(const ShadeContext* owner);

inline ShadeContext* context_of(const miState* state) {
    if (state == nullptr) return nullptr;
    auto* ctx = static_cast<ShadeContext*>(state->renderer);
    if (ctx == nullptr || ctx->owner_thread == thread_token()) return ctx;
    return foreign_context(ctx);
}

// No probe limit until a shader sets one.
constexpr double kNoFalloff = 1e30;

// The current primitive, packed into the state's pri pointer.
inline const void* encode_pri(std::uint32_t geom, std::uint32_t prim) {
    return reinterpret_cast<const void*>(
        static_cast<std::uintptr_t>(((std::uint64_t(geom) + 1) << 32) | prim));
}
inline bool decode_pri(const void* pri, std::uint32_t* geom, std::uint32_t* prim) {
    const auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pri));
    if ((v >> 32) == 0) return false;
    *geom = std::uint32_t((v >> 32) - 1);
    *prim = std::uint32_t(v & 0xffffffffu);
    return true;
}

// The primitive a probe from a state with this pri skips (none: kNoId),
// made in registers from the packed value.
inline PrimitiveRef excluded_primitive(const void* pri) {
    const auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pri));
    if ((v >> 32) == 0) return PrimitiveRef{};
    return PrimitiveRef{std::uint32_t((v >> 32) - 1), std::uint32_t(v & 0xffffffffu)};
}

// Zeroes a state as `*s = miState{}` does, with eight-byte stores written
// out: for a record of this size the compiler makes the value-initialisation
// a `rep stos`, whose start-up costs more than the stores, once per eye sample.
inline void clear_state(miState* s) {
    static_assert(std::is_trivially_copyable_v<miState> && sizeof(miState) % 8 == 0,
                  "miState is cleared eight bytes at a time");
    auto* p = reinterpret_cast<unsigned char*>(s);
    const std::uint64_t zero = 0;
#pragma GCC unroll 32
    for (std::size_t i = 0; i < sizeof(miState); i += 8) std::memcpy(p + i, &zero, 8);
}

// Fills a state for a hit (ray, point, normals facing the ray, bary, pri,
// instance); the rest is left as it is.
inline void fill_hit_state(miState* s, const FrameData& frame, const Hit& hit, Point3f org,
                           Vec3f dir) {
    Normal3f ng = hit.normal_geom, n = hit.normal;
    // Both normals face the incoming ray, decided by the geometric normal.
    if (dot(ng, dir) > 0.0f) {
        ng = -ng;
        n = -n;
    }
    s->org = {org.x, org.y, org.z};
    s->dir = {dir.x, dir.y, dir.z};
    s->dist = hit.t;
    s->point = {hit.point.x, hit.point.y, hit.point.z};
    s->normal = {n.x, n.y, n.z};
    s->normal_geom = {ng.x, ng.y, ng.z};
    s->dot_nd = dot(to_vec(n), dir);
    s->bary[0] = 1.0f - hit.b1 - hit.b2;
    s->bary[1] = hit.b1;
    s->bary[2] = hit.b2;
    s->bary[3] = 0.0f;
    s->pri = encode_pri(hit.geom, hit.prim);
    s->instance = hit.geom < frame.objects.size() ? frame.objects[hit.geom].tag : 0;
}

// The fields of child that come from its parent's sample: the parent itself,
// camera, lock, raster position, thread and sample.
inline void set_sample_fields(miState* child, miState* parent, ShadeContext* ctx) {
    child->parent = parent;
    child->camera = parent->camera;
    child->global_lock = parent->global_lock;
    child->raster_x = parent->raster_x;
    child->raster_y = parent->raster_y;
    child->thread = parent->thread;
    child->sample_id = parent->sample_id;
    child->renderer = ctx;
}

// Sets the child state's fields that belong to the sample, once per sample
// (mi_trace_probe keeps them while `top` probes into ctx->child).
inline void begin_sample_child(ShadeContext* ctx, miState* top) {
    miState* c = &ctx->child;
    ctx->top = top;
    set_sample_fields(c, top, ctx);
    c->child = nullptr;
    c->type = miRAY_PROBE;
}

// The thread's mi_srandom seed; reset before each sample. Setting the seed
// also restarts the thread's generator of mi_reflection_dir_diffuse and
// mi_scattering_dir_directional.
void reset_random_seed(long seed);
long current_random_seed();

// The context of the sample the calling thread shades, or nullptr between
// samples; mi_srandom makes the new seed's sample key in it ahead of use.
void set_sample_context(ShadeContext* ctx);

// ---- messages -------------------------------------------------------------

void log_line(LogLevel level, const std::string& text);

// Vectors between the shader interface and the render core.
inline Vec3f vec(const miVector& v) {
    return {v.x, v.y, v.z};
}
inline miVector mv(Vec3f v) {
    return {v.x, v.y, v.z};
}

}  // namespace pv::mr
