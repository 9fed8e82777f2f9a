// The weathering map from the command line, as a user types it: the preset
// list, the three ini buttons, a render with a preset saved into a scene and
// rendered again from it, and a value out of range.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "run_command.h"
#include "scratch_folder.h"
#include <nlohmann/json.hpp>

#include "pv/image_io.h"

namespace {

namespace fs = std::filesystem;

using Outcome = pv_test::RunResult;

class CliMaps : public pv_test::ScratchTest {
  protected:
    std::string Read(const fs::path& p) const { return pv_test::read_text(p); }
    // patinova with args (split as a shell splits them); config() names the
    // test's configuration directory.
    Outcome patinova(const std::string& args) const {
        return pv_test::run_program(PATINOVA_BIN, args);
    }
    std::string config() const { return " --config-dir " + (dir / "config").string(); }
    std::string file(const char* name) const { return (dir / name).string(); }
};

TEST_F(CliMaps, PresetListAndButtonsAnswerWithTheirConfirmations) {
    Outcome r = patinova("presets" + config());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find(" 0  (Select a preset)\n    Enjoy the best presets\n"), 0u) << r.out;
    EXPECT_NE(r.out.find("\n 6  Tectavo + Streaks\n    Use IO so we hit"), std::string::npos);
    EXPECT_NE(r.out.find("\n40  Bricks (industrial)\n"), std::string::npos);

    r = patinova("defaults save --map Radius=42cm --map Samples=12" + config());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Successfully saved defaults to patinova.ini");
    // A new map starts with the saved defaults: the scene saved with it shows them.
    const std::string scene = file("new.json");
    r = patinova("render --width 8 --height 6 --no-progress -o " + file("n.png") +
                 " --save-scene " + scene + config());
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json saved = nlohmann::json::parse(Read(scene));
    const nlohmann::json& params = saved["maps"][0]["blocks"][0]["params"];
    EXPECT_EQ(params["Radius"], 42.0);
    EXPECT_EQ(params["Samples"], 12);

    r = patinova("defaults reset" + config());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Successfully reset defaults in patinova.ini ");
    r = patinova("preset save-custom --preset 4" + config());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "Successfully saved custom preset (main rollup + streak rollup) to patinova.ini.");
    const std::string ini = Read(dir / "config" / "patinova.ini");
    EXPECT_NE(ini.find("Dummy=1"), std::string::npos);
    EXPECT_NE(ini.find("[MAINPRESET]"), std::string::npos);
}

// The list as JSON for programs, with each entry's preview picture written
// as a PNG: the entries the text shows, each with the picture the rollout
// shows for it (the top-left part of the plug-in's bitmap resource).
TEST_F(CliMaps, PresetListAsJsonWithThePicturesTheRolloutShows) {
    const fs::path pictures = dir / "made" / "pictures";  // made by the command
    Outcome r = patinova("presets --json --pictures " + pictures.string() + config());
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json list = nlohmann::json::parse(r.out).at("presets");
    ASSERT_EQ(list.size(), 41u);
    const Outcome text = patinova("presets" + config());
    for (int i = 0; i < 41; ++i) {
        const nlohmann::json& e = list[std::size_t(i)];
        EXPECT_EQ(e.at("index"), i);
        char head[16];
        std::snprintf(head, sizeof head, "%2d  ", i);
        std::string line = std::string(head) + e.at("name").get<std::string>() + "\n";
        EXPECT_NE(text.out.find(line), std::string::npos) << line;
        char name[32];
        std::snprintf(name, sizeof name, "preset_%02d.png", i);
        EXPECT_EQ(e.at("picture"), (pictures / name).string());
    }
    EXPECT_EQ(list[6].at("name"), "Tectavo + Streaks");
    EXPECT_EQ(list[6].at("help").get<std::string>().rfind("Use IO so we hit", 0), 0u);

    const struct {
        int entry;
        int resource;
    } shown[] = {{3, 148}, {6, 161}, {21, 245}, {40, 244}};
    for (const auto& c : shown) {
        SCOPED_TRACE(c.entry);
        pv::Image png, bmp;
        std::string err;
        ASSERT_TRUE(pv::read_image(list[std::size_t(c.entry)].at("picture"), &png, &err)) << err;
        const std::string resource =
            std::string(PATINOVA_PICTURES) + "/picture_" + std::to_string(c.resource) + ".bmp";
        ASSERT_TRUE(pv::read_image(resource, &bmp, &err)) << err;
        ASSERT_GT(png.width, 200);
        ASSERT_LE(png.width, bmp.width);
        ASSERT_LE(png.height, bmp.height);
        int differ = 0;
        for (int y = 0; y < png.height; ++y)
            for (int x = 0; x < png.width; ++x) {
                const pv::Color4f a = png.pixels[std::size_t(y * png.width + x)];
                const pv::Color4f b = bmp.pixels[std::size_t(y * bmp.width + x)];
                differ += a.r != b.r || a.g != b.g || a.b != b.b;
            }
        EXPECT_EQ(differ, 0);
    }

    // Without --pictures no picture is named.
    r = patinova("presets --json" + config());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(nlohmann::json::parse(r.out).at("presets")[5].at("picture").is_null());
}

