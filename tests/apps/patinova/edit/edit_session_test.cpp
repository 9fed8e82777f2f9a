// `patinova edit` behind its HTTP API: the preview runs through each renderer
// path from coarse to full size and its last pass is the image `patinova
// render` makes of the scene the editor saves; a burst of changes cancels the
// passes in flight and the preview ends at the last change; a message box
// holds further actions until the user answers it; a cancelled pass reports
// so on every path; mistyped actions and control characters in file names
// are refused; the scene's own parameters that hide rollout values can be
// cleared; undo and redo cover every change; changes are measured from the
// preset chosen last and reset one by one; the scene file opened is replaced
// only with the user's yes.
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <chrono>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "edit_session.h"
#include "map_commands.h"
#include "preview_renderer.h"
#include "pv/mr_declaration.h"
#include "scene_overrides.h"
#include "pv/facade_scene.h"
#include "pv/image_io.h"

namespace patinova_cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class EditSessionTest : public ::testing::Test {
  protected:
    fs::path dir_ = fs::temp_directory_path() / ("pv_edit_session_" + std::to_string(::getpid()));

    void SetUp() override {
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "cfg");
        scene_ = (dir_ / "scene.json").string();
        std::ofstream(scene_) << R"({"image": {"width": 64, "height": 48},
            "camera": {"position": [0, 1900, 600], "look_at": [0, -100, 560], "fov": 64},
            "objects": [{"mesh": "builtin:facade"}]})";
    }
    void TearDown() override {
        if (thread_.joinable()) {
            session_.stop();
            thread_.join();
        }
        fs::remove_all(dir_);
    }

    void Start(const std::string& renderer = "mentalray") {
        EditOptions o;
        o.scene = scene_;
        o.config_dir = (dir_ / "cfg").string();
        o.renderer = renderer;
        std::string error;
        ASSERT_TRUE(session_.open(o, &error)) << error;
        thread_ = std::thread([this] { session_.run(); });
    }

    std::pair<int, json> Call(const std::string& path, const json* body = nullptr) {
        httplib::Client c("127.0.0.1", session_.port());
        c.set_read_timeout(120, 0);
        httplib::Headers h{{"X-Patinova-Token", session_.token()}};
        auto r = body ? c.Post(path.c_str(), h, body->dump(), "application/json")
                      : c.Get(path.c_str(), h);
        if (!r) return {0, json()};
        return {r->status, json::parse(r->body, nullptr, false)};
    }
    std::pair<int, json> Act(const json& body) { return Call("/api/action", &body); }

    // The scene: the facade and a panel without an object ID.
    void WriteFacadeAndPanel() {
    std::ofstream((dir_ / "panel.obj").string()) << "v -50 -200 0\nv 50 -200 0\nv 0 -200 80\nf 1 2 3\n";
    std::ofstream(scene_) << R"({"image": {"width": 64, "height": 48},
        "camera": {"position": [0, 1900, 600], "look_at": [0, -100, 560], "fov": 64},
        "objects": [{"mesh": "builtin:facade"}, {"name": "panel", "mesh": "panel.obj"}]})";
    }

    // Waits for the full-size preview of a generation after `after`; returns
    // its preview record.
    json FullPreview(std::uint64_t after_generation) {
        std::string seen = "state=-1&preview=-1";  // answered at once, then on changes
        for (int i = 0; i < 200; ++i) {
            auto [status, ev] = Call("/api/events?" + seen);
            EXPECT_EQ(status, 200);
            const json& p = ev["preview"];
            seen = "state=" + ev["state"].dump() + "&preview=" + p["serial"].dump();
            EXPECT_EQ(p["error"], "") << p.dump();
            if (p["generation"].get<std::uint64_t>() > after_generation && p["pass"] == p["passes"])
                return p;
        }
        ADD_FAILURE() << "no full preview";
        return json();
    }
    // Waits for the layers of a generation after `after`; returns its
    // preview record.
    json LayersOf(std::uint64_t after_generation) {
        std::string seen = "state=-1&preview=-1";
        for (int i = 0; i < 200; ++i) {
            auto [status, ev] = Call("/api/events?" + seen);
            const json& p = ev["preview"];
            seen = "state=" + ev["state"].dump() + "&preview=" + p["serial"].dump();
            if (p["generation"].get<std::uint64_t>() > after_generation &&
                p["layers"]["ready"].get<bool>())
                return p;
        }
        ADD_FAILURE() << "no layers";
        return json();
    }
    // The preview's file as served; alpha false: the variant with alpha 1.
    std::string PreviewFile(bool alpha = true) {
        httplib::Client c("127.0.0.1", session_.port());
        auto r = c.Get(alpha ? "/api/preview" : "/api/preview?alpha=0",
                       {{"X-Patinova-Token", session_.token()}});
        EXPECT_TRUE(r && r->status == 200);
        if (r) EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
        return r ? r->body : std::string();
    }
    pv::Image Decode(const std::string& png) {
        const std::string path = (dir_ / "decode.png").string();
        std::ofstream(path, std::ios::binary) << png;
        pv::Image img;
        std::string error;
        EXPECT_TRUE(pv::read_image(path, &img, &error)) << error;
        return img;
    }

    // The PNG `patinova render` writes, by default, of the scene the editor
    // saves now.
    std::string RenderSaved(const std::string& renderer) {
        const std::string saved = (dir_ / "saved.json").string();
        auto [status, reply] = Act({{"action", "save_scene"}, {"path", saved}});
        EXPECT_EQ(status, 200) << reply.dump();
        const std::string out = (dir_ / "cli.png").string();
        const std::string cmd = std::string(PATINOVA_BIN) + " render " + saved + " --renderer " +
                                renderer + " --config-dir " + (dir_ / "cfg").string() +
                                " -o " + out + " --no-progress >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream in(out, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    int ControlValue(int rollout, int control, json* c = nullptr) {
        auto [status, s] = Call("/api/state");
        for (const json& r : s["rollouts"])
            if (r["id"] == rollout)
                for (const json& x : r["controls"])
                    if (x["id"] == control) {
                        if (c) *c = x;
                        return int(std::lround(x["value"].get<double>()));
                    }
        return -1;
    }

    std::string scene_;
    EditSession session_;
    std::thread thread_;
};

