// A shader's declaration as its library states it: the shader's name and
// version and its parameters in record order, each with its kind, its
// default and the offset the library's own record type gives it (offsetof).
// The renderer lays a shader's record out from the declaration (a colour
// takes 16 bytes, a vector 12, every other kind 4) and the library reads the
// record through its type, so the declared offsets are what both must agree
// on.
//
// Thread safety: declarations are constant data.
#pragma once

#include <cstddef>

#include "mi/mi_shader.h"

enum miParamKind {
    miPARAM_COLOR,
    miPARAM_VECTOR,
    miPARAM_SCALAR,
    miPARAM_INTEGER,
    miPARAM_SHADER,         // a tag of a shader the library calls itself
    miPARAM_COLOR_TEXTURE,  // a tag of a colour texture
    miPARAM_RESERVED        // a word the record keeps free
};

struct miParamDeclaration {
    const char* name;  // "" for reserved words
    miParamKind kind;
    std::size_t offset;  // in the library's record type
    float value[4];      // default of a colour, vector or scalar
    miInteger integer;   // default of an integer
};

struct miShaderDeclaration {
    const char* name;
    int version;
    const miParamDeclaration* params;
    std::size_t count;
    std::size_t size;  // sizeof the library's record type
};

// Bytes a parameter of this kind takes in a record, as the renderer lays
// records out.
constexpr std::size_t miParamBytes(miParamKind kind) {
    return kind == miPARAM_COLOR ? 16 : kind == miPARAM_VECTOR ? 12 : 4;
}

// True when the declared offsets are the renderer's layout of the
// parameters, one after the other, and it fills exactly `size` bytes.
constexpr bool miDeclarationLaidOut(const miParamDeclaration* params, std::size_t count,
                                    std::size_t size) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (params[i].offset != at) return false;
        at += miParamBytes(params[i].kind);
    }
    return at == size;
}
