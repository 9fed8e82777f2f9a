// Mesh files as the scene loader sees them: the parts of a file (its nodes,
// or OBJ objects and groups) as object-space triangle meshes, the cameras it
// stores, and what the file says about its unit and up axis.
//
// OBJ files are read by our own reader (obj_reader.h), which is linear in the
// file size and in the number of objects; every other format goes through
// assimp. Both paths triangulate with the same bounded triangulation, fill in
// vertex normals where the file has none and keep texture coordinates wherever
// the file has them.
//
// Files that assimp's readers are known to mishandle are checked first
// (ply_header.h, off_check.h, gltf_check.h), and assimp itself runs in a
// child process (child_process.h): a file it crashes on, hangs on or needs
// more memory than the limit for gives "cannot read mesh 'x.fbx': the
// importer crashed (signal 11)" and the like.
//
// Thread safety: import_mesh_file() may be called from any thread; the
// progress callback is called on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pv/camera.h"
#include "pv/triangle_mesh.h"
#include "pv/up_axis.h"

namespace pv {

struct MeshImportOptions {
    bool split = false;            // one part per node; otherwise one merged part
    float crease_degrees = 30.0f;  // generated normals are smooth across smaller angles
    bool box_uvs = false;          // box projection for surfaces without texture coordinates
    float box_uv_size = 100.0f;    // scene units per texture repeat of the box projection
    // The scene's unit and up axis, taken for files that say nothing, and
    // what the scene says about this file instead of what the file says
    // (0 and UpAxis::unknown: the file's own).
    double scene_metres_per_unit = 0.01;
    UpAxis scene_up = UpAxis::z;
    double unit_metres = 0.0;
    UpAxis up = UpAxis::unknown;
    // Formats read by assimp are imported in a child process, so that a fault
    // of the importer (a crash, a hang, a runaway allocation) fails this file
    // with a message instead of ending the program: at most importer_seconds
    // of wall-clock time and importer_bytes more address space than this
    // process has (0: the memory available when the import starts).
    // importer_in_child false imports in this process (for comparisons).
    bool importer_in_child = true;
    double importer_seconds = 300.0;
    std::uint64_t importer_bytes = 0;
    // Called now and then with the fraction of the file read (0 to 1).
    std::function<void(double)> progress;
};

struct MeshPart {
    std::string name;  // node, object or group name; may be empty
    TriangleMesh mesh;
};

// A camera stored in the file, in the file's coordinates (node transforms
// applied). fov_degrees is the horizontal field of view.
struct FileCamera {
    std::string name;
    CameraDesc desc;
};

struct MeshImport {
    std::vector<MeshPart> parts;  // one part unless split
    std::vector<FileCamera> cameras;
    std::string format;  // "obj", "gltf", "collada", "fbx", or the extension
    // What the file says about itself: metres per unit (0: nothing) and its up
    // axis (unknown: nothing).
    double file_metres_per_unit = 0.0;
    UpAxis file_up = UpAxis::unknown;
    // File coordinates to the scene's unit in a z-up frame (x right, y away
    // from the viewer): scale times the rotation `axes` (rows), from the
    // options' overrides, else the file's metadata, else the scene's.
    double scale = 1.0;
    float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Texts for the user: what was dropped, repaired or is missing.
    std::vector<std::string> warnings;
    std::size_t triangles_without_uvs = 0;  // as read, before any box projection
    std::size_t triangles_with_uvs = 0;
};

// Reads a mesh file. False with a text naming the file when it cannot be read,
// has no triangles, or has a face the triangulation refuses.
bool import_mesh_file(const std::string& path, const MeshImportOptions& options, MeshImport* out,
                      std::string* error);

}  // namespace pv
