// Scenes that carry weathering maps: saved and loaded again they render the
// same, and loading never applies creation defaults.
#include "map_commands.h"
#include "map_scene.h"
#include "maps_fixture.h"

namespace maps_test {
namespace {

using patinova_maps::MapOptions;

TEST_F(MapsTest, SceneWithAMapRendersTheSameAfterSaveAndLoad) {
    std::string err;
    const std::string saved = (dir_ / "scene.json").string();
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
    // The material handle is 0 on failure, so the checks compare it with 0 and print err.
    const miTag first =
        patinova_maps::build_map_material(o, "", facade, nullptr, {{"Samples", "2"}}, *r1, &err);
    ASSERT_NE(first, 0u) << err;
    ASSERT_TRUE(r1->set_value(first, "Samples", "2", &err)) << err;  // the --set after the map
    const pv::Film before = Render(*r1, first, facade);

    // New maps now start elsewhere: a loaded map must not take these.
    Texmap* other = NewMap();
    ASSERT_TRUE(bridge_.set_parameter(other, "Radius=5cm", &err)) << err;
    patinova_maps::Confirmation a;
    // The defaults are stored only after the first render and the scene file are done, so 5cm
    // could reach the second image through loading alone.
    ASSERT_TRUE(bridge_.press(other, patinova_maps::PluginBridge::Button::save_defaults, &a, &err));

    pv::SceneDescription scene;
    nlohmann::json maps;
    ASSERT_TRUE(patinova_maps::load_scene_with_maps(saved, &scene, &maps, &err)) << err;
    ASSERT_TRUE(maps.is_array() && maps.size() == 1u) << maps.dump();
    // The one parameter is the Samples value of 2 handed over when building; Samples=4 belongs to
    // the map itself.
    EXPECT_EQ(scene.parameters.size(), 1u);
    EXPECT_EQ(scene.width, 24);
    EXPECT_TRUE(patinova_maps::uses_map(MapOptions(), maps));
    // No preset, parameters or submaps are given this time, so the look has to come from the scene
    // file.
    MapOptions plain;
    plain.config_dir = config();
    auto r2 = NewRenderer();
    const miTag second =
        patinova_maps::build_map_material(plain, saved, scene, maps, {}, *r2, &err);
    ASSERT_NE(second, 0u) << err;
    // Applied after the map is built, in the same order as for the first image.
    for (const auto& [name, value] : scene.parameters)
        ASSERT_TRUE(r2->set_value(second, name, value, &err)) << err;
    EXPECT_TRUE(SameImage(before, Render(*r2, second, scene)));
}

// Bad input is caught at two stages: loading refuses maps of the wrong shape and broken JSON,
// while a bad entry inside the array fails only in build_map_material.
TEST_F(MapsTest, SceneFilesReportBadMaps) {
    std::string err;
    pv::SceneDescription scene;
    nlohmann::json maps;
    const fs::path bad = dir_ / "bad.json";
    // The temporary stream closes at the end of the statement, so the text is written before the
    // loader opens the file.
    std::ofstream(bad) << R"({"objects": [{"mesh": "builtin:facade"}], "maps": {"x": 1}})";
    EXPECT_FALSE(patinova_maps::load_scene_with_maps(bad.string(), &scene, &maps, &err));
    EXPECT_NE(err.find("maps"), std::string::npos) << err;
    std::ofstream(bad) << R"({"objects": [{"mesh": "builtin:facade"}], "maps": [{"class": 3}]})";
    ASSERT_TRUE(patinova_maps::load_scene_with_maps(bad.string(), &scene, &maps, &err)) << err;
    MapOptions o;
    o.config_dir = config();
    auto r = NewRenderer();
    EXPECT_EQ(patinova_maps::build_map_material(o, bad.string(), scene, maps, {}, *r, &err), 0u);
    EXPECT_NE(err.find("scene map"), std::string::npos) << err;
    // The stray comma is on the second line, and the message must point there.
    std::ofstream(bad) << "{\n  \"objects\": [,]\n}\n";
    EXPECT_FALSE(patinova_maps::load_scene_with_maps(bad.string(), &scene, &maps, &err));
    EXPECT_NE(err.find("bad.json:2"), std::string::npos) << err;
}

}  // namespace
}  // namespace maps_test
