/*
 * Lists the parameters of the map plug-in and of the shader declaration "Patinova2", as text or as
 * JSON. Both sources are first turned into the same kind of entry, which carries display strings
 * and typed values side by side, so that filtering and printing need not know where an entry came
 * from. The command's callback only stores a job. When that job runs, it gathers the wanted
 * entries, then prints them all, prints the ones matching a name, or reports an unknown name.
 * Results go to standard output only after gathering has succeeded.
 */
#include "params_command.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include <CLI/CLI.hpp>

#include "max/param_block2.h"
#include "max/texmap.h"
#include "maxhost/param_info.h"
#include "maxhost/param_text.h"
#include "default_look.h"
#include "exit_status.h"
#include "guide_page.h"
#include "name_suggestions.h"
#include "plugin_bridge.h"
#include "pv/mr_declaration.h"
#include "pv/text.h"

namespace patinova_cli {

namespace {

// Blanks left out and case folded: "Streak Ao Len" and "streakaolen" meet.
std::string folded(const std::string& s) {
    std::string out;
    // Underscores and hyphens go too, so "streak-ao_len" also folds to "streakaolen".
    for (char c : pv::lower(s))
        if (c != ' ' && c != '_' && c != '-') out += c;
    return out;
}

// One parameter in both output forms: print_entry reads the fields, print_json the record. It owns
// its strings and JSON, so it stays valid after the bridge and block it was read from are gone.
struct Entry {
    std::string name;
    std::vector<std::pair<std::string, std::string>> fields;  // label, value
    nlohmann::json record;  // the same typed, for --json
};

// A float as the listing writes it ("%g"), as a JSON number: 0.05f is 0.05,
// not the float's exact binary value.
nlohmann::json json_number(double v) {
    const std::string text = maxhost::NumberText(v);
    // from_chars leaves its target alone when it cannot parse, so such a text gives 0.0.
    double parsed = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), parsed);
    return parsed;
}

// A parameter value typed for JSON (lengths stay in system units: cm here).
nlohmann::json json_value(const ParamDef& d, const PB2Value& v) {
    switch (KindOf(d.type)) {
        case ValueKind::Float:
            return json_number(v.f);
        case ValueKind::Int:
            // Bools share the Int kind, so they are told apart by type here; otherwise JSON would
            // show 0 and 1 instead of false and true.
            if (d.type == TYPE_BOOL) return v.i != 0;
            return v.i;
        case ValueKind::Color:
            // A braced list of plain numbers becomes a JSON array; only a list made wholly of
            // pairs that start with a string becomes an object.
            return {json_number(v.c.r), json_number(v.c.g), json_number(v.c.b),
                    json_number(v.c.a)};
        case ValueKind::Point:
            return {json_number(v.p.x), json_number(v.p.y), json_number(v.p.z)};
        case ValueKind::Text:
            return v.s;
        case ValueKind::Map:
            break;
    }
    // A map slot has no typed value, so it ends up as JSON null.
    return nullptr;
}

// Fields with an empty value are skipped, which lets the callers list every label without testing
// each one. The colon is joined to the label before padding, so "type:" and "default:" both fill
// nine columns and the values line up.
void print_entry(const Entry& e) {
    std::printf("%s\n", e.name.c_str());
    for (const auto& f : e.fields)
        if (!f.second.empty())
            std::printf("    %-9s %s\n", (f.first + ":").c_str(), f.second.c_str());
}