TEST_F(EditSessionTest, LastPreviewPassIsWhatRenderMakesOfTheSavedSceneOnEveryPath) {
    Start();
    std::uint64_t generation = 0;
    for (const char* renderer : {"mentalray", "vray", "scanline"}) {
        SCOPED_TRACE(renderer);
        auto [status, reply] = Act({{"action", "renderer"}, {"name", renderer}});
        ASSERT_EQ(status, 200) << reply.dump();
        if (std::string(renderer) == "mentalray") generation = 0;  // the first generation counts
        const json p = FullPreview(generation);
        generation = p["generation"].get<std::uint64_t>();
        EXPECT_EQ(p["renderer"], renderer);
        EXPECT_EQ(p["width"], 64);
        EXPECT_EQ(p["height"], 48);
        // The same file: sRGB colours from the floats, alpha as rendered.
        const std::string shown = PreviewFile();
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(shown == RenderSaved(renderer));
        // The scanline path's map gives alpha 0 on every hit; the page says so
        // and can show the colours with alpha 1.
        EXPECT_EQ(p["clearHits"], std::string(renderer) == "scanline");
        const pv::Image with = Decode(shown), without = Decode(PreviewFile(false));
        ASSERT_EQ(with.pixels.size(), without.pixels.size());
        int opaque = 0;
        for (std::size_t i = 0; i < with.pixels.size(); ++i) {
            EXPECT_EQ(with.pixels[i].r, without.pixels[i].r);
            EXPECT_EQ(without.pixels[i].a, 1.0f);
            opaque += with.pixels[i].a == 1.0f;
        }
        EXPECT_EQ(opaque > 0, std::string(renderer) != "scanline");
    }
}

TEST_F(EditSessionTest, BurstOfChangesEndsWithThePreviewOfTheLastOne) {
    Start("vray");
    json p = FullPreview(0);
    // Radius changes sent back to back: each cancels the pass in flight.
    for (int cm : {10, 20, 30, 40, 55}) {
        auto [status, reply] = Act({{"action", "spinner_text"},
                                    {"rollout", 3},
                                    {"control", 1072},
                                    {"text", std::to_string(cm) + "cm"}});
        ASSERT_EQ(status, 200) << reply.dump();
    }
    EXPECT_EQ(ControlValue(3, 1072), 55);
    // Each of the five values is a new state, so the last one is five
    // generations on. Waiting for exactly that one matters on a slow machine,
    // where an earlier change can finish all its passes before the next one
    // arrives and its full preview is still the one shown.
    p = FullPreview(p["generation"].get<std::uint64_t>() + 4);
    EXPECT_TRUE(PreviewFile() == RenderSaved("vray"));
}

TEST_F(EditSessionTest, AMessageBoxHoldsActionsUntilTheUserAnswers) {
    Start();
    const json click = {{"action", "button"}, {"rollout", 10}, {"control", 1195}};
    auto [status, reply] = Act(click);
    ASSERT_EQ(status, 200) << reply.dump();
    const json box = reply["state"]["message"];
    ASSERT_TRUE(box.is_object()) << reply.dump();
    EXPECT_EQ(box["caption"], "Setting Object ID");
    EXPECT_EQ(box["buttons"], json({"ok", "cancel"}));
    // Nothing else goes through meanwhile; a wrong answer changes nothing.
    const json other = {{"action", "spinner"}, {"rollout", 3}, {"control", 1078}, {"value", 2}};
    EXPECT_EQ(Act(other).first, 409);
    EXPECT_EQ(Act({{"action", "answer"}, {"serial", box["serial"]}, {"answer", "yes"}}).first, 400);
    EXPECT_EQ(Act({{"action", "answer"}, {"serial", 999}, {"answer", "ok"}}).first, 409);
    auto [s2, after] = Act({{"action", "answer"}, {"serial", box["serial"]}, {"answer", "cancel"}});
    ASSERT_EQ(s2, 200) << after.dump();
    EXPECT_TRUE(after["state"]["message"].is_null());
    EXPECT_EQ(Act(other).first, 200);
    EXPECT_EQ(ControlValue(3, 1078), 2);
}

