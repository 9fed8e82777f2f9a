/*
 * Drives the weathering plug-in through the host: typed commands become parameter writes, sub-map
 * assignments or operations on the map's main rollout, and the finished map is translated into
 * renderer shaders. load comes first, since it adds the plug-in's classes to the directory that
 * maps are created from. The preset and button calls share one rollout dialog, which they open,
 * use and close again. Maps made here are held until the bridge goes, so the pointers handed out
 * are borrowed. Unit, configuration folder and current renderer are set on the host rather than
 * kept in the bridge.
 */
#include "plugin_bridge.h"

#include <cstdio>
#include <filesystem>

#include "max/core_interface.h"
#include "max/imr_shader.h"
#include "max/isubmap.h"
#include "max/param_block2.h"
#include "max/reference.h"
#include "name_suggestions.h"
#include "max/units.h"
#include "maxhost/class_directory.h"
#include "maxhost/mr_translation.h"
#include "maxhost/param_text.h"
#include "maxhost/plugin_library.h"
#include "maxhost/rollout_dialog.h"
#include "maxhost/scene_maps_io.h"
#include "mr_shader_tree.h"
#include "plugin/params/wire_ids.h"
#include "pv/text.h"

namespace patinova_maps {

namespace {

// The weathering map's published class, its block, its main rollout and
// that rollout's controls: the plug-in's wire ids.
using namespace patinova::wire;
constexpr BlockID kBlock = kParamBlockID;
constexpr MapID kMainRollout = kRolloutMain;

// Strips spaces and tabs only. For "  Radius " a is 2 and b is 7, so six characters from 2 are
// kept; a blank text has no first character and gives "".
std::string trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    const std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

using pv::lower;

using pv::fail;

}  // namespace

struct PluginBridge::Impl {
    // Declared first so it is destroyed last: the maps' code lives in it.
    maxhost::PluginLibrary library;
    maxhost::ClassDirectory classes;
    // Borrowed from the library's class list; null until load has found the class, which is how
    // the other methods tell that the plug-in is missing.
    ClassDesc2* desc = nullptr;
    std::vector<std::unique_ptr<RefHolder>> maps;  // every map made, kept alive
    maxhost::RolloutDialog rollout;

