// The host side of the weathering map for the command line: loads the
// plug-in patinova2.dlt through the host, creates maps as the host creates
// them for a user (the plug-in applies its creation defaults) or for a scene
// load (no defaults), edits them as a user would through the map's main
// rollout (preset list, the three ini buttons) and typed parameters, and
// translates a map tree into shader instances of the renderer.
//
// Usage:
//   PluginBridge b;
//   b.load("", "", &err);                      // default plug-in and config dir
//   b.set_scene_unit(pv::Unit::centimetre);
//   Texmap* m = b.new_map(&err);
//   b.apply_preset(m, "Tectavo + Streaks", &err);
//   b.set_parameter(m, "Radius=50cm", &err);
//   b.set_submap(m, "StreakMap=Noise(Size=20cm)", &err);
//   miTag w = b.translate(m, renderer, &err);  // ready for set_material
//
// Maps stay alive as long as the bridge; the bridge unloads the plug-in last.
//
// Thread safety: main thread only (the host's user-interface thread).
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "max/class_desc2.h"
#include "max/texmap.h"
#include "maxhost/dialog_model.h"
#include "pv/mr_renderer.h"
#include "pv/units.h"

namespace maxhost {
class ClassDirectory;
}

namespace patinova_maps {

struct PresetEntry {
    int index = 0;
    std::string name;  // list text
    std::string help;  // help panel text
    maxhost::RgbImage picture;  // the preview as the rollout shows it (when asked for)
};

struct Confirmation {
    std::string text;
    std::string caption;
    bool error = false;  // the message box reports a failure
};

// How a length typed without a unit (--map, --submap, the editor) is read
// once set_scene_unit has set the scene's unit: the US display unit of a
// scene in feet is the inch. The one text params, the options' help and the
// messages state it with.
inline constexpr const char* kBareLengthRule =
    "a number without a unit is in the scene's unit (in a scene in feet: inches; the built-in "
    "facade is in cm)";

class PluginBridge {
  public:
    PluginBridge();
    ~PluginBridge();
    PluginBridge(const PluginBridge&) = delete;
    PluginBridge& operator=(const PluginBridge&) = delete;

    // "patinova2.dlt" beside the renderer's library.
    static std::string default_plugin_path();

    // Loads the plug-in (plugin_path "" for the default) and sets the host's
    // plug-in configuration directory (config_dir "" keeps the host's own:
    // $XDG_CONFIG_HOME/patinova, else ~/.config/patinova). The host's
    // current renderer becomes mental ray.
    bool load(const std::string& plugin_path, const std::string& config_dir, std::string* error);
    // The configuration directory the host uses now.
    static std::string config_dir();
    // The weathering map's class (null before load) and the host's class
    // directory with the plug-in's classes, for the host's material editor.
    ClassDesc2* map_class() const;
    const maxhost::ClassDirectory& classes() const;

    // The scene's system unit; lengths typed without a unit are read in the
    // matching display unit (metric for mm, cm, m; US for in, ft), which is
    // what kBareLengthRule tells users.
    static void set_scene_unit(pv::Unit unit);

    // A new weathering map as the host creates one for the user.
    Texmap* new_map(std::string* error);
    // A map restored from a scene record (never with creation defaults).
    Texmap* load_map(const nlohmann::json& record, std::vector<std::string>* warnings,
                     std::string* error);
    static nlohmann::json save_map(Texmap* map);

    // The main rollout's preset list: every entry with its name and help text,
    // and with_pictures also the preview picture, as the rollout shows them.
    bool presets(std::vector<PresetEntry>* out, std::string* error, bool with_pictures = false);
    // The index of the entry named text (case and surrounding blanks
    // ignored) or whose index text is; -1 when none.
    int find_preset(const std::string& text, std::string* error);
    // Picks entry `preset` (name or index) in the map's preset list.
    bool apply_preset(Texmap* map, const std::string& preset, std::string* error);

    // Presses one of the main rollout's ini buttons on the map and hands
    // back the message box that answers.
    enum class Button { save_custom_preset, save_defaults, reset_defaults };
    bool press(Texmap* map, Button button, Confirmation* answer, std::string* error);

    // "Name=value": a parameter by internal name from text the user typed,
    // with units for lengths; a value outside the range is refused.
    bool set_parameter(Texmap* map, const std::string& assignment, std::string* error);
    // "Slot=Kind(Name=value, ...)": a new host map (Bitmap, Noise, Color) in
    // sub-map slot Slot (the map parameter's internal name, e.g. StreakMap,
    // or the slot number 0 to 12); "Slot=none" empties the slot.
    bool set_submap(Texmap* map, const std::string& assignment, std::string* error);

    // Update, then the host's mental ray translation of the map tree turned
    // into shader instances of renderer: the map's shader with every written
    // value, the sub-maps' shaders attached. Returns the map's shader.
    miTag translate(Texmap* map, pv::mr::Renderer& renderer, std::string* error);

    struct Impl;

  private:
    // The preset list; with_help: each entry's help text too (one opening of
    // the rollout per entry), else the names only (one opening).
    bool list_presets(bool with_help, bool with_pictures, std::vector<PresetEntry>* out,
                      std::string* error);

    std::unique_ptr<Impl> impl_;
};

}  // namespace patinova_maps