// Picture targets: a refused one fails the command before any picture is
// written; a link is followed and stays a link.
TEST_F(CliMaps, PresetPicturesRefusedOrFollowed) {
    std::ofstream(file("plain")) << "x";
    Outcome r = patinova("presets --pictures " + file("plain") + config());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("is not a folder"), std::string::npos) << r.err;

    const fs::path blocked = dir / "blocked";
    fs::create_directories(blocked / "preset_05.png");
    r = patinova("presets --pictures " + blocked.string() + config());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("preset_05.png"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("it is a directory"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(blocked / "preset_00.png"));

    const fs::path linked = dir / "linked";
    fs::create_directories(linked);
    std::ofstream(file("elsewhere.png")) << "old";
    fs::create_symlink(file("elsewhere.png"), linked / "preset_03.png");
    r = patinova("presets --pictures " + linked.string() + config());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(linked / "preset_03.png"));
    pv::Image image;
    std::string err;
    EXPECT_TRUE(pv::read_image(file("elsewhere.png"), &image, &err)) << err;
    for (const auto& entry : fs::directory_iterator(linked))
        EXPECT_EQ(entry.path().filename().string().rfind("preset_", 0), 0u) << entry.path();
}

TEST_F(CliMaps, PresetRenderSavedIntoASceneRendersTheSameFromIt) {
    const std::string small = " --width 32 --height 24 --no-progress";
    Outcome r = patinova("render --preset \"Tectavo + Streaks\" --map Radius=1.2m" +
                         std::string(" --submap \"StreakMap=Noise(Size=20cm)\" -o ") +
                         file("a.exr") + " --save-scene " + file("scene.json") + small + config());
    ASSERT_EQ(r.code, 0) << r.err;
    r = patinova("render " + file("scene.json") + " -o " + file("b.exr") + " --no-progress" +
                 config());
    ASSERT_EQ(r.code, 0) << r.err;
    pv::Image a, b;
    std::string err;
    ASSERT_TRUE(pv::read_image(file("a.exr"), &a, &err)) << err;
    ASSERT_TRUE(pv::read_image(file("b.exr"), &b, &err)) << err;
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    EXPECT_EQ(0,
              std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(a.pixels[0])));
}

TEST_F(CliMaps, ValuesOutsideTheRangeAreRefusedByName) {
    const Outcome r = patinova("render --map Falloff=50 --width 8 --height 6 --no-progress -o " +
                               file("x.png") + config());
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("Falloff"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("0.05 to 20"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(file("x.png")));
}

// A length typed without a unit: params, the messages and the value the map
// receives tell the same story in every scene unit.
TEST_F(CliMaps, ALengthWithoutAUnitIsReadAsParamsSays) {
    const Outcome params = patinova("params Radius");
    ASSERT_EQ(params.code, 0) << params.err;
    const std::string rule =
        "a number without a unit is in the scene's unit (in a scene in feet: inches; the built-in "
        "facade is in cm)";
    EXPECT_NE(params.out.find("unit:     length; typed with mm, cm, m, in or ft; " + rule),
              std::string::npos)
        << params.out;

    const struct {
        const char* unit;
        double radius;  // "Radius=12" in the scene's own unit, as the map stores it
    } cases[] = {{"mm", 12}, {"cm", 12}, {"m", 12}, {"in", 12}, {"ft", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        const std::string scene = file("scene.json"), saved = file("saved.json");
        std::ofstream(scene) << R"({"unit": ")" << c.unit
                             << R"(", "objects": [{"mesh": "builtin:facade"}], )"
                             << R"("image": {"width": 8, "height": 6}})";
        Outcome r = patinova("render " + scene + " --map Radius=12 --no-progress -o " +
                             file("r.png") + " --save-scene " + saved + config());
        ASSERT_EQ(r.code, 0) << r.err;
        const nlohmann::json j = nlohmann::json::parse(Read(saved));
        EXPECT_DOUBLE_EQ(j["maps"][0]["blocks"][0]["params"]["Radius"].get<double>(), c.radius);
        r = patinova("render " + scene + " --map Radius=twelve -o " + file("r.png") + config());
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(rule), std::string::npos) << r.err;
    }
}

