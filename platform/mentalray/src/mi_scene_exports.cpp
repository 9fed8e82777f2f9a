// The mi_ functions of the scene around a shading state: geometry and
// spaces, scene data, textures and shader calls, images and framebuffers,
// locks and messages (those of probes and sampling are in mi_exports.cpp).
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "mr_internal.h"

using namespace pv;
using namespace pv::mr;

namespace {

// The object record of the state's instance; nullptr when it has none.
const ObjectData* object_of(miTag instance) {
    // db_get yields nullptr for tag 0, for a removed tag and for a tag of another kind, so callers
    // may pass state->instance unchecked.
    const InstanceEntry* e = db_get<InstanceEntry>(instance, DbKind::instance);
    if (e == nullptr || e->frame == nullptr || e->geom >= e->frame->objects.size()) return nullptr;
    return &e->frame->objects[e->geom];
}

}  // namespace

// ---- geometry -------------------------------------------------------------

MI_RENDERER_EXPORT miBoolean mi_tri_vectors(miState* state, int which, int ind, miVector** a,
                                            miVector** b, miVector** c) {
    // Only ind 0 is accepted. On a miFALSE return a, b and c are left untouched.
    if (state == nullptr || a == nullptr || b == nullptr || c == nullptr || ind != 0)
        return miFALSE;
    const ShadeContext* ctx = context_of(state);
    // The pri pointer is a packed number, not an address: geometry index plus one in the upper 32
    // bits, primitive below. Geometry 0, primitive 5 is 0x100000005, so a null pri decodes as "no
    // primitive".
    std::uint32_t geom, prim;
    if (ctx == nullptr || ctx->frame == nullptr || !decode_pri(state->pri, &geom, &prim))
        return miFALSE;
    FrameData& frame = *ctx->frame;
    if (geom >= frame.objects.size()) return miFALSE;
    ObjectData& obj = frame.objects[geom];
    // Mesh indices count from the object's own first vertex, so the base is moved to its stretch
    // of the shared array. Any other value of `which` leaves v null and is refused below. The
    // caller receives pointers into the frame's arrays, not copies.
    miVector* v = which == miTRI_NORMALS  ? frame.object_normals.data() + obj.normals_at
                  : which == miTRI_POINTS ? frame.object_points.data() + obj.points_at
                                          : nullptr;
    const std::uint32_t count = which == miTRI_NORMALS ? obj.normals : obj.points;
    if (v == nullptr || count == 0) return miFALSE;
    const std::vector<std::uint32_t>& idx = frame.scene.object(geom).mesh.indices;
    // Primitive 2 reads indices 6 to 8 and so needs at least 9 of them. Widening before the
    // multiplication keeps 3 * prim from wrapping in 32 bits for large primitive numbers.
    if (3 * std::size_t(prim) + 2 >= idx.size()) return miFALSE;
    *a = &v[idx[3 * std::size_t(prim)]];
    *b = &v[idx[3 * std::size_t(prim) + 1]];
    *c = &v[idx[3 * std::size_t(prim) + 2]];
    return miTRUE;
}

MI_RENDERER_EXPORT void mi_point_to_object(miState* state, miVector* r, const miVector* v) {
    if (state == nullptr || r == nullptr || v == nullptr) return;
    const ObjectData* obj = object_of(state->instance);
    // The input is copied before r is written, so r and v may be the same vector. Without an
    // object the point passes through unchanged.
    const Point3f p{v->x, v->y, v->z};
    const Point3f q = obj != nullptr ? point_to_object(*obj->transform, p) : p;
    *r = {q.x, q.y, q.z};
}

MI_RENDERER_EXPORT void mi_vector_from_object(miState* state, miVector* r, const miVector* v) {
    if (state == nullptr || r == nullptr || v == nullptr) return;
    const ObjectData* obj = object_of(state->instance);
    *r = mv(obj != nullptr ? vector_to_world(*obj->transform, vec(*v)) : vec(*v));
}

MI_RENDERER_EXPORT void mi_normal_from_object(miState* state, miVector* r, const miVector* v) {
    if (state == nullptr || r == nullptr || v == nullptr) return;
    const ObjectData* obj = object_of(state->instance);
    const Normal3f n{v->x, v->y, v->z};
    // Normals stay unit length when the transform scales.
    const Normal3f w = obj != nullptr ? normalize(normal_to_world(*obj->transform, n)) : n;
    *r = {w.x, w.y, w.z};
}

