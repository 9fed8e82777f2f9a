/*
 * Lists the plug-in's presets, presses its save and reset buttons, and builds the weathering maps
 * a render uses. Parsing fills one MapCommand record and stores a call to run_map_command, which
 * picks the work by the record's kind. The button commands and MapSession::prepare both get their
 * map from edited_map, after loading the plug-in and setting the scene unit. A MapSession has to
 * be prepared before it translates or saves; it keeps the scene's first map in map_ and the rest
 * in further_, shifted down by one index. Failures come back as text in *error.
 */
#include "map_commands.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "default_look.h"
#include "exit_status.h"
#include "guide_page.h"
#include "map_scene.h"
#include "max/core_interface.h"
#include "plugin_bridge.h"
#include "pv/facade_scene.h"
#include "pv/image_io.h"
#include "pv/write_target.h"
#include "win/win_profile.h"

namespace patinova_maps {

namespace {


void print_warnings(const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings)
        std::fprintf(stderr, "patinova: warning: %s\n", w.c_str());
}

// The map the options describe: the first map of the scene when it has one,
// otherwise a new map; then the preset, the parameters and the sub-maps.
// *usage (when given) becomes true when the fault is in the options' own text.
Texmap* edited_map(PluginBridge& bridge, const MapOptions& o, const nlohmann::json& scene_maps,
                   std::string* error, bool* usage) {
    Texmap* map = nullptr;
    // Null JSON is not an array, so a scene without maps and a button command without a scene both
    // take the new-map branch.
    if (scene_maps.is_array() && !scene_maps.empty()) {
        std::vector<std::string> warnings;
        map = bridge.load_map(scene_maps[0], &warnings, error);
        // Printed before the null test, so the warnings reach the user even when the map could not
        // be restored.
        print_warnings(warnings);
        if (map == nullptr) {
            *error = "scene map: " + *error;
            return nullptr;
        }
    } else {
        // The plug-in takes a defaults file it cannot read for none and
        // gives new maps the built-in values: tell the user, and stop when
        // the folder was named on the command line.
        const std::string ini = defaults_file();
        const std::string why = ProfileReadProblem(ini.c_str());
        if (!why.empty()) {
            const std::string text = "cannot read the defaults file '" + ini + "': " + why;
            if (!o.config_dir.empty()) {
                *error = text + " (--config-dir)";
                return nullptr;
            }
            print_warnings({text + "; new maps start with the built-in look"});
        }
        map = bridge.new_map(error);
        if (map == nullptr) return nullptr;
        // The command line's one built-in look, unless saved defaults apply.
        if (!saved_defaults_apply() && !apply_default_look(bridge, map, o.preset.empty(), error)) {
            *error = "default look: " + *error;
            return nullptr;
        }
    }
    // From here on a fault is in what the user typed.
    auto refused = [&](const char* option) -> Texmap* {
        *error = option + *error;
        // run_button turns this flag into the usage exit status. The plain null returns elsewhere
        // in this function leave it untouched, so they count as ordinary failures.
        if (usage != nullptr) *usage = true;
        return nullptr;
    };
    // A new map left out the look's own preset when --preset was given, so this is the first
    // preset it gets; a restored map has it laid over the scene's values.
    if (!o.preset.empty()) {
        // Looking the entry up apart from applying it lets an unknown name or index count as a
        // usage fault, while a failure to apply a known preset does not.
        if (bridge.find_preset(o.preset, error) < 0) return refused("--preset: ");
        if (!bridge.apply_preset(map, o.preset, error)) return nullptr;
    }
    // Parameters follow the preset so that a value typed with --map replaces the preset's. They
    // are applied in the order given, and the first refused one ends the edit.
    for (const std::string& p : o.params)
        if (!bridge.set_parameter(map, p, error)) return refused("--map: ");
    for (const std::string& s : o.submaps)
        if (!bridge.set_submap(map, s, error)) return refused("--submap: ");
    return map;
}

// "preset_06.png" in dir.
std::string picture_path(const std::string& dir, int index) {
    char name[32];
    // %02d pads to two digits but does not cut longer numbers. Even the longest int, 11 characters
    // with its sign, needs only 23 of the 32 bytes with prefix, suffix and terminator.
    std::snprintf(name, sizeof name, "preset_%02d.png", index);
    return (std::filesystem::path(dir) / name).string();
}

// Writes every entry's picture into dir (made when missing). All targets are
// checked before the first is written, so a refused name leaves none behind.
bool write_pictures(const std::string& dir, const std::vector<PresetEntry>& list,
                    std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The overloads taking ec report failures there instead of throwing. An existing path of any
    // type passes this test, so the folder test below is what stops a plain file.
    if (!fs::exists(dir, ec) && !fs::create_directories(dir, ec)) {
        *error = "--pictures: cannot make folder '" + dir + "': " + ec.message();
        return false;
    }
    if (!fs::is_directory(dir, ec)) {
        *error = "--pictures: '" + dir + "' is not a folder";
        return false;
    }
    for (const PresetEntry& e : list) {
        std::string why;
        if (!pv::check_write_target(picture_path(dir, e.index), nullptr, &why)) {
            *error = "--pictures: cannot write '" + picture_path(dir, e.index) + "': " + why;
            return false;
        }
        // Tested in this first pass so that a missing picture is reported before any file is
        // written, and so that the size_t product below never gets a negative side.
        if (e.picture.width <= 0 || e.picture.height <= 0) {
            *error = "preset " + std::to_string(e.index) + " has no picture";
            return false;
        }
    }
    for (const PresetEntry& e : list) {
        const maxhost::RgbImage& p = e.picture;
        // Three values per pixel become four floats: pixel 2 reads rgb[6], rgb[7] and rgb[8], a
        // value of 255 becomes 1.0, and alpha is fixed at 1.
        std::vector<pv::Color4f> pixels(std::size_t(p.width) * std::size_t(p.height));
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = {p.rgb[3 * i] / 255.0f, p.rgb[3 * i + 1] / 255.0f,
                         p.rgb[3 * i + 2] / 255.0f, 1.0f};
        // write_image checks the target again and writes it through a temporary.
        const std::string path = picture_path(dir, e.index);
        std::string why;
        // Unlike a refusal in the first loop, a failure here can leave the pictures of earlier
        // entries in the folder.
        if (!pv::write_image(path, p.width, p.height, pixels.data(), &why)) {
            *error = "--pictures: cannot write '" + path + "': " + why;
            return false;
        }
    }
    return true;
}

int run_presets(const MapCommand& c) {
    const MapOptions& o = c.maps;
    PluginBridge bridge;
    std::string error;
    if (!bridge.load(o.plugin, o.config_dir, &error)) return fail(error);
    // No scene is involved in listing presets, so a fixed unit is set in place of a scene's.
    PluginBridge::set_scene_unit(pv::Unit::centimetre);
    std::vector<PresetEntry> list;
    if (!bridge.presets(&list, &error, !c.pictures.empty())) return fail(error);
    // Pictures are written before anything is printed, so a failed write gives an error and no
    // list on standard output.
    if (!c.pictures.empty() && !write_pictures(c.pictures, list, &error)) return fail(error);
    if (c.json) {
        nlohmann::json entries = nlohmann::json::array();
        // A default-constructed json value is null, so "picture" is present in every entry even
        // without --pictures.
        for (const PresetEntry& e : list)
            entries.push_back(
                {{"index", e.index},
                 {"name", e.name},
                 {"help", e.help},
                 {"picture", c.pictures.empty() ? nlohmann::json()
                                                : nlohmann::json(picture_path(c.pictures, e.index))}});
        std::printf("%s\n", nlohmann::json({{"presets", entries}}).dump(2).c_str());
        return 0;
    }
    for (const PresetEntry& e : list) {
        std::printf("%2d  %s\n", e.index, e.name.c_str());
        // A help text that is empty or only spaces has no other character to find, so it prints no
        // line.
        if (e.help.find_first_not_of(' ') != std::string::npos)
            std::printf("    %s\n", e.help.c_str());
    }
    return 0;
}

int run_button(const MapCommand& c, PluginBridge::Button button) {
    PluginBridge bridge;
    std::string error;
    if (!bridge.load(c.maps.plugin, c.maps.config_dir, &error)) return fail(error);
    // Without a scene file both stay as constructed: the unit is SceneDescription's default, and
    // the null maps make edited_map create a new map.
    pv::SceneDescription scene;
    nlohmann::json maps;
    if (!c.scene.empty() && !load_scene_with_maps(c.scene, &scene, &maps, &error))
        return fail(error);
    PluginBridge::set_scene_unit(scene.unit);
    bool usage = false;
    Texmap* map = edited_map(bridge, c.maps, maps, &error, &usage);
    if (map == nullptr) return report_error(usage ? kExitUsage : kExitFailed, error);
    Confirmation answer;
    if (!bridge.press(map, button, &answer, &error)) return fail(error);
    // The press can go through while the plug-in's confirmation itself reports an error, so both
    // results are tested before anything is printed as success.
    if (answer.error) return fail(answer.text);
    std::printf("%s\n", answer.text.c_str());
    std::printf("  (%s, in %s)\n", answer.caption.c_str(), PluginBridge::config_dir().c_str());
    return 0;
}

}  // namespace