// Loads the plug-in, makes a new map and turns each parameter of its first block into an Entry.
// The header and head are filled along the way for the text and JSON forms. On false, *error holds
// the reason where this function sets it, and the caller prints nothing from the other outputs.
bool map_entries(const ParamsOptions& o, std::vector<Entry>* out, std::string* header,
                 nlohmann::json* head, std::string* error) {
    patinova_maps::PluginBridge bridge;
    if (!bridge.load(o.plugin, "", error)) return false;
    // Lengths shown as in a centimetre scene, the unit of the built-in facade.
    patinova_maps::PluginBridge::set_scene_unit(pv::Unit::centimetre);
    Texmap* map = bridge.new_map(error);
    if (map == nullptr) return false;
    // What a new map of `patinova render` starts with: the built-in look,
    // unless saved defaults apply.
    if (!patinova_maps::saved_defaults_apply() &&
        !patinova_maps::apply_default_look(bridge, map, true, error))
        return false;
    // Only block 0 is listed; a map with none is reported instead of giving an empty listing.
    IParamBlock2* block = map->NumParamBlocks() > 0 ? map->GetParamBlock(0) : nullptr;
    if (block == nullptr) {
        *error = "the map has no parameter block";
        return false;
    }
    const ParamBlockDesc2& desc = *block->GetDesc();
    *header = "Map parameters: " + std::to_string(desc.Count()) + " in block \"" + desc.int_name +
              "\" (version " + std::to_string(desc.version) +
              "); set them with --map Name=value; for lengths, " +
              patinova_maps::kBareLengthRule;
    *head = {{"block", desc.int_name},
             {"version", desc.version},
             {"bare_length_rule", patinova_maps::kBareLengthRule}};
    // The loop variable is a position in the description, not a parameter id. Reads by id go
    // through IndextoID(i) or the definition's own id, since the two numberings need not agree.
    for (int i = 0; i < desc.Count(); ++i) {
        const maxhost::ParamInfo p = maxhost::DescribeParam(block, i);
        // A new map may start elsewhere than the declaration (creation defaults).
        const std::string start = maxhost::ParamValueText(block, desc.IndextoID(i), 0);
        // The start value is added only if the declared text does not already begin with it. With
        // a declared "5" and a start of "8" the text becomes "5; a new map starts with 8"; with a
        // start of "5" it stays "5". Map slots are left out of this.
        std::string def = p.default_value;
        if (!start.empty() && def.rfind(start, 0) != 0 && p.type != "map")
            def += "; a new map starts with " + start;
        Entry e;
        e.name = p.int_name;
        std::string items;
        for (const std::string& item : p.list_items) items += (items.empty() ? "" : ", ") + item;
        // The listing is made in centimetres; the unit's rule holds in any scene.
        const std::string unit =
            p.unit.rfind("length", 0) == 0
                ? std::string("length; typed with mm, cm, m, in or ft; ") +
                      patinova_maps::kBareLengthRule
                : p.unit;
        // Label and rollout are quoted, but an empty rollout stays empty instead of becoming a
        // pair of quotes, so that print_entry drops the line.
        e.fields = {{"label", "\"" + p.label + "\""},
                    {"type", p.type + (p.animatable ? ", animatable" : "")},
                    {"unit", unit},
                    {"default", def},
                    {"range", p.range},
                    {"items", items},
                    {"rollout", p.rollout.empty() ? "" : "\"" + p.rollout + "\""},
                    {"tooltip", p.tooltip}};
        const ParamDef& d = desc.paramdefs[std::size_t(i)];
        PB2Value now;
        // GetValue wants an interval to report validity in. The value is read once at time 0, so
        // the interval is not looked at afterwards.
        Interval valid = FOREVER;
        block->GetValue(d.id, 0, now, valid);
        nlohmann::json list = nlohmann::json::array();
        for (std::size_t k = 0; k < p.list_items.size(); ++k) {
            // "0 Off": the position, a blank, the text.
            const std::string& item = p.list_items[k];
            // The text is cut at the first blank only, so "2 Two sided" gives "Two sided". The
            // index comes from the position in the list, not from the number in the text, and an
            // item without a blank gets an empty text.
            const std::size_t blank = item.find(' ');
            list.push_back({{"index", int(k)},
                            {"text", blank == std::string::npos ? "" : item.substr(blank + 1)}});
        }
        const bool length = maxhost::IsLengthParam(d);
        // "default" is the declared value and "start" the one just read from the new map, so they
        // differ where creation defaults or the look change it. A default-constructed json is
        // null, which marks a map slot's start and a missing minimum or maximum.
        e.record = {{"name", p.int_name},
                    {"label", p.label},
                    {"type", p.type},
                    {"animatable", p.animatable},
                    {"unit", unit},
                    {"value_unit", length ? "cm" : ""},
                    {"default", json_value(d, d.def)},
                    {"start", p.type == "map" ? nlohmann::json() : json_value(d, now)},
                    {"default_text", def},
                    {"range", p.range},
                    {"min", d.has_range ? json_value(d, d.range_low) : nlohmann::json()},
                    {"max", d.has_range ? json_value(d, d.range_high) : nlohmann::json()},
                    {"items", list},
                    {"rollout", p.rollout},
                    {"tooltip", p.tooltip}};
        out->push_back(e);
    }
    return true;
}