    // Takes null as well, so the result of a failed creation can be passed through without a test;
    // the caller still gets null and nothing is stored.
    Texmap* keep(Texmap* m) {
        if (m != nullptr) maps.push_back(std::make_unique<RefHolder>(m));
        return m;
    }
    bool open_main_rollout(Texmap* map, std::string* error) {
        if (desc == nullptr) return fail(error, "the weathering plug-in is not loaded");
        return rollout.Open(desc, map, kBlock, kMainRollout, 0, error);
    }
};

PluginBridge::PluginBridge() : impl_(std::make_unique<Impl>()) {}

// The rollout is closed while the map it shows still exists, and the maps are released while the
// library holding their code is still loaded.
PluginBridge::~PluginBridge() {
    impl_->rollout.Close();
    impl_->maps.clear();
}

// Swaps only the file name: "/opt/r/lib/shaders.so" gives "/opt/r/lib/patinova2.dlt". A library
// path without a folder gives the bare file name.
std::string PluginBridge::default_plugin_path() {
    const std::filesystem::path lib(pv::mr::Renderer::default_shader_library());
    return (lib.parent_path() / "patinova2.dlt").string();
}

bool PluginBridge::load(const std::string& plugin_path, const std::string& config_dir,
                        std::string* error) {
    Impl& d = *impl_;
    // A repeated call succeeds at once and ignores its arguments; it neither changes the
    // configuration folder nor registers the classes and declarations again.
    if (d.library.IsLoaded()) return true;
    const std::string path = plugin_path.empty() ? default_plugin_path() : plugin_path;
    if (!d.library.Load(path, error)) return false;
    for (int i = 0; i < d.library.NumberClasses(); ++i) d.classes.Add(d.library.ClassDescAt(i));
    ClassDesc* cd = d.classes.Find(TEXMAP_CLASS_ID, kClassID);
    if (cd == nullptr) return fail(error, path + " holds no weathering map class");
    // The cast relies on the plug-in describing its map with a ClassDesc2; the lookup itself
    // checks only the texture map superclass and the class ID.
    d.desc = static_cast<ClassDesc2*>(cd);
    if (!config_dir.empty()) GetCOREInterface()->SetDir(APP_PLUGCFG_DIR, config_dir.c_str());
    GetCOREInterface()->SetCurrentRendererClassID(MENTALRAY_RENDERER_CLASS_ID);
    register_renderer_declarations();
    return true;
}

ClassDesc2* PluginBridge::map_class() const {
    return impl_->desc;
}

const maxhost::ClassDirectory& PluginBridge::classes() const {
    return impl_->classes;
}

// A null from the host becomes "", since a std::string must not be built from a null pointer.
std::string PluginBridge::config_dir() {
    const char* dir = GetCOREInterface()->GetDir(APP_PLUGCFG_DIR);
    return dir != nullptr ? dir : "";
}

// The scale of 1.0 makes one system unit exactly one millimetre, centimetre and so on. The metric
// cases also choose the display unit, so that a bare number means the same unit as the scene's.
void PluginBridge::set_scene_unit(pv::Unit unit) {
    switch (unit) {
        case pv::Unit::millimetre:
            SetSystemUnitInfo(UNITS_MILLIMETERS, 1.0f);
            SetUnitDisplayType(UNITDISP_METRIC);
            SetMetricDisp(UNIT_METRIC_DISP_MM);
            return;
        case pv::Unit::centimetre:
            SetSystemUnitInfo(UNITS_CENTIMETERS, 1.0f);
            SetUnitDisplayType(UNITDISP_METRIC);
            SetMetricDisp(UNIT_METRIC_DISP_CM);
            return;
        case pv::Unit::metre:
            SetSystemUnitInfo(UNITS_METERS, 1.0f);
            SetUnitDisplayType(UNITDISP_METRIC);
            SetMetricDisp(UNIT_METRIC_DISP_M);
            return;
        case pv::Unit::inch:
            SetSystemUnitInfo(UNITS_INCHES, 1.0f);
            SetUnitDisplayType(UNITDISP_US);
            return;
        // System and display unit differ here: with inches displayed, a bare 6 means 6 inches,
        // which is 0.5 in the scene's feet.
        case pv::Unit::foot:
            SetSystemUnitInfo(UNITS_FEET, 1.0f);
            SetUnitDisplayType(UNITDISP_US);
            return;
    }
}

Texmap* PluginBridge::new_map(std::string* error) {
    Impl& d = *impl_;
    if (d.desc == nullptr) {
        fail(error, "the weathering plug-in is not loaded");
        return nullptr;
    }
    // The false says that this is not a scene load, which is what makes the plug-in apply its
    // creation defaults.
    return d.keep(d.classes.CreateTexmap(kClassID, false, error));
}

Texmap* PluginBridge::load_map(const nlohmann::json& record, std::vector<std::string>* warnings,
                               std::string* error) {
    return impl_->keep(maxhost::LoadMap(record, impl_->classes, warnings, error));
}

nlohmann::json PluginBridge::save_map(Texmap* map) {
    return maxhost::SaveMap(map);
}

bool PluginBridge::presets(std::vector<PresetEntry>* out, std::string* error, bool with_pictures) {
    return list_presets(true, with_pictures, out, error);
}

// Reads the list from a scratch map, so browsing presets never alters a map the user is editing.
// The scratch map is kept like the others until the bridge goes.
bool PluginBridge::list_presets(bool with_help, bool with_pictures, std::vector<PresetEntry>* out,
                                std::string* error) {
    Impl& d = *impl_;
    Texmap* scratch = new_map(error);
    if (scratch == nullptr) return false;
    IParamBlock2* pb = scratch->GetParamBlockByID(kBlock);
    // The parameter is looked up by internal name and then turned from index to ID, because
    // SetValue below takes the ID; -1 stands for not found.
    ParamID list_param = -1;
    if (const ParamBlockDesc2* bd = d.desc->GetParamBlockDescByID(kBlock))
        if (const int i = bd->NameToIndex("PatinovaPresets"); i >= 0) list_param = bd->IndextoID(i);
    if (pb == nullptr || list_param < 0) return fail(error, "the map has no preset list");
    // Cleared only after the checks, so an early failure leaves the caller's list as it was. A
    // failure in the loop below leaves the entries read so far.
    out->clear();
    if (!d.open_main_rollout(scratch, error)) return false;
    const std::vector<std::string> names = d.rollout.ListItems(main_ui::kPresetList);
    d.rollout.Close();
    if (!with_help) {
        for (int i = 0; i < static_cast<int>(names.size()); ++i)
            out->push_back({i, names[i], "", {}});
        return true;
    }
    // The help panel shows the stored entry's text when the rollout opens.
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        // Stored while the rollout is closed, so that the next opening shows this entry. A list of
        // 20 entries therefore costs 21 openings: one for the names and one for each help text.
        pb->SetValue(list_param, 0, i);
        if (!d.open_main_rollout(scratch, error)) return false;
        out->push_back({i, names[i], d.rollout.ControlText(main_ui::kPresetHelpText), {}});
        // The picture has to be read before Close, while the rollout still shows this entry.
        if (with_pictures) out->back().picture = d.rollout.ControlImage(main_ui::kPresetPicture);
        d.rollout.Close();
    }
    return true;
}