// CLI11 keeps references to the fields of *o and writes to them while parsing, so *o has to
// outlive the parse. The commands below ensure this with a shared record.
void add_map_options(CLI::App* cmd, MapOptions* o, bool render) {
    const std::string group = "Weathering map";
    cmd->add_option("--preset", o->preset,
                    "Main preset by name or index, e.g. \"Tectavo + Streaks\" or 6 "
                    "(see `patinova presets`)")
        ->group(group);
    cmd->add_option("--map", o->params,
                    std::string("Map parameter \"Name=value\" by internal name (repeatable), "
                                "e.g. Radius=50cm, StreakAoWashLength=40, SillStyle=Add; "
                                "lengths take mm, cm, m, in or ft, and ") +
                        kBareLengthRule)
        ->group(group);
    cmd->add_option("--submap", o->submaps,
                    "Sub-map \"Slot=Kind(Name=value, ...)\" (repeatable); slots CleanMap, DirtMap, "
                    "RdsTexture, ..., StreakMap, WindMap or 0-12; kinds Bitmap(Filename=..., "
                    "UTiling=..., VTiling=...), Noise(Size=..., Color1=..., Color2=...), "
                    "Color(Color=r g b), or none")
        ->group(group);
    cmd->add_option("--config-dir", o->config_dir,
                    "Folder of patinova.ini and the preset files (default "
                    "$XDG_CONFIG_HOME/patinova, else ~/.config/patinova)")
        ->group(group);
    cmd->add_option("--plugin", o->plugin,
                    "Plug-in file (default patinova2.dlt beside the renderer)")
        ->group(group);
    if (render)
        cmd->add_option("--save-scene", o->save_scene,
                        "Also write the scene with its weathering map to this file")
            ->group(group);
}

