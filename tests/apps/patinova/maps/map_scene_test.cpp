// Scenes that carry weathering maps: saved and loaded again they render the
// same, and loading never applies creation defaults.
#include "map_commands.h"
#include "map_scene.h"
#include "maps_fixture.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace maps_test {
namespace {

using patinova_maps::MapOptions;

// Takes maps through a full round trip of scene files and checks what each step refuses. A build
// with save_scene set writes the file, load_scene_with_maps splits it into a scene description and
// a JSON array of maps, and build_map_material turns that array into a shader, or into 0 when it
// fails. Direct saves get the path of the source scene beside the live scene, so that the file's
// entries can be reconciled with the objects as they are now. The tests work in the fixture's
// scratch directory and read failures from the err text.
TEST_F(MapsTest, SceneWithAMapRendersTheSameAfterSaveAndLoad) {
    std::string err;
    const std::string saved = (dir / "scene.json").string();
    MapOptions o;
    o.config_dir = config();
    o.preset = "Stair + Streaks";
    o.params = {"Radius=35cm", "Samples=4"};
    o.submaps = {"StreakMap=Noise(Size=20cm)"};
    o.save_scene = saved;
    pv::SceneDescription facade = pv::make_facade_scene();
    facade.width = 24;
    facade.height = 18;
    auto r1 = NewRenderer();
    // Samples=2 is passed along for the saved file and comes back below as the loaded scene's
    // single parameter. It differs from the map's own Samples=4, so the two cannot be confused.
    const miTag first =
        patinova_maps::build_map_material(o, "", facade, nullptr, {{"Samples", "2"}}, *r1, &err);
    ASSERT_NE(first, 0u) << err;
    ASSERT_TRUE(r1->set_value(first, "Samples", "2", &err)) << err;  // the --set after the map
    const pv::Film before = Render(*r1, first, facade);

    // New maps now start elsewhere: a loaded map must not take these.
    Texmap* other = NewMap();
    ASSERT_TRUE(bridge_.set_parameter(other, "Radius=5cm", &err)) << err;
    patinova_maps::Confirmation a;
    // The defaults go to the configuration directory that both builds use, so a map created from
    // here on starts with a radius of 5 cm. A load that let them replace the saved 35 cm would
    // change the second image.
    ASSERT_TRUE(bridge_.press(other, patinova_maps::PluginBridge::Button::save_defaults, &a, &err));

    pv::SceneDescription scene;
    nlohmann::json maps;
    ASSERT_TRUE(patinova_maps::load_scene_with_maps(saved, &scene, &maps, &err)) << err;
    ASSERT_TRUE(maps.is_array() && maps.size() == 1u) << maps.dump();
    EXPECT_EQ(scene.parameters.size(), 1u);
    EXPECT_EQ(scene.width, 24);
    // Default options ask for no map, so the answer can only come from the loaded array.
    EXPECT_TRUE(patinova_maps::uses_map(MapOptions(), maps));
    MapOptions plain;
    // No preset, parameters or sub-maps are given here: what the second material shows must come
    // from the file, although the changed defaults are within reach.
    plain.config_dir = config();
    auto r2 = NewRenderer();
    const miTag second =
        patinova_maps::build_map_material(plain, saved, scene, maps, {}, *r2, &err);
    ASSERT_NE(second, 0u) << err;
    // Same order as in the first render: the scene's parameters go on top of the translated map,
    // so Samples ends at 2 in both.
    for (const auto& [name, value] : scene.parameters)
        ASSERT_TRUE(r2->set_value(second, name, value, &err)) << err;
    EXPECT_TRUE(SameImage(before, Render(*r2, second, scene)));
}

TEST_F(MapsTest, SceneFilesReportBadMaps) {
    std::string err;
    pv::SceneDescription scene;
    nlohmann::json maps;
    const fs::path bad = dir / "bad.json";
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the load reads it.
    std::ofstream(bad) << R"({"objects": [{"mesh": "builtin:facade"}], "maps": {"x": 1}})";
    EXPECT_FALSE(patinova_maps::load_scene_with_maps(bad.string(), &scene, &maps, &err));
    EXPECT_NE(err.find("maps"), std::string::npos) << err;
    std::ofstream(bad) << R"({"objects": [{"mesh": "builtin:facade"}], "maps": [{"class": 3}]})";
    // The maps value is an array now, which is all the load asks for here; the numeric class is
    // refused only when the material is built.
    ASSERT_TRUE(patinova_maps::load_scene_with_maps(bad.string(), &scene, &maps, &err)) << err;
    MapOptions o;
    o.config_dir = config();
    auto r = NewRenderer();
    EXPECT_EQ(patinova_maps::build_map_material(o, bad.string(), scene, maps, {}, *r, &err), 0u);
    EXPECT_NE(err.find("scene map"), std::string::npos) << err;
    // The stray comma stands on the second line of the text, hence "bad.json:2" in the message.
    std::ofstream(bad) << "{\n  \"objects\": [,]\n}\n";
    EXPECT_FALSE(patinova_maps::load_scene_with_maps(bad.string(), &scene, &maps, &err));
    EXPECT_NE(err.find("bad.json:2"), std::string::npos) << err;
}

TEST_F(MapsTest, SavedScenesKeepTheObjectIdentifiersTheSceneHasNow) {
    // The facade entry places 22 objects with their own identifiers; the two
    // mesh entries are one object each, the first without an identifier.
    const std::string bench = (dir / "slab.obj").string();
    std::ofstream(bench) << "v 0 0 0\nv 100 0 0\nv 100 50 0\nv 0 50 0\nf 1 2 3\nf 1 3 4\n";
    const fs::path src = dir / "src.json";
    std::ofstream(src) << R"({"objects": [{"mesh": "builtin:facade"}, {"mesh": ")" << bench
                       << R"("}, {"mesh": ")" << bench << R"(", "label": 5}]})";
    std::string err;
    pv::SceneDescription scene;
    nlohmann::json maps;
    ASSERT_TRUE(patinova_maps::load_scene_with_maps(src.string(), &scene, &maps, &err)) << err;
    // 22 facade objects plus one per mesh entry make 24, so the two benches are objects 22 and 23.
    ASSERT_EQ(scene.objects.size(), 24u);
    const nlohmann::json map = nlohmann::json::array({patinova_maps::PluginBridge::save_map(NewMap())});
    struct Case {
        std::uint32_t first, second;   // the benches' identifiers in the scene now
        nlohmann::json want1, want2;   // their entries' "label" in the saved file
    };
    // Identifier 0 stands for none: its entry must have no label. The other rows give the first
    // bench a new identifier, 23, and then change the second from the file's 5 to 24.
    const Case cases[] = {{0, 5, nullptr, 5}, {23, 5, 23, 5}, {23, 24, 23, 24}};
    for (const Case& c : cases) {
        // Both labels are set on each pass and the output goes to a separate file, so no case
        // depends on the one before.
        scene.objects[22].label = c.first;
        scene.objects[23].label = c.second;
        const fs::path out = dir / "out.json";
        ASSERT_TRUE(patinova_maps::save_scene_with_maps(out.string(), src.string(), scene, {}, map,
                                                        &err))
            << err;
        std::ifstream in(out);
        const nlohmann::json saved = nlohmann::json::parse(in);
        // One entry stands for 22 objects with different identifiers, which a single label could
        // not express.
        EXPECT_FALSE(saved["objects"][0].contains("label"));
        // The null default makes a missing label compare equal to the nullptr in the table.
        EXPECT_EQ(saved["objects"][1].value("label", nlohmann::json(nullptr)), c.want1);
        EXPECT_EQ(saved["objects"][2].value("label", nlohmann::json(nullptr)), c.want2);
        pv::SceneDescription again;
        ASSERT_TRUE(patinova_maps::load_scene_with_maps(out.string(), &again, &maps, &err)) << err;
        EXPECT_EQ(again.objects[22].label, c.first);
        EXPECT_EQ(again.objects[23].label, c.second);
        EXPECT_EQ(again.objects[0].label, scene.objects[0].label);
    }
}

