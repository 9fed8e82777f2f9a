// Scene files: a JSON description (comments allowed) of objects, camera,
// image size, unit, up axis and shader parameters; meshes are read by
// import_mesh_file() (mesh_import.h: OBJ by our own reader, FBX, glTF,
// Collada, 3DS and every other format through assimp).
//
//   {
//     "unit": "cm",                              // mm, cm, m, in, ft; default cm
//     "up": "z",                                 // or "y": the file's own axes
//     "image": {"width": 640, "height": 480},
//     "camera": {"position": [0, -800, 170], "look_at": [0, 0, 150],
//                "up": [0, 0, 1], "fov": 50},      // horizontal degrees
//     // or "camera": "from_file" / "<camera name>" (stored in a mesh file)
//     "objects": [
//       {"name": "wall", "mesh": "wall.obj", "label": 3,
//        "transform": {"translate": [0, 0, 0], "rotate": [0, 0, 90], "scale": 1}},
//       {"mesh": "box.obj", "transform": {"matrix": [16 numbers, row by row]}},
//       {"mesh": "house.dae", "split": "nodes", "unit": "m", "up": "y",
//        "crease_angle": 30, "uv": "box", "uv_size": 100}
//     ],
//     "instances": [                               // copies of one mesh
//       {"mesh": "tree.obj", "name": "tree", "label": 10,   // labels 10, 11, ...
//        "transforms": [{"translate": [0, 0, 0]}, {"translate": [500, 0, 0]}],
//        "labels": [10, 12]}                      // optional, one per transform
//     ],
//     "parameters": {"Iradius": 40, "Unoccluded Color": [0.8, 0.8, 0.8, 1]}
//   }
//
// Positions, transforms and the camera are in the scene's axes; the loaded
// description is in the renderer's z-up world. A file's own unit and axes
// (glTF, Collada, FBX) are honoured unless its object says "unit" / "up";
// files that say nothing are in the scene's. "split": "nodes" makes each
// node (OBJ object or group) an object "<name>/<node>" with labels label,
// label + 1, ... . Mesh paths are relative to the scene file's folder. A
// mesh "builtin:facade" places the built-in facade scene's objects (their
// labels are kept). What loading dropped or repaired goes to
// SceneDescription::warnings.
//
// A mesh file named by several entries (with the same reading options) is
// read once; a mesh placed by more than one object is shared by them
// (SceneObject::shared) and rendered as instances. An "instances" entry
// places one mesh once per transform, as objects "<name>[0]", "<name>[1]",
// ... with labels from "labels" or label, label + 1, ... (label defaults to 1).
//
// Thread safety: functions may be called from any thread; the progress sink
// is one for the process (set it before loading).
#pragma once

#include <functional>
#include <string>

#include <vector>

#include <nlohmann/json.hpp>

#include "pv/scene_description.h"
#include "pv/scene_request.h"
#include "pv/triangle_mesh.h"

namespace pv {

// Reads a scene file. On failure the text names the file and, for syntax
// errors, the line and column, otherwise the JSON location of the fault.
bool load_scene_file(const std::string& path, SceneDescription* scene, std::string* error);
// The same from text already in memory; `name` is used in messages and
// `base_dir` resolves mesh paths.
bool parse_scene_text(const std::string& text, const std::string& name, const std::string& base_dir,
                      SceneDescription* scene, std::string* error);
// The same from JSON already read: read_scene_request() (pv/scene_request.h),
// then load_scene_request(). `other_keys` are top-level keys the caller reads
// itself.
bool parse_scene_json(const nlohmann::ordered_json& root, const std::string& name,
                      const std::string& base_dir, SceneDescription* scene, std::string* error,
                      const std::vector<std::string>& other_keys = {});
// The second step: loads the request's meshes and a camera stored in one,
// frames a scene that names no camera and checks the camera.
bool load_scene_request(const SceneRequest& request, const std::string& name,
                        const std::string& base_dir, SceneDescription* scene, std::string* error);
// A scene file's JSON, read as load_scene_file() reads it (a regular file
// within the text-file limit, through the depth-limited reader of
// pv/json_text.h), with the same messages.
bool read_scene_json_file(const std::string& path, nlohmann::ordered_json* root,
                          std::string* error);

// Long loads report their progress: while a scene file's meshes are read,
// `sink` (when set) is called now and then on the loading thread with the
// mesh file and the fraction of it read (0 to 1). Set it before loading, from
// the thread that loads; an empty function turns it off.
void set_mesh_load_progress(std::function<void(const std::string& mesh, double fraction)> sink);

// Reads every triangle of a mesh file into one object-space mesh, in the
// file's own coordinates with its node transforms applied.
bool load_mesh_file(const std::string& path, TriangleMesh* mesh, std::string* error);

}  // namespace pv
