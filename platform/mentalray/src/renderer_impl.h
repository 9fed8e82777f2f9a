// The renderer's own state behind pv::mr::Renderer: the shader library, the
// resolved shader code, the instances and textures, and the frame's
// material, environment and output shaders. Shared by renderer.cpp (the
// instances and their values) and session.cpp (a frame made from them).
//
// Thread safety: as Renderer (one thread at a time; read-only during a frame).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mr_internal.h"

namespace pv::mr {

struct Renderer::Impl {
    std::string library_path;
    void* library = nullptr;
    std::map<std::string, ShaderCode> code;  // resolved per declaration
    std::vector<std::unique_ptr<ShaderInstance>> instances;
    std::vector<std::unique_ptr<Texture>> textures;
    miTag material = 0, environment = 0;
    std::vector<miTag> object_materials;  // by object; 0: `material`
    std::vector<miTag> outputs;

    ~Impl();
    // Loads the shader library on first use and hands it the renderer's module.
    bool ensure_library(std::string* error);
    // The code of a declaration (built-in or from the library), resolved once.
    bool resolve(const ShaderDecl& decl, ShaderCode* out, std::string* error);
    ShaderInstance* get(miTag tag) const;
    // The instance with tag and its parameter name (blanks around it
    // ignored); false with a text naming what is missing.
    bool find_param(miTag tag, const std::string& name, ShaderInstance** inst,
                    const ParamDecl** param, std::string* error) const;
};

// False with text in *error (when given).
bool set_error(std::string* error, const std::string& text);

}  // namespace pv::mr