// Requests whose fields have the wrong type, numbers beyond the double
// range, and file names with control characters: each is answered 400 with
// the fault named, and no file is touched.
TEST_F(EditSessionTest, MistypedActionsAndControlCharactersInFileNamesAre400) {
    Start();
    const std::string precious = (dir_ / "precious.txt").string();
    std::ofstream(precious) << "keep me";
    // The file name the system would see ends at the NUL, after ".json" was checked.
    const std::string cut = precious + std::string(1, '\0') + ".json";
    struct Case {
        const char* what;
        std::string body;  // raw request text
        const char* error;
    };
    const Case cases[] = {
        {"number as action", R"({"action": 5})", "\"action\" must be a text"},
        {"no action", R"({"rollout": 3})", "\"action\" must be a text"},
        {"value beyond the double range",
         R"({"action": "spinner", "rollout": 3, "control": 1078, "value": 1e999})",
         "number overflow parsing '1e999'"},
        {"NUL in the scene file name", json{{"action", "save_scene"}, {"path", cut}}.dump(),
         "control character U+0000 at position"},
        {"line break in the scene file name",
         json{{"action", "save_scene"}, {"path", (dir_ / "a\nb.json").string()}}.dump(),
         "control character U+000A"},
        {"NUL in the reuse file",
         json{{"action", "file"}, {"rollout", 5}, {"control", 1}, {"path", cut}}.dump(),
         "control character U+0000"},
        {"escape in a bitmap's file",
         json{{"action", "submap"},
              {"rollout", 0},
              {"control", 1},
              {"kind", "Bitmap"},
              {"params", {{"Filename", "x\x1b.png"}}}}
             .dump(),
         "Filename: the file name has the control character U+001B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        httplib::Client client("127.0.0.1", session_.port());
        auto r = client.Post("/api/action", {{"X-Patinova-Token", session_.token()}}, c.body,
                             "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << r->body;
        EXPECT_NE(json::parse(r->body).value("error", "").find(c.error), std::string::npos)
            << r->body;
    }
    std::ifstream in(precious);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep me");
    EXPECT_EQ(Call("/api/state").first, 200);  // still serving
}

// The scene's own shader parameters replace rollout values on the mental ray
// path: the state names the controls they hide, a change there leaves the
// preview as it was, and clearing the override makes the change show and
// takes the parameter out of the saved scene.
TEST_F(EditSessionTest, SceneParametersThatOverrideRolloutValuesCanBeCleared) {
    std::ofstream(scene_) << R"({"image": {"width": 64, "height": 48},
        "camera": {"position": [0, 1900, 600], "look_at": [0, -100, 560], "fov": 64},
        "objects": [{"mesh": "builtin:facade"}],
        // as in examples/scene.json
        "parameters": {"Iradius": 40, "Flags": "AO+IO", "Occluded Color": [0.2, 0.2, 0.2, 1]}})";
    Start();
    auto overridden = [this] {
        std::map<std::string, std::string> by;  // map parameter -> scene parameter
        const json state = Call("/api/state").second;
        for (const json& o : state["overrides"])
            for (const json& m : o["mapParameters"]) by[m.get<std::string>()] = o["parameter"];
        return by;
    };
    std::map<std::string, std::string> by = overridden();
    EXPECT_EQ(by["Radius"], "Iradius");
    EXPECT_EQ(by["Dirt"], "Occluded Color");
    EXPECT_EQ(by["InsideOcclusion"], "Flags");
    EXPECT_EQ(by["StreakForAO"], "Flags");
    EXPECT_EQ(by.count("Falloff"), 0u);

    json p = FullPreview(0);
    const std::string before = PreviewFile();
    auto radius = [this](const char* text) {
        auto [status, reply] = Act(
            {{"action", "spinner_text"}, {"rollout", 3}, {"control", 1072}, {"text", text}});
        ASSERT_EQ(status, 200) << reply.dump();
    };
    radius("10cm");
    p = FullPreview(p["generation"].get<std::uint64_t>());
    EXPECT_TRUE(PreviewFile() == before) << "the scene's Iradius hides the radius";

    auto [status, reply] = Act({{"action", "clear_override"}, {"parameter", "iradius"}});
    ASSERT_EQ(status, 200) << reply.dump();
    EXPECT_EQ(reply["message"], "cleared the scene's parameter Iradius");
    by = overridden();
    EXPECT_EQ(by.count("Radius"), 0u);
    EXPECT_EQ(by["Dirt"], "Occluded Color");
    p = FullPreview(p["generation"].get<std::uint64_t>());
    EXPECT_FALSE(PreviewFile() == before) << "the radius shows once the override is gone";
    EXPECT_TRUE(PreviewFile() == RenderSaved("mentalray"));
    std::ifstream in((dir_ / "saved.json").string());
    const json saved = json::parse(in, nullptr, true, true);
    EXPECT_FALSE(saved["parameters"].contains("Iradius")) << saved["parameters"].dump();
    EXPECT_TRUE(saved["parameters"].contains("Flags"));

    auto [again, error] = Act({{"action", "clear_override"}, {"parameter", "Iradius"}});
    EXPECT_EQ(again, 422);
    EXPECT_EQ(error["error"], "the scene sets no parameter 'Iradius'");
    EXPECT_EQ(Act({{"action", "clear_override"}}).first, 400);
}

