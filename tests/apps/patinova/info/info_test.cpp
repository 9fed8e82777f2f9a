// `patinova info` through the real program: what it reports per object and
// for the scene, text and JSON, the warning for sizes no building part has
// in a file that states no unit (in `info` and `render`), and its exit codes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "run_command.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

using pv_test::RunResult;

// An OBJ box from the origin to (sx, sy, sz), with texture coordinates when
// uv is set; it states no unit and no up axis.
void write_box(const fs::path& p, double sx, double sy, double sz, bool uv) {
    std::ofstream f(p);
    for (int i = 0; i < 8; ++i)
        f << "v " << (i & 1 ? sx : 0) << " " << (i & 2 ? sy : 0) << " " << (i & 4 ? sz : 0)
          << "\n";
    if (uv) f << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    const int faces[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5},
                             {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
    for (const auto& q : faces) {
        f << "f";
        for (int k = 0; k < 4; ++k) f << " " << q[k] << (uv ? "/" + std::to_string(k + 1) : "");
        f << "\n";
    }
}

struct Info : pv_test::ScratchTest {
    void SetUp() override {
        fs::create_directories(dir / "config");
        write_box(dir / "wall.obj", 400, 30, 250, true);   // 4 m wide in cm
        write_box(dir / "huge.obj", 12000, 500, 3000, false);  // a house in mm
        write_box(dir / "tiny.obj", 3, 1, 2, false);       // a house in m
        fs::copy_file(fs::path(EXAMPLES_DIR) / "tower.glb", dir / "tower.glb");
    }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name) << text;
    }

    // Runs patinova in the fixture's folder with its own configuration folder.
    RunResult patinova(const std::string& args) const {
        return pv_test::run_program(
            PATINOVA_BIN, args,
            {dir.string(), "", {{"XDG_CONFIG_HOME", (dir / "config").string()}}});
    }

    nlohmann::json info_json(const std::string& scene) const {
        const RunResult r = patinova("info " + scene + " --json");
        EXPECT_EQ(r.code, 0) << r.err;
        return nlohmann::json::parse(r.out);
    }
};

TEST_F(Info, TextNamesEachObjectsFileUnitAxesAndTheCamera) {
    write("scene.json", R"({"unit": "cm",
      "camera": {"position": [0, -900, 200], "look_at": [0, 0, 150], "fov": 40},
      "objects": [{"name": "wall", "mesh": "wall.obj", "label": 7,
                   "transform": {"translate": [10, 20, 30]}},
                  {"mesh": "tower.glb"}],
      "maps": [{"class": [1, 2], "name": "heavy dirt", "blocks": []}]})");
    const RunResult r = patinova("info scene.json");
    ASSERT_EQ(r.code, 0) << r.err;
    const char* fragments[] = {
        "Unit: cm; up axis: z; image: 640 x 480",
        "Camera: from the file",
        "position (0, -900, 200), look at (0, 0, 150), up (0, 0, 1), fov 40 degrees",
        "Maps: \"heavy dirt\"",
        "Objects: 2",
        "  wall\n    file:      wall.obj (objects[0])\n    triangles: 12\n",
        "bounds:    (10, 20, 30) to (410, 50, 280) cm; 400 x 30 x 250 across",
        "unit:      none stated; read in cm (the scene's)",
        "up axis:   none stated; read as z up (the scene's)",
        "uv sets:   1\n    label:     7\n    map:       \"heavy dirt\"",
        // glTF states metres and y up: read so, a 3 m by 12 m tower in cm.
        "  tower\n    file:      tower.glb (objects[1])",
        "unit:      m; read in m (stated by the file)",
        "up axis:   y; read as y up (stated by the file)",
        "300 x 300 x 1200 across",
    };
    for (const char* f : fragments) EXPECT_NE(r.out.find(f), std::string::npos) << f << "\n" << r.out;
    EXPECT_EQ(r.err, "");
}

