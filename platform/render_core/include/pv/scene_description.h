// What a scene consists of before it is prepared for ray queries: objects
// (object-space mesh, transform, label), camera, image size, system unit and
// shader parameters given by the scene file.
//
// Thread safety: plain data.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pv/camera.h"
#include "pv/transform.h"
#include "pv/triangle_mesh.h"
#include "pv/units.h"
#include "pv/up_axis.h"

namespace pv {

struct SceneObject {
    std::string name;
    TriangleMesh mesh;        // object space
    Transform transform;      // object to world, with inverse
    std::uint32_t label = 0;  // object identifier; 0 when none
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
    // The file named no camera: `camera` frames the objects
    // (pv/camera_framing.h) and is framed again when the image size changes.
    bool camera_framed = false;
    // What loading dropped, repaired or found missing, one text each, naming
    // the scene file and object.
    std::vector<std::string> warnings;
};

}  // namespace pv