// Six significant digits at most, without trailing zeros: 0.05f gives "0.05" and 1.0f gives "1".
std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(v));
    return buf;
}

// Makes entries from the shader's declaration alone, without loading the plug-in. Each default is
// built twice, as text for the fields and as a typed value for the record, so a new parameter type
// needs a case in both switches.
void shader_entries(std::vector<Entry>* out, std::string* header, nlohmann::json* head) {
    const pv::mr::ShaderDecl* decl = pv::mr::find_declaration("Patinova2");
    if (decl == nullptr) return;
    int count = 0;
    for (const pv::mr::ParamDecl& p : decl->params) {
        // Reserved slots are skipped before counting, so the number in the header equals the
        // number of entries added.
        if (p.type == pv::mr::ParamType::reserved) continue;
        ++count;
        Entry e;
        e.name = p.name;
        std::string def;
        switch (p.type) {
            case pv::mr::ParamType::color:
                def = number(p.deflt[0]) + " " + number(p.deflt[1]) + " " + number(p.deflt[2]) +
                      " " + number(p.deflt[3]);
                break;
            case pv::mr::ParamType::vector:
                def = number(p.deflt[0]) + " " + number(p.deflt[1]) + " " + number(p.deflt[2]);
                break;
            case pv::mr::ParamType::scalar:
                def = number(p.deflt[0]);
                break;
            case pv::mr::ParamType::integer:
                def = std::to_string(p.ideflt);
                break;
            default:
                // Types without a numeric default read "none" in the text, while their JSON
                // default stays null because the second switch leaves it unset.
                def = "none";
        }
        e.fields = {{"type", pv::mr::param_type_name(p.type)}, {"default", def}};
        nlohmann::json typed;
        switch (p.type) {
            case pv::mr::ParamType::color:
                typed = {json_number(p.deflt[0]), json_number(p.deflt[1]),
                         json_number(p.deflt[2]), json_number(p.deflt[3])};
                break;
            case pv::mr::ParamType::vector:
                typed = {json_number(p.deflt[0]), json_number(p.deflt[1]),
                         json_number(p.deflt[2])};
                break;
            case pv::mr::ParamType::scalar:
                typed = json_number(p.deflt[0]);
                break;
            case pv::mr::ParamType::integer:
                typed = p.ideflt;
                break;
            default:
                break;
        }
        e.record = {{"name", p.name}, {"type", pv::mr::param_type_name(p.type)}, {"default", typed}};
        out->push_back(e);
    }
    *head = {{"name", decl->name}, {"version", decl->version}};
    *header = "Shader parameters: " + std::to_string(count) + " declared by \"" + decl->name +
              "\" (version " + std::to_string(decl->version) +
              "); set them with --set \"Name=value\"";
}

}  // namespace