int PluginBridge::find_preset(const std::string& text, std::string* error) {
    // Names only: the help texts cost one opening of the rollout each.
    std::vector<PresetEntry> list;
    if (!list_presets(false, false, &list, error)) return -1;
    const std::string t = trim(text);
    // At most two digits count as an index, so stoi cannot overflow: "07" is entry 7. "120", or a
    // number past the end of the list, is still tried as a name below.
    if (!t.empty() && t.size() <= 2 && t.find_first_not_of("0123456789") == std::string::npos) {
        const int i = std::stoi(t);
        if (i < static_cast<int>(list.size())) return i;
    }
    // With equal names the first entry wins.
    for (const PresetEntry& e : list)
        if (!t.empty() && lower(trim(e.name)) == lower(t)) return e.index;
    // The message leaves out entry 0 and entries that are blank or made only of dashes, though all
    // of these can still be picked by index.
    std::string names;
    for (const PresetEntry& e : list)
        if (e.index != 0 && trim(e.name).find_first_not_of('-') != std::string::npos)
            names += (names.empty() ? "" : ", ") + ("\"" + trim(e.name) + "\"");
    fail(error, "unknown preset \"" + text + "\" (give an index 0 to " +
                    std::to_string(list.size() - 1) + " or one of " + names + ")");
    return -1;
}

bool PluginBridge::apply_preset(Texmap* map, const std::string& preset, std::string* error) {
    Impl& d = *impl_;
    // The lookup must finish before the rollout is opened on map, because find_preset opens and
    // closes the same dialog on its scratch map.
    const int index = find_preset(preset, error);
    if (index < 0) return false;
    if (!d.open_main_rollout(map, error)) return false;
    // Selecting in the open rollout, rather than writing the list parameter as list_presets does,
    // goes the way of a user's pick. The result is kept so that the dialog closes on failure too.
    const bool ok = d.rollout.SelectListItem(main_ui::kPresetList, index, error);
    d.rollout.Close();
    return ok;
}

bool PluginBridge::press(Texmap* map, Button button, Confirmation* answer, std::string* error) {
    Impl& d = *impl_;
    // A value other than the first two ends at reset defaults, so a new Button needs its own
    // branch here.
    const int control = button == Button::save_custom_preset ? main_ui::kSaveCustomPreset
                        : button == Button::save_defaults    ? main_ui::kSaveDefaults
                                                             : main_ui::kResetDefaults;
    if (!d.open_main_rollout(map, error)) return false;
    // Drops messages left from earlier or shown by the opening, so that the first one taken after
    // the click is the button's answer.
    d.rollout.TakeMessages();
    const bool ok = d.rollout.ClickButton(control, error);
    const std::vector<maxhost::MessageBoxRecord> shown = d.rollout.TakeMessages();
    d.rollout.Close();
    if (!ok) return false;
    // A click that worked but brought no message box counts as a failure, since there is no text
    // to hand back.
    if (shown.empty()) return fail(error, "the button gave no answer");
    answer->text = shown.front().text;
    answer->caption = shown.front().caption;
    // The mask isolates the icon field before comparing. Testing the bit 0x10 alone would also
    // match the warning icon, 0x30; with the mask, 0x14 (error icon with Yes and No) still counts
    // as an error.
    answer->error = (shown.front().type & 0xF0) == 0x10;  // MB_ICONERROR
    return true;
}