// A patinova.ini that cannot be read is not taken for a missing one: the
// render says which file and why. In a folder named by --config-dir it stops
// the render; in the user's own configuration folder the render goes on
// with the built-in look and a warning.
TEST_F(CliMaps, UnreadableDefaultsFileIsNamed) {
    const struct {
        const char* what;
        const char* reason;
        void (*make)(const fs::path& ini);
    } kinds[] = {
        {"a folder", "it is a directory", [](const fs::path& ini) { fs::create_directories(ini); }},
        {"a FIFO", "not a regular file",
         [](const fs::path& ini) { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }},
    };
    const std::string render = "render --width 8 --height 6 --no-progress -o ";
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        fs::remove_all(dir / "config");
        fs::remove_all(dir / "xdg");
        fs::create_directories(dir / "config");
        fs::create_directories(dir / "xdg" / "patinova");
        k.make(dir / "config" / "patinova.ini");
        k.make(dir / "xdg" / "patinova" / "patinova.ini");

        Outcome r = patinova(render + file("named.png") + config());
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find("error: cannot read the defaults file '" +
                             (dir / "config" / "patinova.ini").string() + "': "),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(k.reason), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(file("named.png")));

        const char* home = std::getenv("XDG_CONFIG_HOME");
        const std::string saved = home != nullptr ? home : "";
        ::setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
        r = patinova(render + file("own.png"));
        if (home != nullptr)
            ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("warning: cannot read the defaults file '" +
                             (dir / "xdg" / "patinova" / "patinova.ini").string() + "': "),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("built-in look"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::exists(file("own.png")));
    }
}

}  // namespace

// Scenes with several maps by name: each object renders with the map its
// entry names (objects without one with the first), on every renderer path;
// a name the scene does not have is refused naming the object and the maps.
class SceneMaps : public CliMaps {
  protected:
    void SetUp() override {
        CliMaps::SetUp();
        // Two walls side by side facing the camera (-y), a gap between them:
        // the left one fills the image's left half, the right one its right.
        std::ofstream(dir / "left.obj") << "v -220 0 0\nv -10 0 0\nv -10 0 200\nv -220 0 200\n"
                                            "f 1 2 3 4\n";
        std::ofstream(dir / "right.obj") << "v 10 0 0\nv 220 0 0\nv 220 0 200\nv 10 0 200\n"
                                             "f 1 2 3 4\n";
        // Two looks as a render saves them into a scene: red and blue walls.
        const std::pair<const char*, const char*> looks[] = {{"red", "0.7 0.1 0.1"},
                                                             {"blue", "0.1 0.1 0.7"}};
        for (const auto& [name, dirt] : looks) {
            const Outcome r = patinova(
                "render --width 8 --height 6 --no-progress --map 'Clean=" + std::string(dirt) +
                "' -o " + file("m.png") + " --save-scene " + file("m.json") + config());
            ASSERT_EQ(r.code, 0) << r.err;
            maps_[name] = nlohmann::json::parse(Read(dir / "m.json"))["maps"][0];
        }
    }
    // The scene of the two walls with their "map" (empty: none) and the
    // scene's maps by name in the order given; returns its path.
    std::string Scene(const std::string& name, const std::string& left, const std::string& right,
                      const std::vector<std::string>& maps) const {
        nlohmann::ordered_json s = {
            {"camera", {{"position", {0, -500, 100}}, {"look_at", {0, 0, 100}}, {"fov", 70}}},
            {"objects", nlohmann::ordered_json::array()},
            {"maps", nlohmann::ordered_json::object()}};
        for (const std::string& m : maps) s["maps"][m] = maps_.at(m);
        for (const auto& [mesh, map] :
             {std::pair{"left.obj", left}, std::pair{"right.obj", right}}) {
            nlohmann::ordered_json o = {{"mesh", mesh}};
            if (!map.empty()) o["map"] = map;
            s["objects"].push_back(o);
        }
        std::ofstream(dir / name) << s.dump(2);
        return file(name.c_str());
    }
    pv::Image Render(const std::string& scene, const std::string& renderer) const {
        const std::string out = file((renderer + ".exr").c_str());
        const Outcome r = patinova("render " + scene + " --renderer " + renderer +
                                   " --width 40 --height 20 --no-progress -o " + out + config());
        EXPECT_EQ(r.code, 0) << r.err;
        pv::Image image;
        std::string err;
        EXPECT_TRUE(pv::read_image(out, &image, &err)) << err;
        return image;
    }
    std::map<std::string, nlohmann::json> maps_;
};

