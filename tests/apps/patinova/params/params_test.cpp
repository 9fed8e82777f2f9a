// `patinova params`, `--version`, `help` and the exit codes: the listing
// comes from the plug-in's block and string table and the shader's
// declaration, an unknown name gets the closest names, usage errors exit 2.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "name_suggestions.h"
#include "run_command.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

using pv_test::RunResult;

// Runs patinova with a configuration folder of its own, removed afterwards.
RunResult patinova(const std::string& args) {
    // The folder is a local, so it outlasts the program run and goes only after the result has
    // been built. A new one for each call keeps one run's settings from reaching the next.
    const pv_test::ScratchFolder config("pv_params_cfg");
    // The arguments travel as one command-line string, so a parameter name with spaces has to
    // bring its own quotes, as the callers below do.
    return pv_test::run_program(PATINOVA_BIN, args,
                                {"", "", {{"XDG_CONFIG_HOME", config.path().string()}}});
}

// Entries start at the beginning of a line; their fields are indented.
int entries(const std::string& text) {
    int n = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        // For a last line without a newline, end is npos and the length comes out far too large;
        // substr cuts it to the characters that are left.
        const std::string line = text.substr(pos, end - pos);
        // A line with a colon is not counted even when it starts in the first column, so titles
        // written with one stay out of the number. "Falloff\n  type: float\n" counts as 1.
        if (!line.empty() && line[0] != ' ' && line.find(':') == std::string::npos) ++n;
        // npos + 1 wraps to 0, so without this break a text with no final newline would be scanned
        // again from its start without end.
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return n;
}

// Case and spacing count: the expected texts below include the padding between a field's label and
// its value, so a change of column width fails them.
bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Params, ListsTheMapsBlockAndTheShadersDeclaration) {
    const RunResult map = patinova("params --map");
    ASSERT_EQ(map.code, 0) << map.err;
    // The counted entries and the number the listing states about itself must both be 92, so
    // neither a dropped entry nor a wrong total can pass.
    EXPECT_EQ(entries(map.out), 92) << map.out.substr(0, 400);
    EXPECT_TRUE(has(map.out, "92 in block \"Parameters\" (version 3)"));
    const RunResult shader = patinova("params --shader");
    ASSERT_EQ(shader.code, 0) << shader.err;
    EXPECT_TRUE(has(shader.out, "declared by \"Patinova2\" (version 3)"));
    // SillStyle is a parameter of the map alone, so finding it here would mean that map entries
    // leak into the shader's listing.
    EXPECT_FALSE(has(shader.out, "SillStyle"));
    EXPECT_GT(entries(shader.out), 50);
    const RunResult both = patinova("params");
    // With neither option both sections are printed, so the counts must add up exactly. A name
    // that both sides have, such as Samples, is counted once in each.
    EXPECT_EQ(entries(both.out), entries(map.out) + entries(shader.out));

    // One parameter: its fields as the declaration and the string table give them.
    const struct {
        // Goes behind "params ". A text starting with '-' already holds an option and a name;
        // anything else is a bare name.
        const char* name;
        std::vector<std::string> expect;
    } one[] = {
        {"Falloff", {"map parameter Falloff", "type:     float", "range:    0.05 to 20"}},
        {"SillStyle",
         {"type:     list", "items:    0 Off, 1 Add, 2 Clean", "default:  0 (Off)",
          "tooltip:  Sill Edges"}},
        {"Radius",
         {"type:     length", "unit:     length; typed with mm, cm, m, in or ft",
          "default:  0cm; a new map starts with 150cm"}},
        {"--map Samples", {"default:  8; a new map starts with 32"}},
        {"Clean", {"label:    \"Unoccluded Color\"", "tooltip:  Unoccluded Color"}},
        {"streak ao len", {"shader parameter Streak Ao Len", "type:     scalar"}},
        {"--shader Samples", {"shader parameter Samples", "type:     integer"}},
    };
    for (const auto& c : one) {
        // Only bare names are quoted: streak ao len becomes params "streak ao len" and stays one
        // argument, while --map Samples must remain two. That entry and --shader Samples pick one
        // side for a name both sides have.
        const RunResult r = patinova(std::string("params ") + (c.name[0] == '-' ? "" : "\"") +
                                     c.name + (c.name[0] == '-' ? "" : "\""));
        EXPECT_EQ(r.code, 0) << c.name << r.err;
        for (const std::string& e : c.expect)
            EXPECT_TRUE(has(r.out, e)) << c.name << ": " << e << "\n" << r.out;
    }
}

