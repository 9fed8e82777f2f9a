// What a scene consists of before it is prepared for ray queries: objects
// (object-space mesh, transform, label), camera, image size, system unit and
// shader parameters given by the scene file.
//
// Thread safety: plain data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pv/camera.h"
#include "pv/transform.h"
#include "pv/triangle_mesh.h"
#include "pv/units.h"
#include "pv/up_axis.h"

namespace pv {

// Where an object came from and how its file was read.
struct ObjectSource {
    std::string file;        // the mesh as the scene file names it ("builtin:facade")
    std::size_t entry = 0;   // the object's entry in the scene file's "objects"
    double file_metres_per_unit = 0.0;  // what the file states; 0: nothing
    UpAxis file_up = UpAxis::unknown;   // unknown: nothing
    double entry_unit_metres = 0.0;     // the entry's "unit"; 0: none
    UpAxis entry_up = UpAxis::unknown;  // the entry's "up"; unknown: none
    bool box_uvs = false;               // the entry's "uv": "box"
    // The entry is one of "instances" (placed copies of one mesh) rather
    // than of "objects"; `entry` then indexes "instances".
    bool instances_entry = false;
    // The entry's "map" by name; empty: the scene's first map.
    std::string map;
};

// An object owns its mesh, or shares one with other objects (an instance:
// a mesh file named by several entries, or an "instances" entry), loaded
// once. geometry() is the object-space mesh either way.
struct SceneObject {
    std::string name;
    TriangleMesh mesh;  // object space; empty when `shared` is set
    Transform transform;      // object to world, with inverse
    std::uint32_t label = 0;  // object identifier; 0 when none
    ObjectSource source;
    // The mesh this object places as an instance, shared with the other
    // objects placing it (sanitized, immutable); null when it owns `mesh`.
    std::shared_ptr<const TriangleMesh> shared;

    const TriangleMesh& geometry() const { return shared ? *shared : mesh; }
};

struct SceneDescription {
    std::vector<SceneObject> objects;
    CameraDesc camera;
    int width = 640;
    int height = 480;
    Unit unit = Unit::centimetre;
    // The up axis of the scene file's coordinates. Objects and camera are
    // stored in the renderer's z-up world whatever the file says.
    UpAxis up = UpAxis::z;
    // Shader parameter name/value pairs in file order (values as text).
    std::vector<std::pair<std::string, std::string>> parameters;
    // The names of the scene file's weathering maps in file order (the maps
    // themselves are read by the command line); objects name theirs in
    // ObjectSource::map.
    std::vector<std::string> map_names;
    // The file named no camera: `camera` frames the objects
    // (pv/camera_framing.h) and is framed again when the image size changes.
    bool camera_framed = false;
    // What loading dropped, repaired or found missing, one text each, naming
    // the scene file and object.
    std::vector<std::string> warnings;
};

// Gives every instance a copy of the mesh it shares, for callers that
// change meshes per object (the bake's texture atlas). Memory then grows
// with the placed copies.
void own_shared_meshes(SceneDescription* scene);
// How many objects of the scene place each object's geometry (1 for an
// object that owns its mesh), in object order.
std::vector<std::size_t> instance_counts(const SceneDescription& scene);

}  // namespace pv
