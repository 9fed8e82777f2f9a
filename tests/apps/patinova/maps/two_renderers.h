// One weathering map rendered through both renderer paths: the command
// line's PluginBridge loads the real plug-in (patinova2.dlt) as the host
// loads it, makes the map and turns its mental ray translation into shader
// instances; the V-Ray path renders the map's own evaluation, the
// shader-library path renders that translation with the shader library
// "Patinova2".
//
// Used by the parity test and the renderer benchmark. Needs the compile
// definitions PATINOVA2_DLT and PATINOVA2_MR (the two deliverables' files).
//
// Thread safety: main thread only (the renderers use their own threads).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "max/core_interface.h"
#include "max/param_block2.h"
#include "max/texmap.h"
#include "maxhost/param_text.h"
#include "plugin_bridge.h"
#include "pv/mr_renderer.h"
#include "pv/ray_scene.h"
#include "vray/render.h"

namespace two_renderers {

using Settings = std::vector<std::pair<std::string, std::string>>;

// The plug-in loaded once per process, a fresh configuration directory
// (built-in start values for new maps) and a centimetre scene.
class Host {
  public:
    static Host& get() {
        static Host host;
        return host;
    }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    patinova_maps::PluginBridge& bridge() { return bridge_; }

    // A new map as the host creates one for the user, with settings typed
    // into its parameters (internal names, texts as the controls read them).
    // The map lives as long as the host.
    Texmap* NewMap(const Settings& settings, std::string* error) {
        Texmap* map = bridge_.new_map(error);
        if (map == nullptr) return nullptr;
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
        config_ = (std::filesystem::temp_directory_path() /
                   ("pv_two_renderers_" + std::to_string(::getpid())))
                      .string();
        std::filesystem::create_directories(config_);
        if (!bridge_.load(PATINOVA2_DLT, config_, &error_)) {
            if (error_.empty()) error_ = "cannot load " PATINOVA2_DLT;
            return;
        }
        patinova_maps::PluginBridge::set_scene_unit(pv::Unit::centimetre);
    }
    std::string config_;
    std::string error_;
    patinova_maps::PluginBridge bridge_;
};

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
        const miTag root = Host::get().bridge().translate(&map, *renderer_, error);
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
