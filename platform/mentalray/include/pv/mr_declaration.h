// Shader declarations: the name, version and parameter layout of every shader
// the renderer knows, as data. A shader instance's parameter record is laid
// out from its declaration: in declaration order, a color takes 16 bytes, a
// vector 12, every other type 4 (scalar float, integer, shader tag, color
// texture tag, reserved word).
//
// Thread safety: the tables are immutable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mi/mi_shader.h"

namespace pv::mr {

enum class ParamType { color, vector, scalar, integer, shader, color_texture, reserved };

// Bytes a parameter of this type takes in the record.
std::size_t param_size(ParamType type);
const char* param_type_name(ParamType type);

struct ParamDecl {
    std::string name;  // empty for reserved words
    ParamType type;
    std::size_t offset;   // filled by the declaration
    float deflt[4];       // default of a color, vector or scalar
    std::int32_t ideflt;  // default of an integer (tags default to none)
};

// Where the shader's code comes from.
enum class ShaderSource { library, builtin };
// What the shader is for.
enum class ShaderRole { texture, output };

struct ShaderDecl {
    std::string name;
    int version = 1;
    ShaderSource source = ShaderSource::library;
    ShaderRole role = ShaderRole::texture;
    std::vector<ParamDecl> params;
    std::size_t size = 0;  // record bytes

    // Case-insensitive lookup of a named parameter; nullptr when unknown.
    const ParamDecl* find(const std::string& name) const;
    // The parameter whose record bytes contain offset; nullptr for none.
    const ParamDecl* at_offset(std::size_t offset) const;
};

// Every declaration: "Patinova2", "rainEmitter", "rain_out" (from the shader
// library) and the built-in texture shaders "noise3d", "image", "constant".
const std::vector<ShaderDecl>& declarations();
// Case-sensitive, as shader names are; nullptr when unknown.
const ShaderDecl* find_declaration(const std::string& name);

}  // namespace pv::mr