// Splits at the first '=', so the value may itself contain one: " Radius = 50cm" gives "Radius"
// and "50cm". An empty value is passed on for the parameter's own parsing to judge.
bool PluginBridge::set_parameter(Texmap* map, const std::string& assignment, std::string* error) {
    const std::size_t eq = assignment.find('=');
    if (eq == std::string::npos || trim(assignment.substr(0, eq)).empty())
        return fail(error, "'" + assignment + "': expected \"Name=value\"");
    IParamBlock2* pb = map != nullptr ? map->GetParamBlockByID(kBlock) : nullptr;
    if (pb == nullptr) return fail(error, "the map has no parameters");
    const std::string name = trim(assignment.substr(0, eq));
    const int index = maxhost::FindParamIndex(pb, name);
    if (index < 0) {
        std::vector<std::string> names;
        for (const ParamDef& d : pb->GetDesc()->paramdefs) names.push_back(d.int_name);
        return fail(error, "unknown parameter \"" + name + "\" (block \"" +
                               pb->GetDesc()->int_name + "\")" + did_you_mean(name, names) +
                               " (patinova params --map lists them)");
    }
    // Map slots hold a map rather than a typed value, so they are turned away here with a pointer
    // to the option that leads to set_submap.
    if (pb->GetDesc()->paramdefs[index].type == TYPE_TEXMAP)
        return fail(error, "parameter '" + name + "' is a map slot: assign it with --submap " +
                               name + "=Noise(...), Bitmap(...) or Color(...)");
    if (maxhost::SetParamFromText(pb, name, trim(assignment.substr(eq + 1)), 0, error)) return true;
    // The unit rule is added only to the message of a failed length, where a misread unit may be
    // the cause.
    if (error != nullptr && maxhost::IsLengthParam(pb->GetDesc()->paramdefs[index]))
        *error += std::string("; ") + kBareLengthRule;
    return false;
}