// A save that cannot be made says which step failed and the system's reason,
// and leaves what was there as it was; through a link it replaces the file
// the link points to.
TEST_F(MapsTest, FailedSavesNameTheStepAndTheReason) {
    const pv::SceneDescription scene = pv::make_facade_scene();
    const nlohmann::json map = nlohmann::json::array({patinova_maps::PluginBridge::save_map(NewMap())});
    fs::create_directories(dir / "folder");
    const struct {
        fs::path target;
        std::vector<std::string> expect;
    } cases[] = {
        {dir / "folder", {"'" + (dir / "folder").string() + "'", "it is a directory"}},
        {dir / "gone" / "s.json", {"does not exist"}},
        // procfs takes no new files: the temporary cannot be created.
        {"/proc/pv_scene_test.json", {"cannot create", std::strerror(ENOENT)}},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_FALSE(patinova_maps::save_scene_with_maps(c.target.string(), "", scene, {}, map, &err))
            << c.target;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(err.rfind("cannot write scene file '" + c.target.string() + "'", 0), 0u) << err;
        for (const std::string& e : c.expect) EXPECT_NE(err.find(e), std::string::npos) << err;
        // "Success" is the system's text for error number 0; it would appear if the number were
        // lost before the message was put together.
        EXPECT_EQ(err.find("Success"), std::string::npos) << err;
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    // The refused save must not leave a temporary file behind in the directory either.
    EXPECT_TRUE(fs::is_empty(dir / "folder"));

    const fs::path file = dir / "folder" / "real.json", link = dir / "link.json";
    std::ofstream(file) << "old";
    fs::create_symlink(file, link);
    std::string err;
    ASSERT_TRUE(patinova_maps::save_scene_with_maps(link.string(), "", scene, {}, map, &err)) << err;
    // Renaming a new file over the link itself would turn it into a regular file and leave the
    // target old.
    EXPECT_TRUE(fs::is_symlink(link));
    pv::SceneDescription again;
    nlohmann::json maps;
    // Read by its real path: "old" is not a valid scene, so a successful load shows that the new
    // content reached the target.
    EXPECT_TRUE(patinova_maps::load_scene_with_maps(file.string(), &again, &maps, &err)) << err;
    EXPECT_EQ(maps.size(), 1u);
}

}  // namespace
}  // namespace maps_test