TEST(Params, UnknownNamesGetTheClosestOnes) {
    const struct {
        const char* args;
        // Must follow "did you mean " directly, so it is the first name offered; the check leaves
        // open whether others come after it.
        const char* suggestion;
    } cases[] = {
        {"params Radus", "Radius"},
        {"params --map sillstyl", "SillStyle"},
        {"params --shader \"Streak Ao Lenght\"", "Streak Ao Len"},
    };
    for (const auto& c : cases) {
        const RunResult r = patinova(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_TRUE(has(r.err, "unknown parameter")) << r.err;
        EXPECT_TRUE(has(r.err, std::string("did you mean ") + c.suggestion)) << c.args << "\n"
                                                                             << r.err;
    }
    // Renders name the closest parameters too.
    const pv_test::ScratchFolder folder("pv_params");
    // Inside the scratch folder, so no image from an earlier run can be there and upset the check
    // that none was written.
    const std::string never = (folder / "never.png").string();
    // Both ways of setting a value are covered: --map for the map's parameters and --set for the
    // shader's.
    for (const std::string& args :
         {"render --map Falof=2 -o " + never, "render --set \"Streak Ao Lenght=3\" -o " + never}) {
        const RunResult r = patinova(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_TRUE(has(r.err, "did you mean")) << args << "\n" << r.err;
        // The name has to be refused before any output is written; an image left beside exit code
        // 2 would look like a finished render.
        EXPECT_FALSE(fs::exists(never));
    }
    // Nothing is close to this name, so the error must come without a suggestion instead of
    // offering an unrelated parameter.
    const RunResult none = patinova("params Xyzzyqwerty");
    EXPECT_EQ(none.code, 2);
    EXPECT_FALSE(has(none.err, "did you mean")) << none.err;

    using patinova_maps::closest_names;
    const std::vector<std::string> names = {"Radius", "RdsTexture", "Falloff", "FalloffMap",
                                            "Spread"};
    // Whole lists are compared, so a surplus name fails too: "falof" must give Falloff without
    // FalloffMap, although 2 is passed.
    EXPECT_EQ(closest_names("falof", names, 2), (std::vector<std::string>{"Falloff"}));
    // Four letters are missing here, yet the name is found: "offmap" is the end of FalloffMap when
    // case is ignored. A part of a name is enough.
    EXPECT_EQ(closest_names("offmap", names, 3), (std::vector<std::string>{"FalloffMap"}));
    EXPECT_EQ(closest_names("Radios", names, 3), (std::vector<std::string>{"Radius"}));
    EXPECT_TRUE(closest_names("qqqqqqqq", names, 3).empty());
}

using nlohmann::json;

// The JSON listing holds what the text listing shows, typed.
TEST(Params, JsonListingTypesWhatTheTextShows) {
    const RunResult r = patinova("params --json");
    ASSERT_EQ(r.code, 0) << r.err;
    const json doc = json::parse(r.out);
    // A reference into doc, which must therefore stay alive and unchanged. at() throws on a
    // missing key, which fails the test.
    const json& map = doc.at("map");
    EXPECT_EQ(map.at("block"), "Parameters");
    EXPECT_EQ(map.at("version"), 3);
    EXPECT_EQ(map.at("params").size(), 92u);
    EXPECT_EQ(doc.at("shader").at("name"), "Patinova2");
    // Compared with the text listing instead of a fixed number, so the shader may gain parameters
    // as long as both listings show them.
    EXPECT_EQ(doc.at("shader").at("params").size(),
              std::size_t(entries(patinova("params --shader").out)));

    // Returns a copy of the first record with that name, or a null value when there is none;
    // callers check is_object() before they read fields.
    auto find = [](const json& list, const std::string& name) {
        for (const json& p : list)
            if (p.at("name") == name) return p;
        return json();
    };
    const struct {
        const char* name;
        const char* expect;  // the fields the record must hold
    } cases[] = {
        {"Falloff", R"({"type": "float", "min": 0.05, "max": 20, "value_unit": ""})"},
        {"SillStyle",
         R"({"type": "list", "default": 0, "rollout": "Streak Style",
             "items": [{"index": 0, "text": "Off"}, {"index": 1, "text": "Add"},
                       {"index": 2, "text": "Clean"}]})"},
        {"Radius",
         R"({"type": "length", "value_unit": "cm", "default": 0, "start": 150,
             "default_text": "0cm; a new map starts with 150cm", "min": 0})"},
        {"Samples", R"({"type": "int", "default": 8, "start": 32})"},
        {"Clean",
         R"({"label": "Unoccluded Color", "start": [0.86, 0.82, 0.75, 1],
             "tooltip": "Unoccluded Color - used  where no occlusion is found."})"},
        {"CleanMap", R"({"type": "map", "start": null, "min": null})"},
    };
    for (const auto& c : cases) {
        const json record = find(map.at("params"), c.name);
        ASSERT_TRUE(record.is_object()) << c.name;
        const json expect = json::parse(c.expect);
        // Only the fields named in the table are compared, so a record may hold more. Numbers
        // compare by value, so an expected 20 also matches 20.0.
        for (auto field = expect.begin(); field != expect.end(); ++field)
            EXPECT_EQ(record.at(field.key()), field.value()) << c.name << "." << field.key();
    }
    // The start must be a JSON true or false, not 0 or 1; a program can then tell a switch from a
    // number without reading the type.
    const json bools = find(map.at("params"), "AmbientOcclusion");
    EXPECT_TRUE(bools.at("start").is_boolean()) << bools;
    EXPECT_EQ(find(doc.at("shader").at("params"), "Samples").at("type"), "integer");

    // One parameter: only its section, with only it.
    const RunResult one = patinova("params SillStyle --json");
    ASSERT_EQ(one.code, 0) << one.err;
    const json only = json::parse(one.out);
    // The other section has to be absent, not present with an empty list.
    EXPECT_FALSE(only.contains("shader"));
    ASSERT_EQ(only.at("map").at("params").size(), 1u);
    EXPECT_EQ(only.at("map").at("params")[0].at("name"), "SillStyle");
    // Asking for JSON does not soften the error: an unknown name still ends with 2.
    EXPECT_EQ(patinova("params --json Radus").code, 2);
}