// Every shader parameter the map's translation writes is tied to map
// parameters that exist; the others are the few the map does not feed.
TEST(SceneOverrides, EveryTranslatedShaderParameterNamesRealMapParameters) {
    FILE* pipe = ::popen((std::string(PATINOVA_BIN) + " params --map 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == ' ')) l.pop_back();
        if (!l.empty() && l[0] != ' ' && l.find(' ') == std::string::npos) names.insert(l);
    }
    ::pclose(pipe);
    ASSERT_EQ(names.size(), 92u);
    const std::set<std::string> unfed = {"mmToInternal", "3dsmaxGamma", "Streak Rain Amount",
                                         "Streak Rain Len"};
    const pv::mr::ShaderDecl* decl = pv::mr::find_declaration("Patinova2");
    ASSERT_NE(decl, nullptr);
    for (const pv::mr::ParamDecl& p : decl->params) {
        if (p.name.empty()) continue;
        SCOPED_TRACE(p.name);
        const std::vector<std::string>& fed = map_parameters_of(p.name);
        EXPECT_EQ(fed.empty(), unfed.count(p.name) == 1);
        for (const std::string& m : fed) EXPECT_EQ(names.count(m), 1u) << m;
    }
    EXPECT_EQ(map_parameters_of("IRADIUS"), std::vector<std::string>{"Radius"});
    EXPECT_TRUE(map_parameters_of("no such").empty());
}

// Undo and redo go back and forth over every change: spinner values, a
// preset choice (many parameters at once) and the object IDs the streak
// style rollout gives; the preview after an undo is the one before the change.
TEST_F(EditSessionTest, UndoAndRedoWalkBackAndForthOverEveryChange) {
    WriteFacadeAndPanel();
    Start();
    auto act = [this](const json& a) {
        auto [status, reply] = Act(a);
        EXPECT_EQ(status, 200) << a.dump() << " " << reply.dump();
        return reply;
    };
    auto history = [this] {
        const json s = Call("/api/state").second;
        return std::make_pair(s["history"]["undo"].get<int>(), s["history"]["redo"].get<int>());
    };
    auto labels = [this] {
        std::vector<int> out;
        const json s = Call("/api/state").second;
        for (const json& o : s["objects"]) out.push_back(o["label"]);
        return out;
    };
    EXPECT_EQ(Act({{"action", "undo"}}).second["error"], "nothing to undo");
    json p = FullPreview(0);
    const std::string original = PreviewFile();
    const int radius = ControlValue(3, 1072), samples = ControlValue(3, 1113);
    const std::vector<int> ids = labels();

    act({{"action", "spinner_text"}, {"rollout", 3}, {"control", 1072}, {"text", "40cm"}});
    act({{"action", "spinner_text"}, {"rollout", 3}, {"control", 1113}, {"text", "9"}});
    act({{"action", "list"}, {"rollout", 3}, {"control", 1070}, {"index", 6}});  // a preset
    act({{"action", "renderer"}, {"name", "vray"}});  // a view: not a change to undo
    EXPECT_EQ(history(), std::make_pair(3, 0));
    const int presetRadius = ControlValue(3, 1072);
    EXPECT_NE(presetRadius, 40);

    EXPECT_EQ(act({{"action", "undo"}})["message"], "undone");  // the preset
    EXPECT_EQ(ControlValue(3, 1072), 40);
    EXPECT_EQ(ControlValue(3, 1113), 9);
    act({{"action", "undo"}});
    EXPECT_EQ(ControlValue(3, 1113), samples);
    EXPECT_EQ(ControlValue(3, 1072), 40);
    act({{"action", "redo"}});
    act({{"action", "redo"}});
    EXPECT_EQ(ControlValue(3, 1072), presetRadius);
    EXPECT_EQ(Act({{"action", "redo"}}).second["error"], "nothing to redo");
    for (int i = 0; i < 3; ++i) act({{"action", "undo"}});
    EXPECT_EQ(ControlValue(3, 1072), radius);
    EXPECT_EQ(history(), std::make_pair(0, 3));
    act({{"action", "renderer"}, {"name", "mentalray"}});
    // On a loaded machine the full preview of an intermediate change can
    // still be the one shown: wait for later ones until the last change's.
    bool same = false;
    for (int k = 0; k < 8 && !same && !HasFailure(); ++k) {
        p = FullPreview(p["generation"].get<std::uint64_t>());
        same = PreviewFile() == original;
    }
    EXPECT_TRUE(same) << "the preview after undoing everything";

    // Object IDs: the streak style rollout's button, confirmed; a new change
    // drops what could be redone.
    json reply = act({{"action", "button"}, {"rollout", 10}, {"control", 1195}});
    // The button asks twice (the question, then the count). On a loaded
    // machine a box can reach the state just after the reply that caused
    // it, so each is looked for in the state too before it is answered.
    auto box_of = [this](json r) {
        for (int wait = 0; wait < 200 && !r["state"]["message"].is_object(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            r = json{{"state", Call("/api/state").second}};
        }
        return r["state"]["message"];
    };
    for (int k = 0; k < 2; ++k) {
        const json box = box_of(reply);
        if (!box.is_object()) break;
        reply = act({{"action", "answer"}, {"serial", box["serial"]}, {"answer", "ok"}});
    }
    const std::vector<int> given = labels();
    EXPECT_NE(given, ids);
    EXPECT_EQ(history(), std::make_pair(1, 0));
    act({{"action", "undo"}});
    EXPECT_EQ(labels(), ids);
    act({{"action", "redo"}});
    EXPECT_EQ(labels(), given);
}

TEST_F(EditSessionTest, ObjectIdsAreEditedInTheListAndSharedOnesAreFlagged) {
    WriteFacadeAndPanel();
    Start();
    auto objects = [this] { return Call("/api/state").second["objects"]; };
    const json before = objects();
    const int last = int(before.size()) - 1;
    ASSERT_GE(last, 1);
    ASSERT_EQ(before[last]["name"], "panel");
    EXPECT_EQ(before[last]["label"], 0);
    for (const json& o : before) EXPECT_FALSE(o["duplicate"].get<bool>()) << o.dump();

    // The panel takes the first object's ID: both are flagged, nothing else
    // (the facade's parts of one name, as its stair, share an ID unflagged).
    const std::uint32_t shared = before[0]["label"];
    auto [status, reply] = Act({{"action", "object_id"}, {"index", last}, {"label", shared}});
    ASSERT_EQ(status, 200) << reply.dump();
    EXPECT_EQ(reply["message"], "Object ID of panel: " + std::to_string(shared));
    const json after = reply["state"]["objects"];
    EXPECT_EQ(after[last]["label"], shared);
    for (int i = 0; i <= last; ++i)
        EXPECT_EQ(after[i]["duplicate"].get<bool>(), after[i]["label"] == shared) << i;
    EXPECT_TRUE(after[last]["duplicate"].get<bool>());

    struct Case {
        json index, label;
        int status;
        const char* error;
    };
    const Case cases[] = {
        {last + 1, 5, 422, "the scene has no object"},
        {-1, 5, 422, "the scene has no object"},
        {last, -1, 422, "is not a whole number from 0 to 2147483647"},
        {last, 2.5, 422, "is not a whole number"},
        {last, 2147483648.0, 422, "is not a whole number"},
        {last, "7", 400, "\"label\" must be a number"},
        {"1", 7, 400, "\"index\" must be a whole number"},
    };
    for (const Case& c : cases) {
        auto [st, r] = Act({{"action", "object_id"}, {"index", c.index}, {"label", c.label}});
        EXPECT_EQ(st, c.status) << c.index << " " << c.label;
        EXPECT_NE(r["error"].get<std::string>().find(c.error), std::string::npos) << r.dump();
    }
    EXPECT_EQ(objects(), after) << "a refused ID changed the list";

    // One change for Undo; the saved scene carries the new ID.
    EXPECT_EQ(Act({{"action", "undo"}}).first, 200);
    EXPECT_EQ(objects(), before);
    EXPECT_EQ(Act({{"action", "redo"}}).first, 200);
    const std::string saved = (dir_ / "ids.json").string();
    ASSERT_EQ(Act({{"action", "save_scene"}, {"path", saved}}).first, 200);
    std::ifstream in(saved);
    const json file = json::parse(in);
    EXPECT_EQ(file["objects"][1]["label"], shared) << file["objects"].dump();
}

// The layers behind the full image: grey images of the values, the pixels
// of one object, and what a click on the preview hits.
TEST_F(EditSessionTest, LayersFollowTheFullImageAndAClickNamesTheObjectAndItsValues) {
    Start();
    json p = LayersOf(0);
    ASSERT_TRUE(p["layers"]["ready"].get<bool>()) << p.dump();
    EXPECT_TRUE(p["layers"]["weathering"].get<bool>());

    httplib::Client c("127.0.0.1", session_.port());
    const httplib::Headers h{{"X-Patinova-Token", session_.token()}};
    for (const char* name : {"ao", "io", "sill", "mask"}) {
        auto r = c.Get((std::string("/api/layer?name=") + name).c_str(), h);
        ASSERT_TRUE(r && r->status == 200) << name;
        const pv::Image img = Decode(r->body);
        EXPECT_EQ(img.width, 64) << name;
        EXPECT_EQ(img.height, 48) << name;
    }
    auto bad = c.Get("/api/layer?name=depth", h);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 404);
    EXPECT_NE(bad->body.find("no layer 'depth'"), std::string::npos) << bad->body;

    // The middle of the image is the facade; the click names an object of it
    // with values from 0 to 1, and that object's highlight covers the spot.
    auto [status, hit] = Call("/api/pick?x=32&y=24");
    ASSERT_EQ(status, 200) << hit.dump();
    ASSERT_TRUE(hit["object"].is_number()) << hit.dump();
    const json objects = Call("/api/state").second["objects"];
    EXPECT_EQ(hit["name"], objects[hit["object"].get<int>()]["name"]);
    EXPECT_EQ(hit["mask"], 1.0);
    for (const char* v : {"ao", "io", "sill"}) {
        EXPECT_GE(hit[v].get<double>(), 0.0) << v;
        EXPECT_LE(hit[v].get<double>(), 1.0) << v;
    }
    auto mark = c.Get(("/api/layer?object=" + hit["object"].dump()).c_str(), h);
    ASSERT_TRUE(mark && mark->status == 200);
    const pv::Image m = Decode(mark->body);
    ASSERT_EQ(m.width, 64);
    EXPECT_GT(m.pixels[std::size_t(24 * 64 + 32)].a, 0.0f);
    EXPECT_EQ(Call("/api/pick?x=64&y=0").first, 422);
    EXPECT_EQ(Call("/api/pick?x=a&y=0").first, 400);

    // After a change the layers follow the new image: another radius,
    // other AO values.
    auto ao = [&] {
        auto r = c.Get("/api/layer?name=ao", h);
        return r && r->status == 200 ? r->body : std::string();
    };
    const std::string before = ao();
    ASSERT_EQ(Act({{"action", "spinner_text"}, {"rollout", 3}, {"control", 1072}, {"text", "30cm"}})
                  .first,
              200);
    LayersOf(p["generation"].get<std::uint64_t>());
    EXPECT_NE(ao(), before);
}

// Orbit, pan and zoom move the preview's camera, not the scene's; reset
// brings back the scene camera's very image.
TEST_F(EditSessionTest, TheViewOrbitsPansZoomsAndResetsToTheSceneCamera) {
    Start();
    json p = FullPreview(0);
    const std::string original = PreviewFile();
    const json moves[] = {{{"action", "camera"}, {"orbit", {25, 10}}},
                          {{"action", "camera"}, {"pan", {0.1, -0.05}}},
                          {{"action", "camera"}, {"zoom", 0.8}}};
    for (const json& a : moves) {
        auto [status, reply] = Act(a);
        ASSERT_EQ(status, 200) << a.dump() << reply.dump();
        EXPECT_TRUE(reply["state"]["camera"]["view"].get<bool>());
        p = FullPreview(p["generation"].get<std::uint64_t>());
        EXPECT_NE(PreviewFile(), original) << a.dump();
    }
    EXPECT_EQ(Call("/api/state").second["history"]["undo"], 0) << "a view is not a change";

    struct Case {
        json action;
        const char* error;
    };
    const Case cases[] = {
        {{{"action", "camera"}, {"orbit", {25}}}, "\"orbit\" must be [yaw, pitch]"},
        {{{"action", "camera"}, {"orbit", {"a", 1}}}, "\"orbit\" must be [yaw, pitch]"},
        {{{"action", "camera"}, {"pan", 3}}, "\"pan\" must be [x, y]"},
        {{{"action", "camera"}, {"zoom", 0}}, "\"zoom\" must be a factor"},
        {{{"action", "camera"}}, "give \"orbit\", \"pan\", \"zoom\", \"reset\" or \"save\""},
    };
    for (const Case& c : cases) {
        auto [status, reply] = Act(c.action);
        EXPECT_EQ(status, 400) << c.action.dump();
        EXPECT_NE(reply["error"].get<std::string>().find(c.error), std::string::npos)
            << reply.dump();
    }

    auto [status, reply] = Act({{"action", "camera"}, {"reset", true}});
    ASSERT_EQ(status, 200) << reply.dump();
    EXPECT_FALSE(reply["state"]["camera"]["view"].get<bool>());
    FullPreview(p["generation"].get<std::uint64_t>());
    EXPECT_TRUE(PreviewFile() == original) << "the scene camera's image after reset";
}

// "Save camera to scene": the view becomes the scene's camera (one change
// for Undo), and the saved scene renders what the editor showed, also in a
// file whose coordinates have y up.
TEST_F(EditSessionTest, TheViewSavedAsTheScenesCameraIsWhatTheSavedSceneRenders) {
    std::ofstream(scene_) << R"({"image": {"width": 64, "height": 48}, "up": "y",
        "camera": {"position": [0, 600, -1900], "look_at": [0, 560, 100], "up": [0, 1, 0], "fov": 64},
        "objects": [{"mesh": "builtin:facade"}]})";
    Start();
    json p = FullPreview(0);
    const std::string opened = PreviewFile();
    ASSERT_EQ(Act({{"action", "camera"}, {"orbit", {30, 15}}}).first, 200);
    p = FullPreview(p["generation"].get<std::uint64_t>());
    const std::string orbited = PreviewFile();
    ASSERT_NE(orbited, opened);
    auto [status, reply] = Act({{"action", "camera"}, {"save", true}});
    ASSERT_EQ(status, 200) << reply.dump();
    EXPECT_FALSE(reply["state"]["camera"]["view"].get<bool>());
    EXPECT_EQ(reply["state"]["history"]["undo"], 1);
    p = FullPreview(p["generation"].get<std::uint64_t>());  // the scene's camera now
    EXPECT_TRUE(PreviewFile() == orbited);
    EXPECT_EQ(RenderSaved("mentalray"), orbited) << "the saved scene with the view's camera";

    EXPECT_EQ(Act({{"action", "undo"}}).first, 200);
    p = FullPreview(p["generation"].get<std::uint64_t>());
    EXPECT_TRUE(PreviewFile() == opened) << "undo: the scene's camera as opened";
    EXPECT_EQ(RenderSaved("mentalray"), opened);
}