// ---- scene data -----------------------------------------------------------

MI_RENDERER_EXPORT void* mi_db_access(miTag tag) {
    const DbEntry* e = db_lookup(tag);
    if (e == nullptr) return nullptr;
    switch (e->kind) {
        case DbKind::instance: {
            // The pointer leads into the frame's object array, so it is good only as long as that
            // array stays in place.
            auto* ie = static_cast<InstanceEntry*>(e->object);
            return ie->geom < ie->frame->objects.size() ? &ie->frame->objects[ie->geom].record
                                                        : nullptr;
        }
        case DbKind::shader:
            // This must be the address inside the instance's own record: instance_of casts it back
            // to FunctionRecord and reads the magic and owner behind it, which a copied miFunction
            // would lack.
            return &static_cast<ShaderInstance*>(e->object)->rec.fn;
        default:
            return nullptr;
    }
}

// mi_db_access counts no pins, so there is nothing to release.
MI_RENDERER_EXPORT void mi_db_unpin(miTag) {}

// ---- textures and shaders -------------------------------------------------

MI_RENDERER_EXPORT miBoolean mi_lookup_color_texture(miColor* col, miState*, miTag tex,
                                                     miVector* coord) {
    if (col == nullptr || coord == nullptr) return miFALSE;
    const Texture* t = db_get<Texture>(tex, DbKind::texture);
    if (t == nullptr || t->image.pixels.empty()) return miFALSE;
    const int w = t->image.width, h = t->image.height;
    // Bilinear, repeating; texel centres at (i + 0.5) / w, v runs down the rows.
    auto wrap = [](int i, int n) {
        // In C++ the remainder keeps the sign of the dividend: -1 % 4 is -1, which becomes column
        // 3.
        const int m = i % n;
        return m < 0 ? m + n : m;
    };
    // Coordinates repeat with period 1, so only their fraction matters.
    auto frac = [](float c) { return std::isfinite(c) ? double(c) - std::floor(double(c)) : 0.0; };
    // With u = 0.1 and w = 4, fu is -0.1, x0 is -1 and ax is 0.9: column 3 (wrapped) gets weight
    // 0.1 and column 0 gets 0.9. A coordinate that is not finite counts as 0.
    const double fu = frac(coord->x) * w - 0.5;
    const double fv = frac(coord->y) * h - 0.5;
    const double x0 = std::floor(fu), y0 = std::floor(fv);
    const float ax = float(fu - x0), ay = float(fv - y0);
    const long long lx = (long long)(x0) % w, ly = (long long)(y0) % h;
    const int ix = wrap(int(lx), w), iy = wrap(int(ly), h);
    const int ix1 = wrap(ix + 1, w), iy1 = wrap(iy + 1, h);
    auto at = [&](int x, int y) { return t->image.pixels[std::size_t(y) * w + x]; };
    // The four weights sum to one, and alpha is filtered like the colour channels.
    const Color4f c = at(ix, iy) * ((1 - ax) * (1 - ay)) + at(ix1, iy) * (ax * (1 - ay)) +
                      at(ix, iy1) * ((1 - ax) * ay) + at(ix1, iy1) * (ax * ay);
    *col = {c.r, c.g, c.b, c.a};
    return miTRUE;
}

// The shader type is ignored; the tag alone selects the instance.
MI_RENDERER_EXPORT miBoolean mi_call_shader(miColor* result, miShader_type, miState* state,
                                            miTag shader) {
    if (result == nullptr || state == nullptr) return miFALSE;
    ShaderInstance* inst = db_get<ShaderInstance>(shader, DbKind::shader);
    if (inst == nullptr) return miFALSE;
    return call_instance(inst, result, state);
}

// ---- images ---------------------------------------------------------------