CLI::App* register_map_commands(CLI::App& app, patinova_cli::CommandRun* run) {
    // One record for the three commands: only the one given fills it.
    auto c = std::make_shared<MapCommand>();
    // The callbacks hold the record by shared pointer, which keeps it alive after this function
    // returns. Parsing only sets the kind and stores the work in *run; nothing is carried out
    // until that is called.
    auto chosen = [c, run](MapCommand::Kind kind) {
        return [c, run, kind] {
            c->kind = kind;
            *run = [c] { return run_map_command(*c); };
        };
    };
    CLI::App* presets =
        app.add_subcommand("presets", "List the main presets with their help texts");
    presets->add_option("--config-dir", c->maps.config_dir, "Folder of patinova.ini");
    presets->add_option("--plugin", c->maps.plugin, "Plug-in file");
    presets->add_flag("--json", c->json, "The list as JSON, for programs");
    presets->add_option("--pictures", c->pictures,
                        "Write each entry's preview picture to DIR/preset_NN.png")
        ->type_name("DIR");
    presets->callback(chosen(MapCommand::Kind::presets));
    const std::string guide = guide_line("maps-presets-parameters.md");
    presets->footer(guide);

    CLI::App* defaults =
        app.add_subcommand("defaults", "Save or reset the defaults new maps start with");
    // Exactly one of save and reset has to follow, so `patinova defaults` alone is refused by the
    // parser and needs no callback of its own.
    defaults->require_subcommand(1);
    CLI::App* save = defaults->add_subcommand(
        "save", "\"Save Defaults\": the map's values become the defaults of new maps");
    save->add_option("scene", c->scene, "Scene file whose first map is saved (default: a new map)");
    add_map_options(save, &c->maps, false);
    save->callback(chosen(MapCommand::Kind::defaults_save));
    save->footer(guide);
    CLI::App* reset = defaults->add_subcommand(
        "reset", "\"Reset Defaults\": new maps start with the built-in values again");
    // Neither a scene nor map edits are offered here, so run_button presses this button on a new
    // map.
    reset->add_option("--config-dir", c->maps.config_dir, "Folder of patinova.ini");
    reset->add_option("--plugin", c->maps.plugin, "Plug-in file");
    reset->callback(chosen(MapCommand::Kind::defaults_reset));
    reset->footer(guide);

    CLI::App* preset = app.add_subcommand("preset", "Custom preset of the main rollout");
    preset->require_subcommand(1);
    CLI::App* custom = preset->add_subcommand(
        "save-custom",
        "\"Save Custom Preset\": the map's main and streak values into patinova.ini");
    custom->add_option("scene", c->scene,
                       "Scene file whose first map is saved (default: a new map)");
    add_map_options(custom, &c->maps, false);
    custom->callback(chosen(MapCommand::Kind::save_custom_preset));
    custom->footer(guide);
    return presets;
}

