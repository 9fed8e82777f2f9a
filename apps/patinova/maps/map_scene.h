// Scene files that carry weathering maps: the scene file format of the
// renderer with one more key, "maps": map records (class, name and every
// parameter block by internal name with its version, sub-maps nested) by
// name, or a list of them (named by their records' "name"). An object's
// "map" names the map of its surfaces; objects without one use the first.
//
//   { "unit": "cm", "objects": [{"mesh": "a.obj", "map": "heavy dirt"}, ...],
//     "maps": {"light": {"class": [...], "name": "...", "blocks": [...]},
//              "heavy dirt": {...}} }
//
// Thread safety: functions may be called from any thread; the JSON they hand
// out is the caller's.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "pv/scene_description.h"

namespace patinova_maps {

// Draws a progress bar on stderr (when it is a terminal) while a scene's
// meshes take more than half a second to read. Off until turned on.
void show_mesh_load_progress(bool on);

// Reads a scene file; *maps receives the map records as a list in file
// order (null when the file has none), scene->map_names their names. An
// object naming a map the scene does not have is an error naming the object
// and the scene's maps. Errors name the file (and for syntax errors line and
// column). A path that does not end in ".json" names a mesh file (glTF, OBJ,
// FBX, ...): the scene is that one mesh, seen by a camera that frames it.
bool load_scene_with_maps(const std::string& path, pv::SceneDescription* scene,
                          nlohmann::json* maps, std::string* error);

// The index in the scene's maps of the map an object's surfaces use: the
// one its entry names, else the first (0).
std::size_t object_map_index(const pv::SceneDescription& scene, const pv::SceneObject& object);

// Writes the scene that was rendered: the source file's contents (or, for the
// built-in facade when source_path is empty, the facade with the scene's
// camera), the image size and unit of scene, extra shader parameters
// appended to "parameters", and maps as "maps" (by the source's names when
// it names its maps, the source's further maps kept where maps has fewer).
// Relative mesh paths are rewritten so that they still find their files from
// the new folder; an object's identifier that differs from its entry's
// "label" (as after the editor's object-ID pass) is written into the entry.
// The file is written to a temporary beside it and renamed into place.
bool save_scene_with_maps(const std::string& path, const std::string& source_path,
                          const pv::SceneDescription& scene,
                          const std::vector<std::pair<std::string, std::string>>& extra_parameters,
                          const nlohmann::json& maps, std::string* error);

}  // namespace patinova_maps