// The A/B view's other image: the map as last saved (as opened before any
// save) or with another preset, rendered as the preview renders.
TEST_F(EditSessionTest, TheComparedImageIsTheLastSavedMapOrAnotherPreset) {
    Start();
    json p = FullPreview(0);
    const std::string opened = PreviewFile();
    httplib::Client c("127.0.0.1", session_.port());
    const httplib::Headers h{{"X-Patinova-Token", session_.token()}};
    auto compared = [&] {
        auto r = c.Get("/api/compare", h);
        EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no reply");
        return r ? r->body : std::string();
    };
    auto compare = [&](const json& a) {
        json body = a;
        body["action"] = "compare";
        auto [status, reply] = Act(body);
        EXPECT_EQ(status, 200) << body.dump() << reply.dump();
        return reply;
    };
    EXPECT_EQ(compare({{"against", "saved"}})["state"]["compare"]["against"], "saved");
    EXPECT_TRUE(compared() == opened) << "the map as opened is the image now";

    ASSERT_EQ(Act({{"action", "spinner_text"}, {"rollout", 3}, {"control", 1072}, {"text", "20cm"}})
                  .first,
              200);
    p = FullPreview(p["generation"].get<std::uint64_t>());
    const std::string changed = PreviewFile();
    ASSERT_NE(changed, opened);
    compare({{"against", "saved"}});
    EXPECT_TRUE(compared() == opened) << "the last saved state: still the map as opened";
    compare({{"against", "preset"}, {"index", 6}});
    const std::string preset = compared();
    EXPECT_NE(preset, changed);
    EXPECT_NE(preset, opened);
    EXPECT_EQ(Call("/api/state").second["history"]["undo"], 1) << "comparing is no change";

    ASSERT_EQ(Act({{"action", "save_scene"}, {"path", (dir_ / "saved.json").string()}}).first, 200);
    compare({{"against", "saved"}});
    EXPECT_TRUE(compared() == changed) << "after a save: the saved map";

    struct Case {
        json action;
        int status;
        const char* error;
    };
    const Case cases[] = {
        {{{"action", "compare"}, {"against", "yesterday"}}, 400, "\"against\" must be"},
        {{{"action", "compare"}, {"against", "preset"}}, 400, "\"index\" must be a preset's number"},
        {{{"action", "compare"}, {"against", "preset"}, {"index", 999}}, 422, "Preset: "},
    };
    for (const Case& k : cases) {
        auto [status, reply] = Act(k.action);
        EXPECT_EQ(status, k.status) << k.action.dump();
        EXPECT_NE(reply["error"].get<std::string>().find(k.error), std::string::npos)
            << reply.dump();
    }
    EXPECT_TRUE(compare({{"against", "off"}})["state"]["compare"].is_null());
    auto gone = c.Get("/api/compare", h);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 404);
}

