/*
 * Copies the renderer's shader declarations into the host's registry, and turns a translated node
 * tree into renderer shaders. The two jobs meet in the parameter types: registration maps the
 * renderer's types to the host's, and instantiation writes each value of those types as text and
 * sets it by name. Shader parameters take no text; they are connected afterwards by attaching the
 * child's shader.
 */
#include "mr_shader_tree.h"

#include <cstdio>

#include "max/imr_shader.h"
#include "pv/mr_declaration.h"

namespace patinova_maps {

namespace {

// A value of the translation as the renderer's parameter text; floats with
// nine digits so that they come back exactly.
std::string value_text(const maxhost::MrValue& v) {
    // Four floats at nine digits need at most 15 characters each, so with the blanks 63 characters
    // and the end mark fit in 128.
    char buf[128];
    switch (v.type) {
        case MrParamType::Color:
            std::snprintf(buf, sizeof buf, "%.9g %.9g %.9g %.9g", v.value.c.r, v.value.c.g,
                          v.value.c.b, v.value.c.a);
            return buf;
        case MrParamType::Vector:
            std::snprintf(buf, sizeof buf, "%.9g %.9g %.9g", v.value.p.x, v.value.p.y, v.value.p.z);
            return buf;
        case MrParamType::Scalar:
            std::snprintf(buf, sizeof buf, "%.9g", v.value.f);
            return buf;
        case MrParamType::Integer:
        case MrParamType::Boolean:
            return std::to_string(v.value.i);
        // "@wall.png" leaves as "./@wall.png", which still names the same file; an empty name
        // stays empty.
        case MrParamType::ColorTexture:
            // A file name is always a file name, never a shader call ("@...").
            if (!v.value.s.empty() && v.value.s[0] == '@') return "./" + v.value.s;
            return v.value.s;
        case MrParamType::Shader:
            return std::string();
    }
    return std::string();
}

}  // namespace

void register_renderer_declarations() {
    for (const pv::mr::ShaderDecl& d : pv::mr::declarations()) {
        MrShaderDeclaration h;
        h.name = d.name;
        h.version = d.version;
        for (const pv::mr::ParamDecl& p : d.params) {
            if (p.name.empty()) continue;  // reserved words
            MrParamType t = MrParamType::Scalar;
            switch (p.type) {
                case pv::mr::ParamType::color:
                    t = MrParamType::Color;
                    break;
                case pv::mr::ParamType::vector:
                    t = MrParamType::Vector;
                    break;
                case pv::mr::ParamType::scalar:
                    t = MrParamType::Scalar;
                    break;
                case pv::mr::ParamType::integer:
                    t = MrParamType::Integer;
                    break;
                case pv::mr::ParamType::shader:
                    t = MrParamType::Shader;
                    break;
                case pv::mr::ParamType::color_texture:
                    t = MrParamType::ColorTexture;
                    break;
                // The continue belongs to the loop, not the switch, so a reserved parameter is
                // left out even when it has a name.
                case pv::mr::ParamType::reserved:
                    continue;
            }
            h.params.push_back({p.name, t});
        }
        RegisterMRShaderDeclaration(h);
    }
}

// Recurses depth first: a node's values are set before its children are built, and a child is
// complete before it is attached. A 0 from any level is passed straight up, with the error text
// left as the failing step wrote it.
miTag instantiate_shader_tree(const maxhost::MrShaderNode& node, pv::mr::Renderer& r,
                              std::string* error) {
    const miTag tag = r.create_shader(node.declaration, error);
    if (tag == 0) return 0;
    for (const maxhost::MrValue& v : node.values) {
        if (v.type == MrParamType::Shader) continue;
        if (!r.set_value(tag, v.name, value_text(v), error)) return 0;
    }
    for (const auto& [name, child] : node.attached) {
        const miTag sub = instantiate_shader_tree(*child, r, error);
        if (sub == 0 || !r.attach(tag, name, sub, error)) return 0;
    }
    return tag;
}

}  // namespace patinova_maps
