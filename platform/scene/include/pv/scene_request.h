// A scene file's JSON read into what the scene asks for, without opening a
// file: unit, up axis, image size, camera, shader parameters, one entry per
// object with its mesh file, placement and import options, and the
// "instances" entries (one mesh file, a list of placements). Loading the
// meshes and a camera stored in one is the scene file's second step
// (pv/scene_file.h), so callers that only need the settings (or want a scene
// checked before its meshes are at hand) read the request alone.
//
// Messages name the file and the JSON location of the fault, as
// "<name>: objects[2].transform.scale: expected a number".
//
// Thread safety: pure functions only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "pv/mesh_import.h"
#include "pv/scene_description.h"
#include "pv/transform.h"

namespace pv {

// What every entry placing a mesh gives: the file, its name and label, how
// the file is read.
struct SceneEntryRequest {
    std::size_t entry = 0;  // its place in "objects" or "instances"
    std::string mesh;       // the mesh file as written ("builtin:facade" too)
    std::string name;       // "name"; empty: the mesh file's stem
    std::uint32_t label = 0;
    bool has_label = false;
    MeshImportOptions import;
    // "map": the name of the scene's map its surfaces use; empty: the first.
    // The scene file's maps are checked against it by whoever reads them.
    std::string map;
};

// One entry of "objects".
struct SceneObjectRequest : SceneEntryRequest {
    Transform transform;  // "transform", in the scene file's coordinates
    // "labels": labels of split parts by part name, in file order.
    std::vector<std::pair<std::string, std::uint32_t>> part_labels;
};

// The most objects the "instances" entries of one scene place together.
constexpr std::size_t kMaxInstances = 1000000;

// One entry of "instances": one mesh placed once per transform.
struct SceneInstancesRequest : SceneEntryRequest {
    std::vector<Transform> transforms;  // "transforms", in the scene file's coordinates
    // "labels", one per transform; empty: label, label + 1, ... (label
    // defaults to 1).
    std::vector<std::uint32_t> labels;
};

struct SceneRequest {
    // Unit, up axis, image size, parameters and an explicit camera (already
    // in the z-up world); no objects yet.
    SceneDescription settings;
    std::vector<SceneObjectRequest> objects;
    std::vector<SceneInstancesRequest> instances;
    // A camera stored in a mesh file: its name or "from_file"; empty: none.
    std::string file_camera;
    // The file has a "camera" key (given or requested from a mesh file).
    bool camera_given = false;
};

// The rotation from the scene file's axes (up: z or y) to the renderer's
// z-up world.
Matrix4f scene_to_world(UpAxis up);

// Reads the top-level object of a scene file. `other_keys` are top-level
// keys the caller reads itself (they are skipped here). False with the first
// fault in *error.
bool read_scene_request(const nlohmann::ordered_json& root, const std::string& name,
                        SceneRequest* request, std::string* error,
                        const std::vector<std::string>& other_keys = {});

}  // namespace pv