namespace {

miBoolean framebuffer_get_index(miShaderInterface*, miTag fb, const char* name,
                                std::size_t* index) {
    const FramebufferSet* set = db_get<FramebufferSet>(fb, DbKind::framebuffers);
    if (set == nullptr || name == nullptr || index == nullptr) return miFALSE;
    // With duplicate names the first one wins. The position found is the index to pass to
    // mi_fb_put, and *index stays unset when nothing matches.
    for (std::size_t i = 0; i < set->names.size(); ++i) {
        if (set->names[i] == name) {
            *index = i;
            return miTRUE;
        }
    }
    return miFALSE;
}

// The interface is one static object shared by all callers, so releasing it frees nothing.
void release_interface(miShaderInterface*) {}

miShaderInterface g_interface{framebuffer_get_index, release_interface};

}  // namespace

struct miImg_image {
    Film* film;
};

MI_RENDERER_EXPORT miShaderInterface* mi_get_shader_interface(int version) {
    return version == 3 ? &g_interface : nullptr;
}

MI_RENDERER_EXPORT miBoolean mi_fb_put(miState* state, std::size_t index, void* data) {
    // On a thread the shader started itself, context_of gives a context without a pixel, so the
    // write is refused below.
    ShadeContext* ctx = context_of(state);
    if (ctx == nullptr || data == nullptr || !ctx->has_pixel || ctx->frame == nullptr)
        return miFALSE;
    // Both limits are needed: the frame may name more framebuffers than a context has slots, so
    // with ten names index 8 is still refused.
    if (index >= ctx->frame->fb_names.size() || index >= std::size_t(kMaxFramebuffers))
        return miFALSE;
    std::memcpy(&ctx->fb_value[index], data, sizeof(miColor));
    // The flag tells a written zero colour from a slot never written. A second write in the same
    // sample replaces the first.
    ctx->fb_written[index] = true;
    return miTRUE;
}

namespace {
// One handle per thread, so opening allocates nothing; opening again on the same thread returns
// the same handle.
thread_local miImg_image t_output_image;
}

MI_RENDERER_EXPORT miImg_image* mi_output_image_open(miState* state, miUint index) {
    ShadeContext* ctx = context_of(state);
    if (ctx == nullptr || ctx->frame == nullptr || index != miRC_IMAGE_RGBA) return nullptr;
    t_output_image.film = &ctx->frame->film;
    return &t_output_image;
}

MI_RENDERER_EXPORT void mi_output_image_close(miState*, miUint) {}

MI_RENDERER_EXPORT void mi_img_get_color(miImg_image* image, miColor* color, int x, int y) {
    if (image == nullptr || color == nullptr || image->film == nullptr) return;
    // Reads outside the film give transparent black, so a filter may run past the edges; writes
    // there are dropped by mi_img_put_color.
    if (!image->film->contains(x, y)) {
        *color = {0, 0, 0, 0};
        return;
    }
    const Color4f c = image->film->at(x, y);
    *color = {c.r, c.g, c.b, c.a};
}

MI_RENDERER_EXPORT void mi_img_put_color(miImg_image* image, const miColor* color, int x, int y) {
    if (image == nullptr || color == nullptr || image->film == nullptr) return;
    if (!image->film->contains(x, y)) return;
    image->film->at(x, y) = {color->r, color->g, color->b, color->a};
}

// ---- locks and messages ---------------------------------------------------

MI_RENDERER_EXPORT void mi_lock(miLock lock) {
    // The handle must be the address of a std::mutex, which is not recursive: a thread must not
    // lock it again before mi_unlock.
    if (lock != nullptr) static_cast<std::mutex*>(lock)->lock();
}

MI_RENDERER_EXPORT void mi_unlock(miLock lock) {
    if (lock != nullptr) static_cast<std::mutex*>(lock)->unlock();
}

namespace {
void log_formatted(LogLevel level, const char* fmt, va_list ap) {
    if (fmt == nullptr) return;
    char text[4096];
    // Text beyond 4095 characters is cut off. The length is measured afterwards because vsnprintf
    // returns the uncut length, which could index past the buffer.
    std::vsnprintf(text, sizeof text, fmt, ap);
    std::size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = '\0';
    log_line(level, text);
}
}  // namespace

MI_RENDERER_EXPORT void mi_info(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // A null fmt is caught in log_formatted, so va_end still runs.
    log_formatted(LogLevel::info, fmt, ap);
    va_end(ap);
}

MI_RENDERER_EXPORT void mi_error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    log_formatted(LogLevel::error, fmt, ap);
    va_end(ap);
}