// Saving over the opened scene keeps its comments and layout where the
// save leaves them alone.
TEST_F(EditSessionTest, SavingOverTheSceneKeepsItsCommentsAndLayout) {
    std::ofstream(scene_) << R"({
  // The facade at a small size.
  "image": {"width": 64, "height": 48},   /* for tests */
  "camera": {"position": [0, 1900, 600], "look_at": [0, -100, 560], "fov": 64},
  "objects": [{"mesh": "builtin:facade"}]
})";
    Start();
    ASSERT_EQ(Act({{"action", "spinner_text"}, {"rollout", 3}, {"control", 1072}, {"text", "33cm"}})
                  .first,
              200);
    auto [status, reply] = Act({{"action", "save_scene"}, {"path", scene_}, {"overwrite", true}});
    ASSERT_EQ(status, 200) << reply.dump();
    EXPECT_NE(reply["message"].get<std::string>().find("comments and layout kept in 3 unchanged parts"),
              std::string::npos)
        << reply["message"];
    std::ifstream in(scene_);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* kept : {"  // The facade at a small size.\n",
                             "\"image\": {\"width\": 64, \"height\": 48},   /* for tests */"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
    EXPECT_NE(text.find("\"maps\""), std::string::npos);
    // The editor opens it again.
    session_.stop();
    thread_.join();
    EditSession again;
    EditOptions o;
    o.scene = scene_;
    o.config_dir = (dir_ / "cfg").string();
    std::string error;
    ASSERT_TRUE(again.open(o, &error)) << error;
}