// A value written as the listing types it, given back with --map, is the
// parameter's value: a program can build its controls from the listing and
// hand their values on. Every parameter is moved off its start value (to the
// range's end, the last list item, the other state) and the saved scene shows it.
TEST(Params, JsonValuesTypedBackWithMapAreTaken) {
    const RunResult r = patinova("params --json --map");
    ASSERT_EQ(r.code, 0) << r.err;
    const json params = json::parse(r.out).at("map").at("params");
    // Writes a value as it is typed: true or false, array components separated by spaces without
    // brackets, strings without the quotes dump() would add. [0.25, 0.5] becomes "0.25 0.5".
    auto text = [](const json& v) {
        if (v.is_boolean()) return std::string(v.get<bool>() ? "true" : "false");
        if (v.is_array()) {
            std::string t;
            for (const json& c : v) t += (t.empty() ? "" : " ") + c.dump();
            return t;
        }
        return v.is_string() ? v.get<std::string>() : v.dump();
    };
    std::string args;
    std::vector<std::pair<std::string, json>> wanted;
    for (const json& p : params) {
        const std::string type = p.at("type");
        if (type == "map" || type == "file name") continue;
        // Kept when no branch below applies: a number with no upper limit, or one of 1000 or more,
        // is typed back at its start value. SillStyle has three items and goes to index 2; Falloff
        // goes to 20, or to 0.05 if it already starts at 20.
        json v = p.at("start");
        if (type == "bool")
            v = !v.get<bool>();
        else if (!p.at("items").empty())
            v = int(p.at("items").size()) - 1;
        else if (v.is_array())
            v = json::array({0.25, 0.5, 0.125, 1.0});
        else if (p.at("max").is_number() && p.at("max").get<double>() < 1000)
            v = p.at("max") == p.at("start") ? p.at("min") : p.at("max");
        const std::string unit = p.at("value_unit");
        // The unit follows the number directly, "cm" for Radius and nothing for Falloff. The
        // quotes keep a colour's four components in one argument.
        args += " --map \"" + p.at("name").get<std::string>() + "=" + text(v) + unit + "\"";
        wanted.emplace_back(p.at("name"), v);
    }
    const pv_test::ScratchFolder folder("pv_params");
    const fs::path scene = folder / "scene.json", image = folder / "image.png";
    // One render takes all the settings together. The image can be tiny because only the saved
    // scene is examined.
    const RunResult render = patinova("render --width 4 --height 3 --no-progress -o " +
                                      image.string() + " --save-scene " + scene.string() + args);
    ASSERT_EQ(render.code, 0) << render.err;
    std::ifstream in(scene);
    const json saved = json::parse(in).at("maps")[0].at("blocks")[0].at("params");
    // Keeps the loop below from passing on an almost empty list, for example if most records were
    // skipped because of their type.
    EXPECT_GT(wanted.size(), 70u);
    for (const auto& [name, v] : wanted) {
        const json& got = saved.at(name);
        if (v.is_boolean()) {
            // The scene file stores switches as the numbers 1 and 0, unlike the listing.
            EXPECT_EQ(got, v.get<bool>() ? 1 : 0) << name;
        } else if (v.is_array()) {
            // Lengths must agree before the loop indexes both arrays. The four components typed in
            // differ from each other, so swapped channels show up.
            ASSERT_EQ(got.size(), v.size()) << name;
            for (std::size_t i = 0; i < v.size(); ++i)
                EXPECT_NEAR(got[i].get<double>(), v[i].get<double>(), 1e-6) << name;
        } else {
            // The tolerance grows with the value: 0.00001 at 0 and 0.00021 at 20.
            EXPECT_NEAR(got.get<double>(), v.get<double>(), 1e-5 * (1 + std::abs(v.get<double>())))
                << name;
        }
    }
}

TEST(Params, VersionHelpAndExitCodes) {
    RunResult r = patinova("--version");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(r.out, "patinova 2.0.0")) << r.out;
    r = patinova("--help");
    EXPECT_EQ(r.code, 0);
    // The help text has to state the exit code that the loop at the end of this test relies on.
    EXPECT_TRUE(has(r.out, "2 for a usage error")) << r.out;
    EXPECT_TRUE(has(r.out, "params"));
    r = patinova("help");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(r.out, "render"));
    r = patinova("help render");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(r.out, "--region")) << r.out;
    // The empty string runs the program with no command at all, which is a usage error too. --map
    // and --shader exclude each other, although plain params lists both sides.
    for (const char* usage : {"", "frobnicate", "render --bogus", "render --samples many",
                              "render --region 1,2", "params --map --shader", "help frobnicate"}) {
        r = patinova(usage);
        EXPECT_EQ(r.code, 2) << "'" << usage << "'\n" << r.err;
        EXPECT_TRUE(has(r.err, "patinova: error:")) << usage << "\n" << r.err;
    }
}

}  // namespace