int run_map_command(const MapCommand& c) {
    switch (c.kind) {
        case MapCommand::Kind::presets:
            return run_presets(c);
        case MapCommand::Kind::defaults_save:
            return run_button(c, PluginBridge::Button::save_defaults);
        case MapCommand::Kind::defaults_reset:
            return run_button(c, PluginBridge::Button::reset_defaults);
        case MapCommand::Kind::save_custom_preset:
            return run_button(c, PluginBridge::Button::save_custom_preset);
        case MapCommand::Kind::none:
            // A record whose kind was not set ends as a failure below; main tests for this kind
            // first and goes on to render instead.
            break;
    }
    return fail("no command");
}

// --config-dir or --plugin alone does not bring in a map. --save-scene does, even without edits,
// because the map it writes has to be made first.
bool uses_map(const MapOptions& o, const nlohmann::json& scene_maps) {
    return o.edits_map() || !o.save_scene.empty() || (scene_maps.is_array() && !scene_maps.empty());
}

MapSession::MapSession() : bridge_(std::make_unique<PluginBridge>()) {}

MapSession::~MapSession() = default;

bool MapSession::prepare(const MapOptions& o, const pv::SceneDescription& scene,
                         const nlohmann::json& scene_maps, std::string* error,
                         Class_ID current_renderer, bool* usage) {
    if (!bridge_->load(o.plugin, o.config_dir, error)) return false;
    PluginBridge::set_scene_unit(scene.unit);
    // Has to come before edited_map, because the creation defaults of a new map depend on the
    // host's current renderer.
    GetCOREInterface()->SetCurrentRendererClassID(current_renderer);
    map_ = edited_map(*bridge_, o, scene_maps, error, usage);
    if (map_ == nullptr) return false;
    // Emptied so that preparing again does not put new maps behind those of an earlier scene,
    // which would break the index shift.
    further_.clear();
    // Record 0 already went through edited_map, so record i lands in further_[i - 1]. The options
    // do not touch these maps, and when the JSON is not an array the loop does not run.
    for (std::size_t i = 1; scene_maps.is_array() && i < scene_maps.size(); ++i) {
        std::vector<std::string> warnings;
        Texmap* m = bridge_->load_map(scene_maps[i], &warnings, error);
        print_warnings(warnings);
        if (m == nullptr) {
            // The names run parallel to the records when load_scene_with_maps filled both; a
            // shorter list gives an empty name instead of a read past its end.
            const std::string name = i < scene.map_names.size() ? scene.map_names[i] : "";
            *error = "scene map \"" + name + "\": " + *error;
            return false;
        }
        further_.push_back(m);
    }
    return true;
}

std::vector<Texmap*> MapSession::object_maps(const pv::SceneDescription& scene) const {
    std::vector<Texmap*> maps(scene.objects.size(), nullptr);
    for (std::size_t k = 0; k < scene.objects.size(); ++k) {
        const std::size_t i = object_map_index(scene, scene.objects[k]);
        // Index 0 stands for the first map and also for an object that names none, so both stay
        // null. With three maps, an object naming the third has i = 2 and gets further_[1].
        if (i > 0 && i <= further_.size()) maps[k] = further_[i - 1];
    }
    return maps;
}