int run_params(const ParamsOptions& o) {
    // With neither flag both are true, so both lists are wanted. With --map alone want_shader
    // becomes false, and with --shader alone want_map does.
    const bool want_map = o.map || !o.shader, want_shader = o.shader || !o.map;
    // The code below keeps pointers to elements of these vectors, so nothing may be added to them
    // once gathering is done. An unwanted list just stays empty, and the searches need no extra
    // test for it.
    std::vector<Entry> map, shader;
    std::string map_header, shader_header, error;
    nlohmann::json map_head, shader_head;
    // A failure here ends the command even if the shader list was wanted too. With --shader alone
    // the plug-in is not loaded at all.
    if (want_map && !map_entries(o, &map, &map_header, &map_head, &error))
        return patinova_maps::report_error(patinova_maps::kExitFailed, error);
    if (want_shader) shader_entries(&shader, &shader_header, &shader_head);
    // --json: the document with the given map and shader entries.
    auto print_json = [&](const std::vector<const Entry*>& in_map,
                          const std::vector<const Entry*>& in_shader) {
        nlohmann::json doc = nlohmann::json::object();
        // When a name was asked for, a section without a match is left out. A full listing keeps
        // its section even if "params" is empty, so programs can rely on the key.
        if (want_map && !(o.name.size() && in_map.empty())) {
            doc["map"] = map_head;
            doc["map"]["params"] = nlohmann::json::array();
            for (const Entry* e : in_map) doc["map"]["params"].push_back(e->record);
        }
        if (want_shader && !(o.name.size() && in_shader.empty())) {
            doc["shader"] = shader_head;
            doc["shader"]["params"] = nlohmann::json::array();
            for (const Entry* e : in_shader) doc["shader"]["params"].push_back(e->record);
        }
        std::printf("%s\n", doc.dump(2).c_str());
        return 0;
    };

    if (o.name.empty() && o.json) {
        std::vector<const Entry*> in_map, in_shader;
        for (const Entry& e : map) in_map.push_back(&e);
        for (const Entry& e : shader) in_shader.push_back(&e);
        return print_json(in_map, in_shader);
    }
    if (o.name.empty()) {
        if (want_map) {
            std::printf("%s\n\n", map_header.c_str());
            for (const Entry& e : map) print_entry(e);
        }
        if (want_shader) {
            std::printf("%s%s\n\n", want_map ? "\n" : "", shader_header.c_str());
            for (const Entry& e : shader) print_entry(e);
        }
        return 0;
    }
    // One parameter: exact name first (map names are exact, shader names
    // ignore case), then ignoring case and blanks.
    std::vector<const Entry*> found;
    // The loose second pass runs only if the first found nothing, so an exact name is not joined
    // by near ones. Each pass goes through both lists, so one name can find a map and a shader
    // parameter, and both are shown. "streak ao len" fails the first pass against "streakAoLen"
    // and matches in the second.
    for (int pass = 0; pass < 2 && found.empty(); ++pass) {
        for (const std::vector<Entry>* list : {&map, &shader}) {
            for (const Entry& e : *list) {
                const bool match =
                    pass == 0 ? (list == &map ? e.name == o.name : pv::iequal(e.name, o.name))
                              : folded(e.name) == folded(o.name);
                if (match) found.push_back(&e);
            }
        }
    }
    if (!found.empty() && o.json) {
        std::vector<const Entry*> in_map, in_shader;
        // An entry does not record which list it belongs to; its address inside the map vector's
        // storage tells.
        for (const Entry* e : found)
            (e >= map.data() && e < map.data() + map.size() ? in_map : in_shader).push_back(e);
        return print_json(in_map, in_shader);
    }
    if (!found.empty()) {
        for (const Entry* e : found) {
            const bool is_map = e >= map.data() && e < map.data() + map.size();
            std::printf("%s parameter ", is_map ? "map" : "shader");
            print_entry(*e);
        }
        return 0;
    }
    // Suggestions come from the gathered lists only, so with --shader no map name is proposed.
    std::vector<std::string> names;
    for (const std::vector<Entry>* list : {&map, &shader})
        for (const Entry& e : *list) names.push_back(e.name);
    std::string text =
        "unknown parameter '" + o.name + "'" + patinova_maps::did_you_mean(o.name, names);
    text += " (patinova params";
    // Repeats the user's own filter, so the command suggested lists the same set that was
    // searched: after --map the text ends in "(patinova params --map lists them all)".
    text += o.map ? " --map" : o.shader ? " --shader" : "";
    text += " lists them all)";
    return patinova_maps::report_error(patinova_maps::kExitUsage, text);
}

// Adds the subcommand and binds its options to a shared record. Parsing writes through references
// into that record, so it must outlive this function; the callback's copy of the pointer sees to
// that.
CLI::App* register_params(CLI::App& app, CommandRun* run) {
    auto o = std::make_shared<ParamsOptions>();
    CLI::App* params =
        app.add_subcommand("params",
                           "List the map's and the shader's parameters (name, label, type, unit, "
                           "default, range, list items, tooltip), or one of them");
    params->add_option("name", o->name, "One parameter (internal name)");
    auto* only_map =
        params->add_flag("--map", o->map, "Only the map's parameters (--map Name=value)");
    // The parser turns down --map together with --shader. Leaving both out is the way to get both
    // lists.
    params->add_flag("--shader", o->shader, "Only the shader's parameters (--set)")
        ->excludes(only_map);
    params->add_option("--plugin", o->plugin, "Plug-in file");
    params->add_flag("--json", o->json,
                     "The listing as JSON (typed values; lengths in cm) for programs");
    params->footer(patinova_maps::usage_footer("maps-presets-parameters.md"));
    // Parsing only stores the job in *run; the listing happens when the caller invokes it. The job
    // holds its own share of the options, while run is a plain pointer and must still be valid
    // when the command line is parsed.
    params->callback([o, run] { *run = [o] { return run_params(*o); }; });
    return params;
}

}  // namespace patinova_cli