// The parameters the state lists as changed, by internal name.
std::set<std::string> ChangedNames(const json& state) {
    std::set<std::string> out;
    for (const json& c : state["changed"]) out.insert(c["parameter"].get<std::string>());
    return out;
}

TEST_F(EditSessionTest, ChangesAreMeasuredFromThePresetChosenLastAndResetOneByOne) {
    Start();
    auto act = [this](const json& a) {
        auto [status, reply] = Act(a);
        EXPECT_EQ(status, 200) << a.dump() << " " << reply.dump();
        return reply["state"];
    };
    // A new map: nothing differs from its start values.
    json s = Call("/api/state").second;
    EXPECT_EQ(ChangedNames(s), std::set<std::string>{}) << s["changed"].dump();
    EXPECT_EQ(s["changedFrom"], "new map");
    const int radius = ControlValue(3, 1072), samples = ControlValue(3, 1113);

    s = act({{"action", "spinner_text"}, {"rollout", 3}, {"control", 1072}, {"text", "40cm"}});
    s = act({{"action", "spinner_text"}, {"rollout", 3}, {"control", 1113}, {"text", "9"}});
    EXPECT_EQ(ChangedNames(s), (std::set<std::string>{"Radius", "Samples"}));
    for (const json& c : s["changed"])  // the value it is measured from
        EXPECT_EQ(int(std::lround(c["value"].get<double>())), c["parameter"] == "Radius" ? radius : samples);

    // A preset: its values are what changes are measured from now.
    s = act({{"action", "list"}, {"rollout", 3}, {"control", 1070}, {"index", 6}});
    EXPECT_EQ(s["changedFrom"], 6);
    EXPECT_EQ(ChangedNames(s).count("Radius"), 0u) << s["changed"].dump();
    const int presetRadius = ControlValue(3, 1072);
    s = act({{"action", "spinner_text"}, {"rollout", 3}, {"control", 1072}, {"text", "5cm"}});
    EXPECT_EQ(ChangedNames(s).count("Radius"), 1u);

    // Reset one: the preset's value is back, the other changes stay, and the
    // reset is a change undo takes back.
    const std::set<std::string> before = ChangedNames(s);
    s = act({{"action", "reset_parameter"}, {"parameter", "Radius"}});
    EXPECT_EQ(ControlValue(3, 1072), presetRadius);
    std::set<std::string> rest = before;
    rest.erase("Radius");
    EXPECT_EQ(ChangedNames(s), rest);
    act({{"action", "undo"}});
    EXPECT_EQ(ControlValue(3, 1072), 5);
    // Undoing the preset choice measures from the new map again.
    act({{"action", "undo"}});
    s = act({{"action", "undo"}});
    EXPECT_EQ(s["changedFrom"], "new map");
    EXPECT_EQ(ChangedNames(s), (std::set<std::string>{"Radius", "Samples"}));

    const std::vector<std::tuple<json, int, std::string>> refusals = {
        {{{"action", "reset_parameter"}, {"parameter", "NoSuchThing"}}, 422, "NoSuchThing"},
        {{{"action", "reset_parameter"}, {"parameter", 7}}, 400, "parameter"},
        {{{"action", "reset_parameter"}}, 400, "parameter"},
    };
    for (const auto& [body, status, text] : refusals) {
        auto [got, reply] = Act(body);
        EXPECT_EQ(got, status) << body.dump();
        EXPECT_NE(reply["error"].get<std::string>().find(text), std::string::npos) << reply.dump();
    }
}

