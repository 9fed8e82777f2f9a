// Wavefront OBJ reader: positions, texture coordinates, normals and polygon
// faces of `o` objects and `g` groups. Materials (`mtllib`, `usemtl`),
// smoothing groups, points and lines are skipped, so no other file is opened.
//
// The file is read in blocks and each part is built as its faces arrive, so
// the time is linear in the file size and in the number of objects, and the
// memory beyond the meshes themselves is the file's vertex list and one index
// per vertex.
//
// Thread safety: read_obj_file() may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pv/triangle_mesh.h"

namespace pv {

// A part of a file before normals and texture coordinates are completed.
struct RawMeshPart {
    std::string name;
    TriangleMesh
        mesh;  // uvs: empty when no corner has any; normals: empty unless every corner has one
    // Per triangle: all three corners carried uvs. May be shorter than the
    // triangle list (empty when no corner has any): the rest have none.
    std::vector<std::uint8_t> tri_has_uv;
};

struct ObjReadStats {
    std::size_t bad_faces = 0;       // faces dropped for an index that names no vertex
    std::size_t first_bad_line = 0;  // line of the first of them
};

// Reads `path`; with `split` each object or group becomes its own part (in
// the order they first appear; a name seen again continues its part),
// otherwise the whole file is one part. False with a text naming the file and
// line for a malformed statement or a face the triangulation refuses.
bool read_obj_file(const std::string& path, bool split, const std::function<void(double)>& progress,
                   std::vector<RawMeshPart>* parts, ObjReadStats* stats, std::string* error);

}  // namespace pv