TEST_F(Info, JsonCarriesTheSameForScripts) {
    // A y-up scene in metres without a camera: bounds in the scene's axes,
    // the object's own "unit" and "up" over the file's silence.
    write("scene.json", R"({"unit": "m", "up": "y", "image": {"width": 320, "height": 200},
      "objects": [{"mesh": "wall.obj", "unit": "cm"},
                  {"mesh": "tiny.obj", "up": "z", "uv": "box"}]})");
    const nlohmann::json j = info_json("scene.json");
    EXPECT_EQ(j["unit"], "m");
    EXPECT_EQ(j["up"], "y");
    EXPECT_EQ(j["image"]["width"], 320);
    EXPECT_EQ(j["camera"]["framed"], true);
    EXPECT_EQ(j["maps"], nlohmann::json::array());
    ASSERT_EQ(j["objects"].size(), 2u);
    const nlohmann::json& wall = j["objects"][0];
    EXPECT_EQ(wall["name"], "wall");
    EXPECT_EQ(wall["file"], "wall.obj");
    EXPECT_EQ(wall["entry"], 0);
    EXPECT_EQ(wall["triangles"], 12);
    EXPECT_EQ(wall["file_unit"], nullptr);
    EXPECT_EQ(wall["file_up"], nullptr);
    EXPECT_EQ(wall["unit"], "cm");
    EXPECT_EQ(wall["up"], "y");
    EXPECT_EQ(wall["uv_sets"], 1);
    EXPECT_EQ(wall["map"], nullptr);
    // 400 x 30 x 250 cm read in the scene's y-up axes stays 4 x 0.3 x 2.5 m.
    const double size[3] = {4.0, 0.3, 2.5};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(wall["size"][i].get<double>(), size[i], 1e-5) << i;
        EXPECT_NEAR(wall["bounds"]["min"][i].get<double>(), 0.0, 1e-5) << i;
        EXPECT_NEAR(wall["bounds"]["max"][i].get<double>(), size[i], 1e-5) << i;
    }
    const nlohmann::json& tiny = j["objects"][1];
    EXPECT_EQ(tiny["unit"], "m");
    EXPECT_EQ(tiny["up"], "z");
    EXPECT_EQ(tiny["box_uvs"], true);
    EXPECT_EQ(tiny["uv_sets"], 1);  // the box projection
    // z up in a y-up scene: the file's 2 high is the scene's y.
    EXPECT_NEAR(tiny["size"][1].get<double>(), 2.0, 1e-5);
}

// An "instances" entry is one line with its count; objects naming the same
// file share its mesh and say so; a faulty entry fails the command.
TEST_F(Info, InstancesAreCountedPerObject) {
    write("scene.json", R"({"objects": [{"mesh": "wall.obj", "name": "a"},
                                         {"mesh": "tiny.obj", "unit": "m"}],
      "instances": [{"mesh": "wall.obj", "name": "row", "label": 20,
                     "transforms": [{"translate": [0, 0, 0]}, {"translate": [1000, 0, 0]},
                                    {"translate": [2000, 0, 0]}]}]})");
    const RunResult r = patinova("info scene.json");
    ASSERT_EQ(r.code, 0) << r.err;
    const char* fragments[] = {
        "Objects: 5",
        "  a\n    file:      wall.obj (objects[0])\n    triangles: 12\n"
        "    instances: 4 (objects sharing this mesh, loaded once)\n",
        "  tiny\n    file:      tiny.obj (objects[1])\n    triangles: 12\n    instances: 1\n",
        "  row\n    file:      wall.obj (instances[0])\n    triangles: 12\n"
        "    instances: 4 (3 placed by this entry; the mesh is loaded once)\n",
        "bounds:    (0, 0, 0) to (2400, 30, 250) cm",
        "label:     20 to 22 (one per instance)",
    };
    for (const char* f : fragments) EXPECT_NE(r.out.find(f), std::string::npos) << f << "\n" << r.out;

    const nlohmann::json j = info_json("scene.json");
    ASSERT_EQ(j["objects"].size(), 3u);
    const struct {
        const char* name;
        const char* list;
        int instances;
    } rows[] = {{"a", "objects", 4}, {"tiny", "objects", 1}, {"row", "instances", 4}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(j["objects"][i]["name"], rows[i].name);
        EXPECT_EQ(j["objects"][i]["list"], rows[i].list);
        EXPECT_EQ(j["objects"][i]["instances"], rows[i].instances);
    }
    EXPECT_EQ(j["objects"][2]["placed"], 3);
    EXPECT_EQ(j["objects"][2]["labels"], nlohmann::json::array({20, 22}));
    EXPECT_EQ(j["objects"][2]["size"][0], 2400);

    write("bad.json", R"({"instances": [{"mesh": "wall.obj",
                                          "transforms": [{}, {"scale": 0}]}]})");
    const RunResult bad = patinova("info bad.json");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("bad.json: instances[0].transforms[1]: the transform is singular"),
              std::string::npos)
        << bad.err;
}

