// One weathering map rendered through both renderer paths: the real plug-in
// (patinova2.dlt, loaded as the host loads it) makes the map and holds its
// parameters; the V-Ray path renders the map's own evaluation, the
// shader-library path renders the map's mental ray translation (the host's
// TranslateMapTree) with the shader library "Patinova2".
//
// Used by the parity test and the renderer benchmark. Needs the compile
// definitions PATINOVA2_DLT and PATINOVA2_MR (the two deliverables' files).
//
// Thread safety: main thread only (the renderers use their own threads).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "max/class_desc2.h"
#include "max/core_interface.h"
#include "max/imr_shader.h"
#include "max/param_block2.h"
#include "max/reference.h"
#include "max/texmap.h"
#include "max/units.h"
#include "maxhost/class_directory.h"
#include "maxhost/mr_translation.h"
#include "maxhost/param_text.h"
#include "maxhost/plugin_library.h"
#include "pv/mr_declaration.h"
#include "pv/mr_renderer.h"
#include "pv/ray_scene.h"
#include "vray/render.h"

namespace two_renderers {

using Settings = std::vector<std::pair<std::string, std::string>>;

// The host with the plug-in loaded once per process, a fresh configuration
// directory (built-in start values for new maps) and a centimetre scene.
class Host {
  public:
    static Host& get() {
        static Host host;
        return host;
    }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // A new map as the host creates one for the user, with settings typed
    // into its parameters (internal names, texts as the controls read them).
    Texmap* NewMap(RefHolder& holder, const Settings& settings, std::string* error) {
        auto* desc = static_cast<ClassDesc2*>(lib_.ClassDescAt(0));
        auto* map = static_cast<Texmap*>(desc->Create(FALSE));
        holder.Set(map);
        IParamBlock2* block = map->GetParamBlock(0);
        for (const auto& s : settings)
            if (!maxhost::SetParamFromText(block, s.first, s.second, 0, error)) return nullptr;
        return map;
    }

    ~Host() {
        std::error_code ec;
        if (!config_.empty()) std::filesystem::remove_all(config_, ec);
    }

  private:
    Host() {
        std::string err;
        if (!lib_.Load(PATINOVA2_DLT, &err)) {
            error_ = err;
            return;
        }
        config_ = (std::filesystem::temp_directory_path() /
                   ("pv_two_renderers_" + std::to_string(::getpid())))
                      .string();
        std::filesystem::create_directories(config_);
        GetCOREInterface()->SetDir(APP_PLUGCFG_DIR, config_.c_str());
        SetSystemUnitInfo(UNITS_CENTIMETERS, 1.0f);
        SetUnitDisplayType(UNITDISP_METRIC);
        SetMetricDisp(UNIT_METRIC_DISP_CM);
        // The shader declarations the host's mental ray connection knows:
        // the host maps' and those of the renderer's declaration file.
        maxhost::RegisterHostShaderDeclarations();
        for (const pv::mr::ShaderDecl& d : pv::mr::declarations()) {
            MrShaderDeclaration decl;
            decl.name = d.name;
            decl.version = d.version;
            for (const pv::mr::ParamDecl& p : d.params) {
                if (p.type == pv::mr::ParamType::reserved || p.name.empty()) continue;
                MrShaderParamDecl pd;
                pd.name = p.name;
                switch (p.type) {
                    case pv::mr::ParamType::color:
                        pd.type = MrParamType::Color;
                        break;
                    case pv::mr::ParamType::vector:
                        pd.type = MrParamType::Vector;
                        break;
                    case pv::mr::ParamType::scalar:
                        pd.type = MrParamType::Scalar;
                        break;
                    case pv::mr::ParamType::integer:
                        pd.type = MrParamType::Integer;
                        break;
                    case pv::mr::ParamType::shader:
                        pd.type = MrParamType::Shader;
                        break;
                    case pv::mr::ParamType::color_texture:
                        pd.type = MrParamType::ColorTexture;
                        break;
                    case pv::mr::ParamType::reserved:
                        break;
                }
                decl.params.push_back(pd);
            }
            RegisterMRShaderDeclaration(decl);
        }
    }
    maxhost::PluginLibrary lib_;
    std::string config_;
    std::string error_;
};

inline std::string value_text(const maxhost::MrValue& v) {
    char buf[160];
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
        case MrParamType::ColorTexture:
            return v.value.s;
        case MrParamType::Shader:
            return "";
    }
    return "";
}

// Creates the shader tree of node in renderer; 0 with a text on failure.
inline miTag build_shader(pv::mr::Renderer& r, const maxhost::MrShaderNode& node,
                          std::string* error) {
    const miTag tag = r.create_shader(node.declaration, error);
    if (tag == 0) return 0;
    for (const maxhost::MrValue& v : node.values) {
        if (v.type == MrParamType::Shader) continue;
        if (!r.set_value(tag, v.name, value_text(v), error)) return 0;
    }
    for (const auto& child : node.attached) {
        const miTag c = build_shader(r, *child.second, error);
        if (c == 0 || !r.attach(tag, child.first, c, error)) return 0;
    }
    return tag;
}

// The map's own evaluation through the V-Ray-side renderer (flat colours).
inline bool render_vray(const pv::RayScene& scene, Texmap& map, int threads, pv::Film* film,
                        pv::vray::RenderStats* stats, std::string* error, int evalsPerHit = 1) {
    GetCOREInterface()->SetCurrentRendererClassID(VRAY_RENDERER_CLASS_ID);
    pv::vray::RenderOptions opt;
    opt.threads = threads;
    opt.evalsPerHit = evalsPerHit;
    return pv::vray::render(scene, map, opt, film, stats, error);
}

// The map's translation through the shader-library renderer (flat colours).
class MentalRayPath {
  public:
    bool prepare(Texmap& map, std::string* error) {
        GetCOREInterface()->SetCurrentRendererClassID(MENTALRAY_RENDERER_CLASS_ID);
        renderer_ = pv::mr::Renderer::create(PATINOVA2_MR, error);
        if (!renderer_) return false;
        Interval valid = FOREVER;
        map.Update(0, valid);
        std::unique_ptr<maxhost::MrShaderNode> tree =
            maxhost::TranslateMapTree(&map, 0, valid, error);
        if (!tree) return false;
        const miTag root = build_shader(*renderer_, *tree, error);
        if (root == 0) return false;
        renderer_->set_material(root);
        return true;
    }
    bool render(const pv::SceneDescription& scene, int threads, pv::Film* film,
                std::string* error) {
        pv::mr::RenderSettings settings;
        settings.threads = threads;
        settings.samples = 1;
        settings.lit = false;
        pv::mr::RenderResult result;
        if (!renderer_->render(scene, settings, nullptr, &result, error)) return false;
        *film = std::move(result.film);
        return true;
    }
    pv::mr::Renderer& renderer() { return *renderer_; }

  private:
    std::unique_ptr<pv::mr::Renderer> renderer_;
};

}  // namespace two_renderers