TEST_F(EditSessionTest, SavingOverTheSceneItOpenedNeedsTheUsersYes) {
    Start();
    auto contents = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string original = contents(scene_);
    fs::create_symlink(scene_, dir_ / "link.json");
    // The opened file, by its name, by another spelling and through a link:
    // refused, and the file stays as it was.
    for (const std::string& path : {scene_, (dir_ / "cfg" / ".." / "scene.json").string(),
                                    (dir_ / "link.json").string()}) {
        auto [status, reply] = Act({{"action", "save_scene"}, {"path", path}});
        EXPECT_EQ(status, 409) << path;
        EXPECT_NE(reply["error"].get<std::string>().find("the scene file the editor opened"),
                  std::string::npos) << reply.dump();
        auto [status2, reply2] = Act({{"action", "save_scene"}, {"path", path}, {"overwrite", false}});
        EXPECT_EQ(status2, 409) << path;
    }
    EXPECT_EQ(contents(scene_), original);
    // Another name needs no answer; the opened file with the user's yes is replaced.
    EXPECT_EQ(Act({{"action", "save_scene"}, {"path", (dir_ / "other.json").string()}}).first, 200);
    auto [status, reply] = Act({{"action", "save_scene"}, {"path", scene_}, {"overwrite", true}});
    EXPECT_EQ(status, 200) << reply.dump();
    EXPECT_NE(contents(scene_), original);
    EXPECT_TRUE(json::parse(contents(scene_)).contains("maps"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.json"));
}

TEST(PreviewRenderer, PassesGrowToTheFullSizeAndStopWhenCancelled) {
    const fs::path cfg = fs::temp_directory_path() / ("pv_preview_" + std::to_string(::getpid()));
    fs::create_directories(cfg);
    pv::SceneDescription scene = pv::make_facade_scene();
    scene.width = 80;
    scene.height = 40;
    {
        std::string error;
        patinova_maps::MapOptions o;
        o.config_dir = cfg.string();
        patinova_maps::MapSession maps;
        ASSERT_TRUE(maps.prepare(o, scene, nullptr, &error)) << error;
        PreviewRenderer preview(2);
        const int sizes[PreviewRenderer::kPasses][2] = {{10, 5}, {20, 10}, {80, 40}, {80, 40}};
        for (RendererKind kind :
             {RendererKind::mentalray, RendererKind::vray, RendererKind::scanline}) {
            SCOPED_TRACE(renderer_name(kind));
            for (int pass = 0; pass < PreviewRenderer::kPasses; ++pass) {
                PreviewImage img;
                bool cancelled = true;
                ASSERT_TRUE(preview.render_pass(scene, *maps.map(), maps.bridge(), kind, pass,
                                                nullptr, &img, &cancelled, &error))
                    << error;
                EXPECT_FALSE(cancelled);
                EXPECT_EQ(img.pass, pass + 1);
                EXPECT_EQ(img.passes, PreviewRenderer::kPasses);
                EXPECT_EQ(img.width, sizes[pass][0]);
                EXPECT_EQ(img.height, sizes[pass][1]);
                EXPECT_EQ(img.pixels.size(), std::size_t(img.width) * img.height);
            }
            std::atomic<bool> cancel{true};
            PreviewImage img;
            bool cancelled = false;
            EXPECT_FALSE(preview.render_pass(scene, *maps.map(), maps.bridge(), kind, 2, &cancel,
                                             &img, &cancelled, &error));
            EXPECT_TRUE(cancelled);
            EXPECT_EQ(error, "cancelled");
        }
    }
    fs::remove_all(cfg);
}

}  // namespace
}  // namespace patinova_cli