TEST_F(Info, AMeshFileIsASceneOfOneObjectFramedAutomatically) {
    const RunResult r = patinova("info tower.glb");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Camera: none in the file: framed automatically"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Objects: 1\n  tower\n    file:      tower.glb"), std::string::npos)
        << r.out;
}

TEST_F(Info, ImplausibleSizesInFilesThatStateNoUnitAreWarnedAbout) {
    const struct {
        const char* entry;    // the object's entry in a scene of `unit`
        const char* unit;
        const char* warning;  // "" when none is due
    } cases[] = {
        {R"({"mesh": "huge.obj"})", "m",
         "'huge' is 12 km across (1.2e+04 m), implausible for a building part (5 cm to 5 km); "
         "the file states no unit and is read in the scene's: if it is in mm, give its object "
         "\"unit\": \"mm\" (12 m across)"},
        {R"({"name": "shed", "mesh": "tiny.obj"})", "mm",
         "'shed' is 3 mm across (3 mm), implausible for a building part (5 cm to 5 km); the "
         "file states no unit and is read in the scene's: if it is in m, give its object "
         "\"unit\": \"m\" (3 m across)"},
        // Scaled past the limit by the scene's own transform.
        {R"({"mesh": "wall.obj", "transform": {"scale": 2000}})", "cm", "'wall' is 8 km across"},
        // Plausible sizes, the object's own "unit", a file that states its unit.
        {R"({"mesh": "wall.obj"})", "cm", ""},
        {R"({"mesh": "huge.obj", "unit": "mm"})", "m", ""},
        {R"({"mesh": "tiny.obj", "unit": "m"})", "mm", ""},
        {R"({"mesh": "tower.glb", "transform": {"scale": 1000}})", "cm", ""},
    };
    for (const auto& c : cases) {
        write("scene.json",
              std::string("{\"unit\": \"") + c.unit + "\", \"objects\": [" + c.entry + "]}");
        const RunResult r = patinova("info scene.json");
        EXPECT_EQ(r.code, 0) << c.entry << r.err;
        if (*c.warning == 0) {
            EXPECT_EQ(r.err.find("implausible"), std::string::npos) << c.entry << "\n" << r.err;
        } else {
            EXPECT_NE(r.err.find(std::string("patinova: warning: scene.json: objects[0]")),
                      std::string::npos)
                << c.entry << "\n" << r.err;
            EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.entry << "\n" << r.err;
            // The JSON listing carries it too.
            const nlohmann::json j = info_json("scene.json");
            ASSERT_EQ(j["warnings"].size(), 1u) << c.entry;
            EXPECT_NE(j["warnings"][0].get<std::string>().find(c.warning), std::string::npos);
        }
    }
}

TEST_F(Info, RenderWarnsAboutImplausibleSizesToo) {
    write("scene.json", R"({"unit": "m", "objects": [{"mesh": "huge.obj"}]})");
    const RunResult r = patinova(
        "render scene.json --width 16 --height 12 --preview --no-progress "
        "-o out.png");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("'huge' is 12 km across"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\"unit\": \"mm\""), std::string::npos) << r.err;
}

TEST_F(Info, ExitCodesAndUsage) {
    write("broken.json", "{\"objects\": [\n  {\"mesh\": \"wall.obj\",}\n]}\n");
    const struct {
        const char* args;
        int code;
        const char* fragment;  // stdout after 0, stderr otherwise
    } cases[] = {
        {"info --help", 0, "Usage: patinova info"},
        {"info --help", 0, "Guide: docs/scenes.md"},
        {"help info", 0, "--json"},
        {"help", 0, "  info "},
        {"info", 2, "scene is required"},
        {"info scene.json --bogus", 2, "--bogus"},
        {"info missing.json", 1, "cannot read scene file 'missing.json'"},
        {"info missing.obj", 1, "missing.obj"},
        {"info broken.json", 1, "broken.json:2"},
    };
    for (const auto& c : cases) {
        const RunResult r = patinova(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
        const std::string& text = c.code == 0 ? r.out : r.err;
        EXPECT_NE(text.find(c.fragment), std::string::npos) << c.args << "\n" << text;
    }
}

}  // namespace
