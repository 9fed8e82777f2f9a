// The mi_ functions the renderer exports to shader libraries (C linkage,
// default visibility; libraries look them up by name): the sample's context,
// parameters, probe rays, sampling and noise. Those of the scene around a
// state (geometry, scene data, textures, images, locks, messages) are in
// mi_scene_exports.cpp.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/near_unit_scale.h"
#include "mr_internal.h"
#include "pv/float_bits.h"
#include "pv/tile_scheduler.h"
#include "qmc.h"
#include "smooth_noise.h"

// The batch loops: an AVX2 copy beside the plain one, chosen when the
// library is loaded. GCC also inlines their helpers into each copy; clang
// (the fuzzing build) refuses flatten beside target_clones, so it gets the
// copies alone.
#if defined(__clang__)
#define PV_BATCH_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define PV_BATCH_KERNEL __attribute__((target_clones("avx2", "default"), flatten))
#endif

using namespace pv;
using namespace pv::mr;

namespace {

// The renderer library is loaded with the program, so its thread-local seed
// can live in the static TLS block: one fs-relative load instead of a
// __tls_get_addr call on every mi_sample.
__attribute__((tls_model("initial-exec"))) thread_local long t_random_seed = 0;
// Draws of the thread's generator since the seed was last set.
__attribute__((tls_model("initial-exec"))) thread_local std::uint64_t t_random_counter = 0;
// The context of the sample the thread is shading (set_sample_context).
__attribute__((tls_model("initial-exec"))) thread_local ShadeContext* t_sample_context = nullptr;

void cosine_frame(Vec3f n, CosineFrame* f) {
    f->n = normalize(n);
    if (length_squared(f->n) == 0.0f) f->n = {0, 0, 1};
    orthonormal_basis(f->n, &f->b1, &f->b2);
}

// The frame for the state's normal (in *local when the state has no
// context). Probes of one pass share the normal, so the sample's context
// keeps the frame of the last normal, keyed by its exact bits (the frame is a
// pure function of them).
inline const CosineFrame* frame_for(const miState* state, CosineFrame* local) {
    ShadeContext* ctx = context_of(state);
    if (ctx == nullptr) {
        cosine_frame(vec(state->normal), local);
        return local;
    }
    if (!ctx->basis_valid || std::memcmp(&ctx->basis_key, &state->normal, sizeof(miVector)) != 0) {
        cosine_frame(vec(state->normal), &ctx->basis);
        ctx->basis_key = state->normal;
        ctx->basis_valid = true;
    }
    return &ctx->basis;
}

// A unit direction distributed by the cosine law about the frame's normal.
Vec3f cosine_direction(const CosineFrame& f, double u0, double u1) {
    const float phi = 6.28318530718f * float(u0);
    const float r = std::sqrt(float(u1));
    // max(0, t) written out: std::fmax is a library call here.
    const float t = 1.0f - float(u1);
    const float z = std::sqrt(t > 0.0f ? t : 0.0f);
    const Vec3f d = f.b1 * (r * std::cos(phi)) + f.b2 * (r * std::sin(phi)) + f.n * z;
    return normalize(d);
}

// All ones when f > 0 (positive, not zero, not NaN), else zero: the bits of
// such a float, less one, lie below those of +infinity.
inline std::uint32_t all_if_positive(float f) {
    return 0u - std::uint32_t(bits_of(f) - 1u < 0x7f800000u);
}
// a where mask is all ones, b where it is zero: the select of
// `f > 0 ? a : b` as bit operations. A compiler must not turn a branch
// around a floating-point operation into straight code (the operation could
// raise a flag the branch avoided), so a loop choosing with ?: stays scalar;
// chosen this way it runs four directions at a time.
inline float pick(std::uint32_t mask, float a, float b) {
    return float_of((bits_of(a) & mask) | (bits_of(b) & ~mask));
}

// The cosine directions of batch entries from .. count - 1 about the frame,
// each the value cosine_direction gives for the entry (the same operations in
// the same order; square roots, products and quotients are exact roundings,
// so doing them several at a time changes no bit). The sines and cosines are
// the library's, one call each as cosine_direction makes them. Where the
// processor has AVX2 the loops run eight directions at a time: that target
// has no fused multiply-add, so every product and sum is still rounded on
// its own.
PV_BATCH_KERNEL void cosine_directions(const CosineFrame& frame, const miVector& key, unsigned from,
                                       SampleBatch* b) {
    // A copy: the frame may live beside the batch, and the stores below
    // must not be taken to change it.
    const CosineFrame f = frame;
    const unsigned n = b->count;
    b->dirs_valid = true;
    b->dirs_from = from;
    b->dir_key = key;
    if (n - from == 1) {  // one direction: the loops' set-up would cost more than it
        const Vec3f d = cosine_direction(f, b->u0[from], b->u1[from]);
        b->dx[from] = d.x;
        b->dy[from] = d.y;
        b->dz[from] = d.z;
        return;
    }
    float phi[kSampleBatch], r[kSampleBatch], z[kSampleBatch], c[kSampleBatch], s[kSampleBatch];
    for (unsigned k = from; k < n; ++k) {
        phi[k] = 6.28318530718f * float(b->u0[k]);
        const float u1 = float(b->u1[k]);
        r[k] = std::sqrt(u1);
        const float t = 1.0f - u1;
        z[k] = std::sqrt(t > 0.0f ? t : 0.0f);
    }
    for (unsigned k = from; k < n; ++k) {
        c[k] = std::cos(phi[k]);
        s[k] = std::sin(phi[k]);
    }
    for (unsigned k = from; k < n; ++k) {
        const float rc = r[k] * c[k], rs = r[k] * s[k];
        const float x = f.b1.x * rc + f.b2.x * rs + f.n.x * z[k];
        const float y = f.b1.y * rc + f.b2.y * rs + f.n.y * z[k];
        const float w = f.b1.z * rc + f.b2.z * rs + f.n.z * z[k];
        // normalize() with its choice made on bits, so that the compiler
        // need not keep a branch around the quotient (see pick).
        const float l = std::sqrt(x * x + y * y + w * w);
        const float inv = 1.0f / l;
        const std::uint32_t unit = all_if_positive(l);
        b->dx[k] = pick(unit, x * inv, x);
        b->dy[k] = pick(unit, y * inv, y);
        b->dz[k] = pick(unit, w * inv, w);
    }
}

inline bool same_bits(double a, double b) {
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// Two numbers in [0, 1) from the thread's generator: the count of draws
// since the thread's mi_srandom seed was set (at every sample and by every
// mi_srandom), hashed with the seed and the sample's pixel. A shader that
// seeds before a piece of work gets the same numbers for it on any thread.
void state_random(miState* state, double* u0, double* u1) {
    const ShadeContext* ctx = context_of(state);
    std::uint64_t key = 0x2545f4914f6cdd1dull ^ std::uint64_t(t_random_seed);
    if (ctx != nullptr)
        key ^= (std::uint64_t(ctx->px) << 40) ^ (std::uint64_t(ctx->py) << 20) ^ ctx->sample;
    const std::uint64_t counter = t_random_counter++;
    const std::uint64_t h = splitmix64(splitmix64(key) + counter);
    *u0 = to_unit(std::uint32_t(h));
    *u1 = to_unit(std::uint32_t(h >> 32));
}

}  // namespace

namespace pv::mr {

__attribute__((tls_model("initial-exec"))) thread_local char t_thread_token = 0;

void reset_random_seed(long seed) {
    t_random_seed = seed;
    t_random_counter = 0;
}

void set_sample_context(ShadeContext* ctx) {
    t_sample_context = ctx;
}

std::uint64_t ShadeContext::next_context_serial() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

ShadeContext* foreign_context(const ShadeContext* owner) {
    // Made on this thread, so owner_thread is this thread's token.
    thread_local ShadeContext ctx;
    thread_local const ShadeContext* from = nullptr;
    thread_local std::uint64_t from_serial = 0;
    // Only fields the owner does not write while its shader runs are read.
    if (from != owner || from_serial != owner->serial) {
        ctx = ShadeContext();
        ctx.foreign = true;
        ctx.frame = owner->frame;
        ctx.px = owner->px;
        ctx.py = owner->py;
        ctx.sample = owner->sample;
        set_falloff(&ctx, kNoFalloff, kNoFalloff);
        from = owner;
        from_serial = owner->serial;
    }
    return &ctx;
}
long current_random_seed() {
    return t_random_seed;
}

}  // namespace pv::mr

// ---- parameters -----------------------------------------------------------

MI_RENDERER_EXPORT void* mi_phen_eval(miState* state, void* param) {
    if (state == nullptr || param == nullptr) return param;
    ShaderInstance* inst = instance_of(state->shader);
    if (inst == nullptr) return param;
    const char* base = inst->bytes();
    const char* p = static_cast<const char*>(param);
    if (p < base || p >= base + inst->decl->size) return param;
    const std::size_t offset = std::size_t(p - base);
    const ParamDecl* decl = inst->decl->at_offset(offset);
    const miTag tag = inst->attached[offset / 4];
    if (decl == nullptr || tag == 0 || decl->type == ParamType::shader ||
        decl->type == ParamType::reserved)
        return param;
    ShaderInstance* attached = db_get<ShaderInstance>(tag, DbKind::shader);
    ShadeContext* ctx = context_of(state);
    if (attached == nullptr || ctx == nullptr) return param;
    miColor col{0, 0, 0, 0};
    call_instance(attached, &col, state);
    miColor* slot = &ctx->eval_slot[ctx->eval_next++ & 7u];
    switch (decl->type) {
        case ParamType::scalar: {
            const miScalar v = col.r;
            std::memcpy(slot, &v, sizeof v);
            break;
        }
        case ParamType::integer: {
            const miInteger v = std::isfinite(col.r) ? miInteger(col.r) : 0;
            std::memcpy(slot, &v, sizeof v);
            break;
        }
        case ParamType::color_texture: {
            return param;
        }
        case ParamType::vector: {
            const miVector v{col.r, col.g, col.b};
            std::memcpy(slot, &v, sizeof v);
            break;
        }
        default:
            *slot = col;
            break;
    }
    return slot;
}

// ---- probe rays -----------------------------------------------------------

namespace {

// The space the calling shader sees the scene in; nullptr for the scene's own.
inline const ShaderSpace* space_of(const ShadeContext* ctx, const miState* state) {
    if (ctx == nullptr || ctx->frame == nullptr) return nullptr;
    const std::vector<ShaderSpace>& spaces = ctx->frame->settings.shader_spaces;
    if (spaces.empty() || state == nullptr) return nullptr;
    const ShaderInstance* inst = instance_of(state->shader);
    if (inst == nullptr) return nullptr;
    for (const ShaderSpace& sp : spaces)
        if (sp.shader == inst->tag) return &sp;
    return nullptr;
}

Vec3f rotate(const ShaderSpace& sp, Vec3f v) {
    const float(*r)[3] = sp.rotation;
    return {r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z,
            r[1][0] * v.x + r[1][1] * v.y + r[1][2] * v.z,
            r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z};
}

Vec3f rotate_back(const ShaderSpace& sp, Vec3f v) {
    const float(*r)[3] = sp.rotation;
    return {r[0][0] * v.x + r[1][0] * v.y + r[2][0] * v.z,
            r[0][1] * v.x + r[1][1] * v.y + r[2][1] * v.z,
            r[0][2] * v.x + r[1][2] * v.y + r[2][2] * v.z};
}

// The scene direction of a direction of the shader's space, not normalised.
Vec3f dir_to_scene(const ShaderSpace& sp, Vec3f d) {
    return rotate(sp, {sp.scale.x * d.x, sp.scale.y * d.y, sp.scale.z * d.z});
}

Point3f to_scene(const ShaderSpace& sp, Point3f p) {
    const Vec3f v = dir_to_scene(sp, {p.x, p.y, p.z});
    return {v.x + sp.offset.x, v.y + sp.offset.y, v.z + sp.offset.z};
}

Point3f from_scene(const ShaderSpace& sp, Point3f p) {
    const Vec3f v = rotate_back(sp, {p.x - sp.offset.x, p.y - sp.offset.y, p.z - sp.offset.z});
    return {v.x / sp.scale.x, v.y / sp.scale.y, v.z / sp.scale.z};
}

// A probe's hit handed back in the space of the shader that traced it:
// distance along its own direction, point, normals through the inverse
// transpose. scaled_length is the length of its unit direction in the scene.
void hit_to_shader_space(miState* child, const ShaderSpace& sp, Point3f o, Vec3f d, const Hit& hit,
                         float scaled_length) {
    auto normal_back = [&](miVector n) {
        const Vec3f b = rotate_back(sp, {n.x, n.y, n.z});
        const Vec3f v = normalize(Vec3f{sp.scale.x * b.x, sp.scale.y * b.y, sp.scale.z * b.z});
        return miVector{v.x, v.y, v.z};
    };
    const Point3f pe = from_scene(sp, hit.point);
    child->org = {o.x, o.y, o.z};
    child->dir = {d.x, d.y, d.z};
    child->dist = hit.t / scaled_length;
    child->point = {pe.x, pe.y, pe.z};
    child->normal = normal_back(child->normal);
    child->normal_geom = normal_back(child->normal_geom);
    child->dot_nd = child->normal.x * d.x + child->normal.y * d.y + child->normal.z * d.z;
}

}  // namespace

namespace {

// The probe's hit into the child state (the one the state points to, or
// the context's own).
__attribute__((noinline)) miBoolean probe_hit_to_child(miState* state, ShadeContext* ctx,
                                                       Point3f org, Vec3f dir, const Hit& hit) {
    // A state copied to a shader's own thread still points at its owner's
    // child: the probe goes to the child of this thread's context.
    miState* child = state->child != nullptr && !ctx->foreign ? state->child : &ctx->child;
    state->child = child;
    if (state != ctx->top || child != &ctx->child) {
        // The sample's child now holds another parent's fields: from here on
        // every probe fills them.
        if (child == &ctx->child) ctx->top = nullptr;
        set_sample_fields(child, state, ctx);
    }
    // What a shader may change in between (or in the child) is set per probe.
    child->child = nullptr;
    child->type = miRAY_PROBE;
    child->environment = state->environment;
    child->shader = state->shader;
    fill_hit_state(child, *ctx->frame, hit, org, dir);
    return miTRUE;
}

// A probe of a shader with a space of its own: it traces in the scene what
// it sees there, and gets the hit back in its space.
__attribute__((noinline)) miBoolean trace_probe_in_space(miState* state, ShadeContext* ctx,
                                                         const ShaderSpace& sp, Point3f o, Vec3f d,
                                                         const PrimitiveRef& exclude) {
    const Vec3f s = dir_to_scene(sp, d);
    const float scaled_length = length(s);
    if (!(scaled_length > 0.0f) || !std::isfinite(scaled_length)) return miFALSE;
    RayQuery ray;
    ray.org = to_scene(sp, o);
    ray.dir = s * (1.0f / scaled_length);
    ray.tfar = probe_tfar(ctx->falloff_stop * scaled_length);
    ray.exclude = exclude;
    if (ctx->recorder != nullptr) ctx->recorder->push_back({ray.org, ray.dir, ray.tfar, exclude});
    ++ctx->counts.probes;
    Hit hit;
    if (!ctx->frame->scene.intersect(ray, &hit)) return miFALSE;
    ++ctx->counts.probe_hits;
    probe_hit_to_child(state, ctx, ray.org, ray.dir, hit);
    hit_to_shader_space(state->child, sp, o, d, hit, scaled_length);
    return miTRUE;
}

}  // namespace

MI_RENDERER_EXPORT miBoolean mi_trace_probe(miState* state, const miVector* dir,
                                            const miVector* org) {
    ShadeContext* ctx = context_of(state);
    if (ctx == nullptr || ctx->frame == nullptr || dir == nullptr || org == nullptr) return miFALSE;
    Vec3f d = vec(*dir);
    // Shaders mostly pass unit directions up to rounding: their factor
    // 1 / sqrt(l2) is looked up (the same bits), so no root and division
    // stand between the shader's direction and the ray.
    const float l2 = length_squared(d);
    float scale;
    if (patinova::near_unit_scale(l2, &scale)) {
        d = d * scale;
    } else {
        const float len = std::sqrt(l2);
        if (!(len > 0.0f) || !std::isfinite(len)) return miFALSE;
        if (len != 1.0f) d = d * (1.0f / len);
    }
    const Point3f o{org->x, org->y, org->z};
    if (!is_finite(o)) return miFALSE;
    const PrimitiveRef exclude = excluded_primitive(state->pri);
    if (const ShaderSpace* sp = space_of(ctx, state))
        return trace_probe_in_space(state, ctx, *sp, o, d, exclude);
    // The scene's own space: the common path, kept short (hits and spaces
    // are handled out of line, and the query is not stored to be read back).
    RayQuery ray;
    ray.org = o;
    ray.dir = d;
    ray.tfar = ctx->falloff_tfar;
    ray.exclude = exclude;
    if (ctx->recorder != nullptr) ctx->recorder->push_back({o, d, ray.tfar, exclude});
    ++ctx->counts.probes;
    if (!ctx->frame->scene.intersect(ray, &ctx->probe_hit)) return miFALSE;
    ++ctx->counts.probe_hits;
    return probe_hit_to_child(state, ctx, o, d, ctx->probe_hit);
}

MI_RENDERER_EXPORT int mi_render_threads(const miState* state) {
    const ShadeContext* ctx = context_of(state);
    if (ctx == nullptr || ctx->frame == nullptr) return 1;
    return std::max(1, resolve_thread_count(ctx->frame->settings.threads));
}

MI_RENDERER_EXPORT miBoolean mi_ray_falloff(miState* state, double* start, double* stop) {
    ShadeContext* ctx = context_of(state);
    if (ctx == nullptr || start == nullptr || stop == nullptr) return miFALSE;
    const double old_start = ctx->falloff_start, old_stop = ctx->falloff_stop;
    set_falloff(ctx, *start, *stop);
    *start = old_start;
    *stop = old_stop;
    return miTRUE;
}

// ---- sampling -------------------------------------------------------------

namespace {

// The batch of points, integer arithmetic only: where the processor has
// AVX2 it runs eight at a time with one instruction per multiply (the same
// integers, so the same points).
PV_BATCH_KERNEL void fill_sample_batch(std::uint32_t i0, unsigned n, std::uint32_t seed0,
                                       std::uint32_t seed1, double* u0, double* u1) {
    scrambled_sobol_batch(i0, n, seed0, seed1, u0, u1);
}

// The context of the state when it is the calling thread's own; nullptr
// otherwise (no context, or one of another thread: context_of finds that).
inline ShadeContext* own_context(const miState* state) {
    auto* ctx = static_cast<ShadeContext*>(state->renderer);
    return ctx != nullptr && ctx->owner_thread == thread_token() ? ctx : nullptr;
}

// The scramble key of mi_sample's sequences: it depends on the thread's seed
// and the sample's pixel (no context: the seed alone).
inline std::uint32_t sample_key(long seed, const ShadeContext* ctx) {
    std::uint32_t key = hash_u32(std::uint32_t(seed) ^ 0x51ed270bu);
    key = hash_combine(key, std::uint32_t(std::uint64_t(seed) >> 32));
    if (ctx != nullptr) {
        key = hash_combine(key, ctx->px);
        key = hash_combine(key, ctx->py);
        key = hash_combine(key, ctx->sample);
    }
    return key;
}

// Caches the key for seed and the seeds of dimensions 0 and 1 in the
// sample's context; they stay valid while the seed stays the same.
inline void set_sample_key(ShadeContext* ctx, long seed) {
    const std::uint32_t key = sample_key(seed, ctx);
    ctx->sample_key = key;
    ctx->sample_seed[0] = hash_combine(key, 0);
    ctx->sample_seed[1] = hash_combine(key, 1);
    ctx->sample_key_seed = seed;
    ctx->sample_key_valid = true;
    ctx->samples.valid = false;
}

// mi_sample in full; mi_sample answers the points of a batch itself.
__attribute__((noinline)) miBoolean sample_in_full(double* sample, int* instance, miState* state,
                                                   miUshort dimension, const miUint* n) {
    if (sample == nullptr || instance == nullptr || dimension == 0) return miFALSE;
    if (*instance < 0) return miFALSE;
    if (n != nullptr && miUint(*instance) >= *n) return miFALSE;
    if (n == nullptr && *instance > 0) return miFALSE;  // one sample without a count
    ShadeContext* ctx = context_of(state);
    const long seed = t_random_seed;
    const auto i = std::uint32_t(*instance);
    std::uint32_t key, seed0, seed1;
    if (ctx != nullptr) {
        if (!ctx->sample_key_valid || ctx->sample_key_seed != seed) set_sample_key(ctx, seed);
        key = ctx->sample_key;
        seed0 = ctx->sample_seed[0];
        seed1 = ctx->sample_seed[1];
    } else {
        key = sample_key(seed, nullptr);
        seed0 = hash_combine(key, 0);
        seed1 = hash_combine(key, 1);
    }
    // Two dimensions with a count: the rest of the sequence, up to a batch,
    // is drawn now. The last point of a sequence (a sequence of one, mostly)
    // is drawn alone: a batch of one only adds its set-up.
    if (ctx != nullptr && dimension == 2 && n != nullptr && *n - i > 1) {
        SampleBatch& b = ctx->samples;
        const std::uint32_t count = std::min<std::uint32_t>(kSampleBatch, *n - i);
        fill_sample_batch(i, count, seed0, seed1, b.u0, b.u1);
        b.first = i;
        b.count = count;
        b.valid = true;
        b.dirs_valid = false;
        b.last = 0;
        sample[0] = b.u0[0];
        sample[1] = b.u1[0];
        ++*instance;
        return miTRUE;
    }
    if (ctx != nullptr) ctx->samples.valid = false;
    // Dimensions pair up as (Sobol' 1, Sobol' 2) with their own scrambles.
    sample[0] = to_unit(scrambled_sobol_1(i, seed0));
    if (dimension > 1) sample[1] = to_unit(scrambled_sobol_2(i, seed1));
    for (unsigned d = 2; d < dimension; ++d) {
        const std::uint32_t s = hash_combine(key, d);
        sample[d] = to_unit((d & 1u) == 0 ? scrambled_sobol_1(i, s) : scrambled_sobol_2(i, s));
    }
    ++*instance;
    return miTRUE;
}

}  // namespace

MI_RENDERER_EXPORT miBoolean mi_sample(double* sample, int* instance, miState* state,
                                       miUshort dimension, const miUint* n) {
    // A point of the batch drawn for the context's current key: the checks of
    // sample_in_full that can fail for it, and a copy. The rest goes there,
    // which keeps this path free of its register saves.
    if (sample != nullptr && instance != nullptr && state != nullptr && dimension == 2 &&
        n != nullptr) {
        ShadeContext* ctx = own_context(state);
        const auto i = std::uint32_t(*instance);
        if (ctx != nullptr && *instance >= 0 && i < *n && ctx->sample_key_valid &&
            ctx->sample_key_seed == t_random_seed) {
            SampleBatch& b = ctx->samples;
            const std::uint32_t k = i - b.first;
            if (b.valid && k < b.count) {
                sample[0] = b.u0[k];
                sample[1] = b.u1[k];
                b.last = k;
                *instance = int(i + 1);
                return miTRUE;
            }
        }
    }
    return sample_in_full(sample, instance, state, dimension, n);
}

namespace {

// The entry of the batch the point is, when it is the one mi_sample handed
// out last; -1 otherwise.
inline int batch_entry(const SampleBatch& b, const double sample[2]) {
    const unsigned k = b.last;
    return b.valid && k < b.count && same_bits(sample[0], b.u0[k]) && same_bits(sample[1], b.u1[k])
               ? int(k)
               : -1;
}

// mi_reflection_dir_diffuse_x for a point whose direction is not made yet.
__attribute__((noinline)) void diffuse_dir_in_full(miVector* dir, miState* state,
                                                   const double sample[2]) {
    CosineFrame local;
    // A point of the batch: the directions of it and the rest of the batch
    // are made together about this normal.
    if (ShadeContext* ctx = context_of(state)) {
        SampleBatch& b = ctx->samples;
        const int k = batch_entry(b, sample);
        if (k >= 0) {
            cosine_directions(*frame_for(state, &local), state->normal, unsigned(k), &b);
            *dir = {b.dx[k], b.dy[k], b.dz[k]};
            return;
        }
    }
    *dir = mv(cosine_direction(*frame_for(state, &local), sample[0], sample[1]));
}

}  // namespace

MI_RENDERER_EXPORT void mi_reflection_dir_diffuse_x(miVector* dir, miState* state,
                                                    const double sample[2]) {
    if (dir == nullptr || state == nullptr || sample == nullptr) return;
    // The point mi_sample handed out last, its direction made with the
    // batch's about a normal of the same bits.
    if (const ShadeContext* ctx = own_context(state)) {
        const SampleBatch& b = ctx->samples;
        const int k = batch_entry(b, sample);
        if (k >= 0 && b.dirs_valid && unsigned(k) >= b.dirs_from &&
            std::memcmp(&b.dir_key, &state->normal, sizeof(miVector)) == 0) {
            *dir = {b.dx[k], b.dy[k], b.dz[k]};
            return;
        }
    }
    diffuse_dir_in_full(dir, state, sample);
}

MI_RENDERER_EXPORT void mi_reflection_dir_diffuse(miVector* dir, miState* state) {
    if (dir == nullptr || state == nullptr) return;
    double u0, u1;
    state_random(state, &u0, &u1);
    CosineFrame local;
    *dir = mv(cosine_direction(*frame_for(state, &local), u0, u1));
}

MI_RENDERER_EXPORT void mi_scattering_dir_directional(miVector* dir, miState* state,
                                                      miScalar directionality) {
    if (dir == nullptr || state == nullptr) return;
    double u0, u1;
    state_random(state, &u0, &u1);
    Vec3f axis = normalize(vec(state->dir));
    if (length_squared(axis) == 0.0f) axis = {0, 0, -1};
    // Henyey-Greenstein phase function with g = directionality.
    const double g = std::fmax(-0.9999, std::fmin(0.9999, double(directionality)));
    double cos_t;
    if (std::fabs(g) < 1e-4) {
        cos_t = 1.0 - 2.0 * u1;
    } else {
        const double s = (1.0 - g * g) / (1.0 - g + 2.0 * g * u1);
        cos_t = (1.0 + g * g - s * s) / (2.0 * g);
    }
    cos_t = std::fmax(-1.0, std::fmin(1.0, cos_t));
    const double sin_t = std::sqrt(std::fmax(0.0, 1.0 - cos_t * cos_t));
    const double phi = 2.0 * 3.14159265358979323846 * u0;
    Vec3f b1, b2;
    orthonormal_basis(axis, &b1, &b2);
    *dir = mv(normalize(b1 * float(sin_t * std::cos(phi)) + b2 * float(sin_t * std::sin(phi)) +
                        axis * float(cos_t)));
}

MI_RENDERER_EXPORT void mi_srandom(long seed) {
    reset_random_seed(seed);
    // A shader seeds right before it samples: the key of the new seed, a
    // chain of hashes, is made now, so that it runs beside the shader's
    // own work up to its first mi_sample instead of in front of it. The key
    // is the one mi_sample would make (the sample's pixel is set for the
    // whole sample).
    if (ShadeContext* ctx = t_sample_context) {
        if (!ctx->sample_key_valid || ctx->sample_key_seed != seed) set_sample_key(ctx, seed);
    }
}

// ---- noise ----------------------------------------------------------------

MI_RENDERER_EXPORT miScalar mi_noise_2d(miScalar u, miScalar v) {
    return smooth_noise_2d(u, v);
}

MI_RENDERER_EXPORT miScalar mi_noise_3d(const miVector* p) {
    return p != nullptr ? smooth_noise_3d(p->x, p->y, p->z) : 0.5f;
}

// ---- points in the spaces of shaders --------------------------------------

MI_RENDERER_EXPORT void mi_point_from_camera(miState* state, miVector* r, const miVector* v) {
    const ShadeContext* ctx = context_of(state);
    if (r == nullptr || v == nullptr) return;
    const Point3f p{v->x, v->y, v->z};
    Point3f q = ctx != nullptr && ctx->frame != nullptr ? ctx->frame->camera.camera_to_world(p) : p;
    if (const ShaderSpace* sp = space_of(ctx, state)) q = from_scene(*sp, q);
    *r = {q.x, q.y, q.z};
}

MI_RENDERER_EXPORT void mi_point_to_raster(miState* state, miVector* r, const miVector* v) {
    const ShadeContext* ctx = context_of(state);
    if (r == nullptr || v == nullptr) return;
    if (ctx == nullptr || ctx->frame == nullptr) {
        *r = *v;
        return;
    }
    Point3f p{v->x, v->y, v->z};
    if (const ShaderSpace* sp = space_of(ctx, state)) p = to_scene(*sp, p);
    const Point3f q = ctx->frame->camera.world_to_raster(p);
    *r = {q.x, q.y, q.z};
}