TEST_F(SceneMaps, EachObjectRendersAsTheSceneOfItsOwnMap) {
    const std::string red = Scene("red.json", "", "", {"red"});
    const std::string blue = Scene("blue.json", "", "", {"blue"});
    // The left wall names nothing (the first map), the right one "blue".
    const std::string both = Scene("both.json", "", "blue", {"red", "blue"});
    for (const char* renderer : {"mentalray", "vray", "scanline"}) {
        SCOPED_TRACE(renderer);
        const pv::Image a = Render(red, renderer), b = Render(blue, renderer),
                        ab = Render(both, renderer);
        ASSERT_EQ(ab.pixels.size(), a.pixels.size());
        ASSERT_EQ(ab.pixels.size(), b.pixels.size());
        auto same = [](const pv::Color4f& p, const pv::Color4f& q) {
            return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a;
        };
        int left = 0, right = 0;  // pixels where the two looks differ
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const std::size_t i = std::size_t(y) * a.width + x;
                const bool is_left = x < a.width / 2;
                ASSERT_TRUE(same(ab.pixels[i], (is_left ? a : b).pixels[i]))
                    << "pixel " << x << ", " << y;
                if (!same(a.pixels[i], b.pixels[i])) ++(is_left ? left : right);
            }
        // The two looks differ on both walls, so the comparison tells them apart.
        EXPECT_GT(left, a.width * a.height / 8);
        EXPECT_GT(right, a.width * a.height / 8);
    }
}

TEST_F(SceneMaps, InfoShowsEachObjectsMap) {
    const std::string scene = Scene("both.json", "", "blue", {"red", "blue"});
    Outcome r = patinova("info " + scene + " --json");
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["maps"], nlohmann::json({"red", "blue"}));
    EXPECT_EQ(j["objects"][0]["map"], "red");
    EXPECT_EQ(j["objects"][1]["map"], "blue");
    r = patinova("info " + scene);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Maps: \"red\", \"blue\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("map:       \"blue\""), std::string::npos) << r.out;
}

TEST_F(SceneMaps, AnUnknownMapNameIsRefusedNamingTheObjectAndTheMaps) {
    struct Case {
        std::vector<std::string> maps;
        const char* says;
    };
    const Case cases[] = {
        {{"red", "blue"},
         "objects[1] ('right'): unknown map \"green\" (the scene's maps: \"red\", \"blue\")"},
        {{}, "objects[1] ('right'): unknown map \"green\" (the scene has no \"maps\")"},
    };
    for (const Case& c : cases) {
        std::string scene = Scene("bad.json", "", "green", c.maps);
        if (c.maps.empty()) {
            nlohmann::ordered_json j = nlohmann::ordered_json::parse(Read(scene));
            j.erase("maps");
            std::ofstream(scene) << j.dump();
        }
        const std::string commands[] = {
            "render " + scene + " --no-progress -o " + file("x.png") + config(), "info " + scene};
        for (const std::string& command : commands) {
            const Outcome r = patinova(command);
            EXPECT_EQ(r.code, 1) << command;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
        EXPECT_FALSE(fs::exists(dir / "x.png"));
    }
}

TEST_F(SceneMaps, SavingTheSceneKeepsItsMapsByName) {
    const std::string scene = Scene("both.json", "", "blue", {"red", "blue"});
    const Outcome r =
        patinova("render " + scene + " --width 8 --height 6 --no-progress -o " + file("x.png") +
                 " --map Samples=9 --save-scene " + file("saved.json") + config());
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::ordered_json saved = nlohmann::ordered_json::parse(Read(dir / "saved.json"));
    ASSERT_TRUE(saved["maps"].is_object()) << saved["maps"].dump();
    std::vector<std::string> names;
    for (const auto& kv : saved["maps"].items()) names.push_back(kv.key());
    EXPECT_EQ(names, (std::vector<std::string>{"red", "blue"}));
    // The options edit the first map; the second stays as the scene has it.
    EXPECT_EQ(saved["maps"]["red"]["blocks"][0]["params"]["Samples"], 9);
    EXPECT_EQ(nlohmann::json(saved["maps"]["blue"]), maps_.at("blue"));
    EXPECT_EQ(saved["objects"][1]["map"], "blue");
}