bool MapSession::translate_object_maps(pv::mr::Renderer& renderer,
                                       const pv::SceneDescription& scene,
                                       std::vector<miTag>* shaders, std::string* error) {
    const std::vector<Texmap*> maps = object_maps(scene);
    // One slot per further map, where 0 means not translated yet. Objects sharing a map then share
    // its shader: if objects 1 and 4 both use further_[0], the second takes the tag stored by the
    // first.
    std::vector<miTag> translated(further_.size(), 0);
    shaders->assign(maps.size(), 0);
    for (std::size_t k = 0; k < maps.size(); ++k) {
        if (maps[k] == nullptr) continue;
        // The subtraction cannot wrap, since object_maps gives a non-null map only for an index of
        // 1 or more.
        const std::size_t i = object_map_index(scene, scene.objects[k]) - 1;
        if (translated[i] == 0) translated[i] = bridge_->translate(maps[k], renderer, error);
        // Still 0 after the attempt means translation failed; *shaders is then filled only for the
        // objects before this one.
        if (translated[i] == 0) return false;
        (*shaders)[k] = translated[i];
    }
    return true;
}

void MapSession::adopt(Texmap* map) {
    if (map == nullptr || map == map_) return;
    // An undo can bring back a map that is already listed here, so the list may hold the current
    // map or repeat one. Its entries are plain pointers, and nothing is deleted through it.
    if (map_ != nullptr) retired_.push_back(map_);
    map_ = map;
}

miTag MapSession::translate(pv::mr::Renderer& renderer, std::string* error) {
    // map_ is null until prepare has made or restored a map, so prepare has to succeed first.
    return bridge_->translate(map_, renderer, error);
}

bool MapSession::save_scene(const std::string& path, const std::string& scene_path,
                            const pv::SceneDescription& scene,
                            const std::vector<std::pair<std::string, std::string>>& user_parameters,
                            std::string* error) {
    // A scene file keeps its own parameters; the facade has none of its own.
    std::vector<std::pair<std::string, std::string>> extra = user_parameters;
    // The scene's own parameters go in front because save_scene_with_maps writes the list in order
    // and a later value replaces an earlier one of the same name. A value given by the user
    // therefore wins over the scene's.
    if (scene_path.empty())
        extra.insert(extra.begin(), scene.parameters.begin(), scene.parameters.end());
    // The order matters: where the source file names its maps, save_scene_with_maps hands out
    // these records by position, so the first map has to lead and the others follow in scene
    // order.
    nlohmann::json maps = nlohmann::json::array({PluginBridge::save_map(map_)});
    for (Texmap* m : further_) maps.push_back(PluginBridge::save_map(m));
    return save_scene_with_maps(path, scene_path, scene, extra, maps, error);
}

miTag build_map_material(const MapOptions& o, const std::string& scene_path,
                         const pv::SceneDescription& scene, const nlohmann::json& scene_maps,
                         const std::vector<std::pair<std::string, std::string>>& user_parameters,
                         pv::mr::Renderer& renderer, std::string* error, bool* usage,
                         std::vector<miTag>* object_shaders) {
    // The session ends when this function returns, so the caller is left with shader tags only and
    // no map to edit or translate again.
    MapSession session;
    if (!session.prepare(o, scene, scene_maps, error, MENTALRAY_RENDERER_CLASS_ID, usage)) return 0;
    // The scene is saved before translation, so the file is written even when the map then fails
    // to translate; a failed save stops before any shader is made.
    if (!o.save_scene.empty() &&
        !session.save_scene(o.save_scene, scene_path, scene, user_parameters, error))
        return 0;
    const miTag shader = session.translate(renderer, error);
    // Object shaders are made only once the first map has its shader. If one of them fails the
    // result is 0, although the first shader already exists in the renderer.
    if (shader != 0 && object_shaders != nullptr &&
        !session.translate_object_maps(renderer, scene, object_shaders, error))
        return 0;
    return shader;
}

}  // namespace patinova_maps
