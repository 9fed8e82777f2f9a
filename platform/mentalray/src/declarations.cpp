// The shader declarations. The weathering shader's record is the 264-byte
// layout its library reads by position; the rain emitter's record has the
// drop count at byte 0 and the maximal flight length at byte 28.
#include "pv/mr_declaration.h"

#include <cstdint>

#include "common/option_flags.h"
#include "pv/text.h"

namespace pv::mr {

namespace {

using T = ParamType;

// Builds an entry whose default lives in the four floats; a scalar uses only the first, and an
// entry given no values, such as a texture or shader, starts at zero. The offset stays 0 until
// make assigns it, so an entry is not usable for lookups by position before then.
ParamDecl p(const char* name, T type, float a = 0, float b = 0, float c = 0, float d = 0) {
    return ParamDecl{name, type, 0, {a, b, c, d}, 0};
}
// An integer default has its own field instead of passing through the floats, which hold whole
// numbers exactly only up to 2^24; a flag word with higher bits could lose some there.
ParamDecl pi(const char* name, std::int32_t value) {
    return ParamDecl{name, T::integer, 0, {0, 0, 0, 0}, value};
}
// Holds four bytes of the record without offering a parameter: find skips such entries, while
// at_offset still returns them.
ParamDecl reserved() {
    return ParamDecl{"", T::reserved, 0, {0, 0, 0, 0}, 0};
}

// Lays the parameters out in list order with no padding. Every param_size is a multiple of 4, so
// each offset is too, which mi_phen_eval relies on when it indexes attached shaders by offset / 4.
ShaderDecl make(const char* name, int version, ShaderSource source, ShaderRole role,
                std::vector<ParamDecl> params) {
    ShaderDecl d;
    d.name = name;
    d.version = version;
    d.source = source;
    d.role = role;
    std::size_t offset = 0;
    for (ParamDecl& q : params) {
        // In Patinova2 the two colours take bytes 0 to 31, so Samples gets offset 32 and Flags 36.
        q.offset = offset;
        offset += param_size(q.type);
    }
    d.params = std::move(params);
    // The running offset ends as the record size: 264 for Patinova2, and 0 for an empty list.
    d.size = offset;
    return d;
}

// The defaults give a hand-made render a plausible look: dirt collected
// below sills, ledges and the balcony by upward probes, with built-in streaks.
ShaderDecl patinova2() {
    const std::int32_t flags =
        patinova::mask_flags(patinova::flags::kAmbientOcclusion | patinova::flags::kStreakForAO |
                             patinova::flags::kStreakUseBuiltin);
    // The order of this list is the record layout, so adding or removing an entry moves everything
    // after it. The reserved word at 68 puts biasMode at 72, and the four at 112 to 127 put
    // Surface Offset at 128; More Sill at 260 then closes the record at 264.
    return make("Patinova2", 3, ShaderSource::library, ShaderRole::texture,
                {p("Occluded Color", T::color, 0.3f, 0.26f, 0.22f, 1.0f),
                 p("Unoccluded Color", T::color, 0.86f, 0.82f, 0.75f, 1.0f),
                 pi("Samples", 32),
                 pi("Flags", flags),
                 pi("Flags2", 0),
                 p("mmToInternal", T::scalar, 0.1f),
                 p("Iradius", T::scalar, 150.0f),
                 p("Iradiustexture", T::scalar, 1.0f),
                 p("Ifalloff", T::scalar, 1.0f),
                 p("Ispread", T::scalar, 10.0f),
                 p("Ispreadtexture", T::scalar, 1.0f),
                 reserved(),
                 pi("biasMode", patinova::bias_mode::kIgnoreBump),
                 p("biasX", T::scalar, 0),
                 p("biasY", T::scalar, 0),
                 p("biasZ", T::scalar, -50.0f),
                 p("Horizontal Extension", T::scalar, 1.0f),
                 p("Up Extension", T::scalar, 1.0f),
                 p("Down Extension", T::scalar, 1.0f),
                 p("Slope Degree Up", T::scalar, 0),
                 p("Slope Degree Down", T::scalar, 0),
                 pi("Ignore Object ID", 0),
                 reserved(),
                 reserved(),
                 reserved(),
                 reserved(),
                 p("Surface Offset", T::scalar, 1.0f),
                 pi("useFile", 0),
                 p("valuesInFile", T::color_texture),
                 p("3dsmaxGamma", T::scalar, 1.0f),
                 p("Streak Map", T::shader),
                 p("Streak Size", T::scalar, 10.0f),
                 p("Streak Ao Amount", T::scalar, 0.6f),
                 p("Streak Io Amount", T::scalar, 0.5f),
                 p("Streak Rain Amount", T::scalar, 0),
                 p("Streak Ao Len", T::scalar, 120.0f),
                 p("Streak Io Len", T::scalar, 0),
                 p("Streak Rain Len", T::scalar, 0),
                 p("Sill Variation", T::scalar, 0.5f),
                 p("Sill Width", T::scalar, 5.0f),
                 pi("Wind Direction", 0),
                 p("Sill Spread", T::scalar, 10.0f),
                 p("Sill Length", T::scalar, 20.0f),
                 pi("Sill Edge", 0),
                 pi("Breakthrough", 20),
                 p("Wind Map", T::shader),
                 pi("Strong", 10),
                 p("Wash", T::scalar, 0.3f),
                 pi("More Breakthrough W", 0),
                 pi("More Breakthrough World", 0),
                 pi("More Breakthrough I", 0),
                 p("More Wash W", T::scalar, 0),
                 p("More Wash I", T::scalar, 0),
                 p("Radius Mult W", T::scalar, 1.0f),
                 p("Radius Mult World", T::scalar, 0),
                 p("Radius Mult I", T::scalar, 1.0f),
                 p("More Falloff", T::scalar, 0),
                 p("More Falloff World", T::scalar, 0),
                 p("Max At", T::scalar, 2000.0f),
                 p("More Sill", T::scalar, 0)});
}

// A shader has to be listed here for find_declaration to see it. A built-in one also needs the
// same name in find_builtin, which compares it exactly.
std::vector<ShaderDecl> build_all() {
    std::vector<ShaderDecl> all;
    all.push_back(patinova2());
    // The six words between the drop count and the flight length are declared
    // so the flight length lands at byte 28; the shader never reads them.
    all.push_back(make("rainEmitter", 1, ShaderSource::library, ShaderRole::texture,
                       {pi("Drops", 10000), reserved(), reserved(), reserved(), reserved(),
                        reserved(), reserved(), p("Max Flight Length", T::scalar, 100000.0f)}));
    // No parameters, so the record size is 0 and the range check in mi_phen_eval turns every
    // pointer away.
    all.push_back(make("rain_out", 1, ShaderSource::library, ShaderRole::output, {}));
    // Built-in texture shaders that can be attached to parameters.
    all.push_back(make("noise3d", 1, ShaderSource::builtin, ShaderRole::texture,
                       {p("Size", T::scalar, 50.0f), p("Color A", T::color, 0, 0, 0, 1),
                        p("Color B", T::color, 1, 1, 1, 1)}));
    // The built-in shaders fetch their values by these parameter names, and a name that is not
    // found reads as zero rather than failing. Rename one here and in the shader function
    // together.
    all.push_back(make("image", 1, ShaderSource::builtin, ShaderRole::texture,
                       {p("Texture", T::color_texture), p("Repeat U", T::scalar, 1.0f),
                        p("Repeat V", T::scalar, 1.0f)}));
    all.push_back(make("constant", 1, ShaderSource::builtin, ShaderRole::texture,
                       {p("Color", T::color, 0.5f, 0.5f, 0.5f, 1.0f)}));
    return all;
}

}  // namespace

// The sizes must match what shaders copy out of the record: four floats for a colour, three for a
// vector. Everything else, tags and reserved words included, takes four bytes, so a wider new type
// needs its own case or all offsets after it come out too low.
std::size_t param_size(ParamType type) {
    switch (type) {
        case T::color:
            return 16;
        case T::vector:
            return 12;
        default:
            return 4;
    }
}

const char* param_type_name(ParamType type) {
    switch (type) {
        case T::color:
            return "color";
        case T::vector:
            return "vector";
        case T::scalar:
            return "scalar";
        case T::integer:
            return "integer";
        case T::shader:
            return "shader";
        case T::color_texture:
            return "color texture";
        case T::reserved:
            return "reserved";
    }
    // Reached only by a value outside the listed types. The switch has no default, so compilers
    // that check enum switches can point out a type added without a name.
    return "?";
}

// Returns the first match, or nullptr. Reserved entries are passed over because they all share the
// empty name. The pointer leads into params and lasts only as long as that vector is left alone.
const ParamDecl* ShaderDecl::find(const std::string& n) const {
    for (const ParamDecl& q : params)
        if (q.type != T::reserved && iequal(q.name, n)) return &q;
    return nullptr;
}

// Finds the entry whose bytes cover the offset, not just one starting there: in Patinova2, offset
// 20 gives Unoccluded Color, which spans 16 to 31. Reserved entries are returned too, so callers
// check the type; an offset at or past the end gives nullptr.
const ParamDecl* ShaderDecl::at_offset(std::size_t offset) const {
    for (const ParamDecl& q : params)
        if (offset >= q.offset && offset < q.offset + param_size(q.type)) return &q;
    return nullptr;
}

// Built on the first call, which C++ makes safe when several threads arrive at once. The list is
// const afterwards, so pointers into it stay good without a lock.
const std::vector<ShaderDecl>& declarations() {
    static const std::vector<ShaderDecl> all = build_all();
    return all;
}

// Compares the name exactly, case included, and returns nullptr for an unknown one.
const ShaderDecl* find_declaration(const std::string& name) {
    for (const ShaderDecl& d : declarations())
        if (d.name == name) return &d;
    return nullptr;
}

}  // namespace pv::mr
