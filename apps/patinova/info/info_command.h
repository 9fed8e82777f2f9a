// `patinova info SCENE [--json]`: what a scene holds, as the renderer reads
// it. Per object: its mesh file (and entry in "objects"), triangles, bounds
// in scene units and the scene's axes, the unit and up axis its file states
// (or "none stated") and how it is read, texture coordinate sets, label and
// the map it uses; for the scene: unit, up axis, image size, maps and the
// camera (or that it frames the objects because the file names none).
// SCENE is a scene file or a mesh file (a scene of that one object).
// Loading's warnings (dropped faces, implausible sizes) go to standard error
// as for a render.
//
// With --json the same as one JSON document on standard output:
//   {"scene", "unit", "up", "image": {"width", "height"},
//    "camera": {"framed", "position", "look_at", "up", "fov"},
//    "maps": [name, ...], "warnings": [...],
//    "objects": [{"name", "file", "entry", "triangles",
//                 "bounds": {"min": [x, y, z], "max": [x, y, z]}, "size",
//                 "file_unit", "file_up" (null: none stated),
//                 "unit", "up" (how the file is read), "uv_sets", "box_uvs",
//                 "label", "map" (null: the render's own look)}]}
//
// Thread safety: main thread only.
#pragma once

#include <string>

#include "command.h"

namespace CLI {
class App;
}

namespace patinova_cli {

struct InfoOptions {
    std::string scene;
    bool json = false;
};

// 0; 1 when the scene cannot be read (the message on stderr).
int run_info(const InfoOptions& options);

// `info` as a command: its own options record; *run reports with it.
CLI::App* register_info(CLI::App& app, CommandRun* run);

}  // namespace patinova_cli
