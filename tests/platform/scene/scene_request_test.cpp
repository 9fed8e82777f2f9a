// The scene file's first step: JSON to what the scene asks for, with no file
// opened.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "pv/json_text.h"
#include "pv/scene_request.h"

namespace pv {
namespace {

// Runs both stages on in-memory text. "s.json" is only the name that error messages start with, so
// no such file has to exist. The && stops at the first failure, so a parse error reaches the
// caller without the second stage running. Keys in other_keys are accepted at the top level
// although this reader does not interpret them.
bool read(const std::string& text, SceneRequest* request, std::string* error,
          const std::vector<std::string>& other_keys = {}) {
    nlohmann::ordered_json root;
    return parse_json_text(text, "s.json", &root, error) &&
           read_scene_request(root, "s.json", request, error, other_keys);
}

TEST(SceneRequest, SettingsAndEntriesAreReadWithoutOpeningAMesh) {
    SceneRequest r;
    std::string error;
    ASSERT_TRUE(read(R"({"unit": "m", "up": "y", "image": {"width": 32, "height": 16},
                         "camera": {"position": [0, 1, 2], "fov": 40},
                         "objects": [{"mesh": "no-such.obj", "label": 4, "split": "nodes"},
                                     {"mesh": "builtin:facade"}],
                         "parameters": {"Iradius": 40},
                         "maps": [{"name": "read by the caller"}]})",
                     &r, &error, {"maps"}))
        << error;
    EXPECT_EQ(Unit::metre, r.settings.unit);
    EXPECT_EQ(UpAxis::y, r.settings.up);
    EXPECT_EQ(32, r.settings.width);
    EXPECT_EQ(16, r.settings.height);
    // The camera is in the z-up world: the file's y is the height.
    EXPECT_FLOAT_EQ(1.0f, r.settings.camera.position.z);
    // The file's z of 2 lands on the world's y axis. Taking the absolute value leaves the sign,
    // which depends on the direction of the up-axis rotation, out of this check.
    EXPECT_FLOAT_EQ(2.0f, std::fabs(r.settings.camera.position.y));
    EXPECT_FLOAT_EQ(40.0f, r.settings.camera.fov_degrees);
    EXPECT_TRUE(r.camera_given);
    // A camera given as an object fills settings.camera. Only a camera given as a string, as in
    // the next test, fills file_camera, while camera_given is true for both forms.
    EXPECT_TRUE(r.file_camera.empty());
    // Entries stay in r.objects as requests; settings.objects remains empty because no mesh has
    // been loaded.
    EXPECT_TRUE(r.settings.objects.empty());
    ASSERT_EQ(2u, r.objects.size());
    EXPECT_EQ("no-such.obj", r.objects[0].mesh);
    EXPECT_EQ(4u, r.objects[0].label);
    EXPECT_TRUE(r.objects[0].import.split);
    // With the unit "m", one scene unit is one metre, hence 1.0.
    EXPECT_DOUBLE_EQ(1.0, r.objects[0].import.scene_metres_per_unit);
    // entry is the zero-based position in the file's array, so the second object has 1.
    EXPECT_EQ(1u, r.objects[1].entry);
    ASSERT_EQ(1u, r.settings.parameters.size());
    // Parameter values are kept as text: the JSON number 40 becomes "40".
    EXPECT_EQ("40", r.settings.parameters[0].second);
}

TEST(SceneRequest, OnlyTheKeysTheCallerNamesAreSkipped) {
    const std::string text = R"({"objects": [{"mesh": "a.obj"}], "maps": [], "camera": "Cam"})";
    SceneRequest r;
    std::string error;
    EXPECT_FALSE(read(text, &r, &error));
    EXPECT_EQ("s.json: maps: unknown key (expected unit, up, image, camera, objects, instances, "
              "parameters)",
              error);
    // Same text as above; naming "maps" is the only change that makes it pass.
    ASSERT_TRUE(read(text, &r, &error, {"maps"})) << error;
    EXPECT_EQ("Cam", r.file_camera);
    EXPECT_TRUE(r.camera_given);
}

// "instances" entries are checked whole in the first step: placements and
// their labels reach the request, the mesh is not opened, and a fault in a
// placement is named before any file is read.
TEST(SceneRequest, InstancesEntriesAreReadWithoutOpeningTheirMesh) {
    SceneRequest r;
    std::string error;
    ASSERT_TRUE(read(R"({"unit": "m", "instances": [
        {"mesh": "no-such.obj", "name": "tree", "label": 7, "uv": "box",
         "transforms": [{"translate": [1, 0, 0]}, {"scale": 2}]},
        {"mesh": "no-such.obj", "labels": [3], "transforms": [{}]}]})",
                     &r, &error))
        << error;
    ASSERT_EQ(2u, r.instances.size());
    const SceneInstancesRequest& tree = r.instances[0];
    EXPECT_EQ("tree", tree.name);
    EXPECT_EQ(7u, tree.label);
    EXPECT_TRUE(tree.import.box_uvs);
    EXPECT_DOUBLE_EQ(1.0, tree.import.scene_metres_per_unit);
    ASSERT_EQ(2u, tree.transforms.size());
    // The first placement translates by [1, 0, 0], so the origin moves to x = 1.
    EXPECT_FLOAT_EQ(1.0f, apply_point(tree.transforms[0].m, Point3f{0, 0, 0}).x);
    // The single "label" is held in label; labels is filled only from the "labels" array, as in
    // the second entry.
    EXPECT_TRUE(tree.labels.empty());
    EXPECT_EQ(1u, r.instances[1].entry);
    EXPECT_EQ(std::vector<std::uint32_t>{3}, r.instances[1].labels);
    EXPECT_TRUE(r.objects.empty());

    EXPECT_FALSE(read(R"({"instances": [{"mesh": "no-such.obj",
                                          "transforms": [{}, {"rotate": [0, 1]}]}]})",
                      &r, &error));
    // Indices in the message are zero-based: the empty first placement is accepted, and the
    // two-number "rotate" in the second is reported as transforms[1].
    EXPECT_EQ("s.json: instances[0].transforms[1].rotate: expected an array of 3 numbers", error);
}

}  // namespace
}  // namespace pv