// Finds the slot, creates the map, fills in its values and only then puts it into the slot, so a
// mistake in the text leaves the slot's present map in place.
bool PluginBridge::set_submap(Texmap* map, const std::string& assignment, std::string* error) {
    Impl& d = *impl_;
    const std::size_t eq = assignment.find('=');
    if (eq == std::string::npos || trim(assignment.substr(0, eq)).empty())
        return fail(error, "'" + assignment + "': expected \"Slot=Kind(Name=value, ...)\"");
    auto* sub = static_cast<ISubMap*>(map != nullptr ? map->GetInterface(I_SUBMAP) : nullptr);
    IParamBlock2* pb = map != nullptr ? map->GetParamBlockByID(kBlock) : nullptr;
    if (sub == nullptr || pb == nullptr) return fail(error, "the map has no sub-map slots");
    const std::string slot_text = trim(assignment.substr(0, eq));
    std::string text = trim(assignment.substr(eq + 1));

    // The slot: its number, or the internal name of its map parameter.
    int slot = -1;
    std::string slots;
    for (int i = 0; i < sub->NumSubTexmaps(); ++i) {
        // The slot's parameter is the map parameter whose sub-map number is i.
        std::string pname;
        for (const ParamDef& p : pb->GetDesc()->paramdefs)
            if (p.type == TYPE_TEXMAP && p.submap == i) pname = p.int_name;
        slots += (slots.empty() ? "" : ", ") + pname;
        // Names match in any case, numbers only as written: "3" finds slot 3 but "03" does not. A
        // slot without a parameter has an empty name, which cannot match because an empty slot
        // text was refused above.
        if (lower(pname) == lower(slot_text) || slot_text == std::to_string(i)) slot = i;
    }
    if (slot < 0)
        return fail(error, "unknown sub-map slot '" + slot_text + "' (slots 0 to " +
                               std::to_string(sub->NumSubTexmaps() - 1) + ": " + slots + ")");
    if (lower(text) == "none" || text.empty()) {
        sub->SetSubTexmap(slot, nullptr);
        return true;
    }
    // Without a parenthesis the whole text is the kind, so "Noise" makes a noise map with its
    // values untouched.
    std::string kind = text, args;
    const std::size_t open = text.find('(');
    if (open != std::string::npos) {
        if (text.back() != ')')
            return fail(error, "sub-map '" + slot_text + "': missing ')' in '" + text + "'");
        kind = trim(text.substr(0, open));
        // For "Noise(Size=20cm)", 16 characters with '(' at 5, this takes 16 - 5 - 2 = 9
        // characters: "Size=20cm".
        args = text.substr(open + 1, text.size() - open - 2);
    }
    std::string why;
    Texmap* m = d.keep(d.classes.CreateTexmap(kind, false, &why));
    if (m == nullptr)
        return fail(error,
                    "sub-map '" + slot_text + "': " + why + " (host maps: Bitmap, Noise, Color)");
    // May be null for a map without such a block; that matters only when there are values to set,
    // and is tested there.
    IParamBlock2* mb = m->GetParamBlockByID(0);
    // "Name=value, Name=value": a comma before text without '=' belongs to
    // the value (colours may be written "0.2, 0.1, 0").
    std::vector<std::string> parts;
    std::string cur;
    // The added comma flushes the last piece. "Color=0.2, 0.1, 0, Size=5" is cut into four pieces
    // and joined back into two parts, "Color=0.2, 0.1, 0" and " Size=5".
    for (char c : args + ",") {
        if (c != ',') {
            cur += c;
            continue;
        }
        // Blank pieces are dropped, so a doubled or trailing comma does no harm. A first piece
        // without '=' has nothing to join and becomes a part, which the loop below refuses.
        if (!parts.empty() && cur.find('=') == std::string::npos && !trim(cur).empty())
            parts.back() += "," + cur;
        else if (!trim(cur).empty())
            parts.push_back(cur);
        cur.clear();
    }
    // Values are set in the order written, so when a name is given twice the later value stands.
    for (const std::string& a : parts) {
        const std::size_t e = a.find('=');
        if (e == std::string::npos)
            return fail(error,
                        "sub-map '" + slot_text + "': expected Name=value in '" + trim(a) + "'");
        const std::string pname = trim(a.substr(0, e));
        if (mb == nullptr ||
            !maxhost::SetParamFromText(mb, pname, trim(a.substr(e + 1)), 0, &why)) {
            // Looked up again because the failure may have been an unknown name, for which the
            // unit rule would be no help.
            const int i = mb != nullptr ? maxhost::FindParamIndex(mb, pname) : -1;
            if (i >= 0 && maxhost::IsLengthParam(mb->GetDesc()->paramdefs[std::size_t(i)]))
                why += std::string("; ") + kBareLengthRule;
            return fail(error, "sub-map '" + slot_text + "' (" + kind + "): " + why);
        }
    }
    sub->SetSubTexmap(slot, m);
    return true;
}

// Brings the map up to date at time 0 before translating it, so that the translation sees its
// current values. The node tree lives only for this call; the shaders made from it belong to the
// renderer.
miTag PluginBridge::translate(Texmap* map, pv::mr::Renderer& renderer, std::string* error) {
    if (map == nullptr) {
        fail(error, "no map");
        return 0;
    }
    Interval valid = FOREVER;
    map->Update(0, valid);
    // Update may have narrowed the interval, so the translation starts again from the full one.
    valid = FOREVER;
    std::unique_ptr<maxhost::MrShaderNode> tree = maxhost::TranslateMapTree(map, 0, valid, error);
    if (!tree) return 0;
    return instantiate_shader_tree(*tree, renderer, error);
}

}  // namespace patinova_maps
