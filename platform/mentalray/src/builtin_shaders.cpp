// Built-in texture shaders that can be attached to any parameter:
//   noise3d   gradient noise at the point in object space, blending two colours;
//   image     a colour texture at the mesh's texture coordinates;
//   constant  one colour.
// And the call of a shader instance, built-in or from a library.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/gradient_noise.h"
#include "mr_internal.h"

extern "C" miBoolean mi_lookup_color_texture(miColor* col, miState* state, miTag tex,
                                             miVector* coord);
extern "C" void mi_point_to_object(miState* state, miVector* r, const miVector* v);

namespace pv::mr {

namespace {

template <class T>
T read(const ShaderInstance& self, const char* name) {
    T v{};
    const ParamDecl* p = self.decl->find(name);
    if (p != nullptr) std::memcpy(&v, self.bytes() + p->offset, sizeof v);
    return v;
}

miColor mix(const miColor& a, const miColor& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

miBoolean noise3d(miColor* result, miState* state, const ShaderInstance& self) {
    const float size = read<miScalar>(self, "Size");
    const float k = size != 0.0f && std::isfinite(size) ? 1.0f / size : 1.0f;
    // The shared gradient noise at the point in the shaded object's space,
    // mapped to 0..1, as the host's noise map computes it.
    miVector o;
    mi_point_to_object(state, &o, &state->point);
    const float g = 0.5f * (patinova::gradient_noise(o.x * k, o.y * k, o.z * k) + 1.0f);
    const float n = std::min(1.0f, std::max(0.0f, g));
    *result = mix(read<miColor>(self, "Color A"), read<miColor>(self, "Color B"), n);
    return miTRUE;
}

miBoolean image(miColor* result, miState* state, const ShaderInstance& self) {
    *result = {0, 0, 0, 1};
    const ShadeContext* ctx = context_of(state);
    std::uint32_t geom, prim;
    if (ctx == nullptr || ctx->frame == nullptr || !decode_pri(state->pri, &geom, &prim))
        return miFALSE;
    const RayScene& scene = ctx->frame->scene;
    if (geom >= scene.object_count()) return miFALSE;
    const TriangleMesh& m = scene.object(geom).geometry();
    if (m.uvs.empty() || 3 * std::size_t(prim) + 2 >= m.indices.size()) return miFALSE;
    float u = 0, v = 0;
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t i = m.indices[3 * std::size_t(prim) + k];
        u += state->bary[k] * m.uvs[2 * i];
        v += state->bary[k] * m.uvs[2 * i + 1];
    }
    // Texture coordinates have v up; image rows run down.
    miVector coord{u * read<miScalar>(self, "Repeat U"),
                   (1.0f - v) * read<miScalar>(self, "Repeat V"), 0};
    return mi_lookup_color_texture(result, state, read<miTag>(self, "Texture"), &coord);
}

miBoolean constant(miColor* result, miState*, const ShaderInstance& self) {
    *result = read<miColor>(self, "Color");
    return miTRUE;
}

}  // namespace

BuiltinShaderFn find_builtin(const std::string& name) {
    if (name == "noise3d") return noise3d;
    if (name == "image") return image;
    if (name == "constant") return constant;
    return nullptr;
}

miBoolean call_instance(ShaderInstance* inst, miColor* result, miState* state) {
    miFunction* saved = state->shader;
    state->shader = &inst->rec.fn;
    miBoolean ok = miFALSE;
    if (inst->code.builtin != nullptr) {
        ok = inst->code.builtin(result, state, *inst);
    } else if (inst->code.entry != nullptr) {
        ok = inst->code.entry(result, state, inst->rec.fn.params);
    }
    state->shader = saved;
    return ok;
}

}  // namespace pv::mr
