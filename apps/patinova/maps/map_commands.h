// The weathering map on the command line:
//   patinova render [scene.json] --preset NAME|INDEX --map Name=value
//                   --submap Slot=Kind(Name=value, ...) --config-dir DIR
//                   --save-scene out.json
//   patinova presets [--json] [--pictures DIR]
//                                    the 41 entries with names and help texts;
//                                    --json as one JSON document
//                                    {"presets": [{index, name, help, picture}]},
//                                    --pictures writes each entry's preview
//                                    picture to DIR/preset_NN.png (picture:
//                                    that path, else null)
//   patinova defaults save|reset     the main rollout's "Save Defaults" and
//                                    "Reset Defaults" buttons
//   patinova preset save-custom      its "Save Custom Preset" button
// Each button answers with its confirmation on standard output.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "command.h"
#include "max/max_types.h"
#include "plugin_bridge.h"
#include "pv/mr_renderer.h"
#include "pv/scene_description.h"

namespace CLI {
class App;
}

namespace patinova_maps {

struct MapOptions {
    std::string preset;                // entry name or index; empty: none
    std::vector<std::string> params;   // "Name=value" by internal name
    std::vector<std::string> submaps;  // "Slot=Kind(Name=value, ...)"
    std::string config_dir;            // empty: the host's configuration directory
    std::string plugin;                // empty: patinova2.dlt beside the renderer
    std::string save_scene;            // render only: write the scene with its map here

    // Whether the options ask for a map (render then goes through the plug-in).
    bool edits_map() const { return !preset.empty() || !params.empty() || !submaps.empty(); }
};

// --preset, --map, --submap, --config-dir, --plugin, and with render also
// --save-scene.
void add_map_options(CLI::App* command, MapOptions* options, bool render);

struct MapCommand {
    enum class Kind { none, presets, defaults_save, defaults_reset, save_custom_preset };
    Kind kind = Kind::none;
    std::string scene;  // the scene whose first map is saved; empty: a new map
    MapOptions maps;
    bool json = false;     // presets: --json
    std::string pictures;  // presets: --pictures DIR
};

// The commands presets, defaults (save, reset) and preset (save-custom), with
// one options record; *run runs the one given. Returns `presets`.
CLI::App* register_map_commands(CLI::App& app, patinova_cli::CommandRun* run);
// Runs the parsed subcommand; returns the exit code.
int run_map_command(const MapCommand& command);

// Whether a render uses a weathering map: the scene holds maps, or the
// options edit one or save the scene with one.
bool uses_map(const MapOptions& options, const nlohmann::json& scene_maps);

// A weathering map ready to render: the plug-in loaded, the scene's first
// map restored (never with creation defaults) or a new map made (with them),
// then edited by the options: preset, parameters, sub-maps. The scene's
// further maps are restored beside it as they are (the options edit the
// first). The map lives as
// long as the session; render with it (any renderer) before the session ends.
class MapSession {
  public:
    MapSession();
    ~MapSession();

    // current_renderer: the host's current renderer while the map is made
    // (a new map under V-Ray starts with 64 samples). *usage (when given)
    // becomes true when the fault is in the options' text (--preset, --map,
    // --submap), not in the plug-in or the scene's map.
    bool prepare(const MapOptions& options, const pv::SceneDescription& scene,
                 const nlohmann::json& scene_maps, std::string* error,
                 Class_ID current_renderer = MENTALRAY_RENDERER_CLASS_ID, bool* usage = nullptr);
    Texmap* map() const { return map_; }
    // Per object of the scene prepare() was given: its map when that is not
    // the first, else null (the objects of map()).
    std::vector<Texmap*> object_maps(const pv::SceneDescription& scene) const;
    PluginBridge& bridge() { return *bridge_; }
    // Makes map the session's map (an editor's undo puts back an earlier
    // one); the previous map is kept alive with the session, since the host
    // may still hold references to it.
    void adopt(Texmap* map);

    // The mental ray path: the map translated into shader instances of
    // renderer; the map's shader, 0 with a text on failure.
    miTag translate(pv::mr::Renderer& renderer, std::string* error);
    // The same for each object whose map is not the first: its map's
    // shader, 0 for the others (each further map translated once). False
    // with a text on failure.
    bool translate_object_maps(pv::mr::Renderer& renderer, const pv::SceneDescription& scene,
                               std::vector<miTag>* shaders, std::string* error);

    // Writes the scene with the map (--save-scene): scene_path is the file
    // the scene came from ("" for the built-in facade); raw shader parameters
    // given on the command line are kept beside the map.
    bool save_scene(const std::string& path, const std::string& scene_path,
                    const pv::SceneDescription& scene,
                    const std::vector<std::pair<std::string, std::string>>& user_parameters,
                    std::string* error);

  private:
    std::unique_ptr<PluginBridge> bridge_;
    Texmap* map_ = nullptr;
    std::vector<Texmap*> further_;  // the scene's maps after the first
    std::vector<Texmap*> retired_;
};

// The mental ray path in one call: prepare, save the scene when options ask
// for it, translate. Returns the material's shader; 0 with a text on failure
// (*usage as for MapSession::prepare). *object_shaders (when given) receives
// MapSession::translate_object_maps's shaders.
miTag build_map_material(const MapOptions& options, const std::string& scene_path,
                         const pv::SceneDescription& scene, const nlohmann::json& scene_maps,
                         const std::vector<std::pair<std::string, std::string>>& user_parameters,
                         pv::mr::Renderer& renderer, std::string* error, bool* usage = nullptr,
                         std::vector<miTag>* object_shaders = nullptr);

}  // namespace patinova_maps
