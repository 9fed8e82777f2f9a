// Wavefront OBJ reader: positions, texture coordinates, normals and polygon
// faces of `o` objects and `g` groups. Materials (`mtllib`, `usemtl`),
// smoothing groups, points and lines are skipped, so no other file is opened.
//
// The file is read in blocks and each part is built as its faces arrive, so
// the time is linear in the file size and in the number of objects. Memory
// beyond the meshes themselves, while reading: the file's lists (16 bytes
// per position, OBJ indices being global), about 120 bytes per part plus its
// name, and the stretch being read, gathered in chunks and copied into
// exactly sized arrays when it ends. At the end the file's lists are freed
// before the last stretch is copied and the parts are handed over, so no
// list is ever held twice and nothing grows by doubling.
//
// Thread safety: read_obj_file() may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pv/mesh_import.h"

namespace pv {

// The parts of a file before normals and texture coordinates are completed.
struct RawMeshParts {
    // A mesh's uvs are empty when none of its triangles has them on all
    // three corners (otherwise zeros for the vertices without); its normals
    // are empty unless every vertex has one.
    std::vector<MeshPart> parts;
    // For the parts where some triangles have uvs and others do not: per
    // triangle, 1 when all three corners carried uvs. Empty (or beyond the
    // end of this list) for a part whose triangles all have uvs (its mesh has
    // uvs) or none (its mesh has none).
    std::vector<std::vector<std::uint8_t>> tri_has_uv;
};

struct ObjReadStats {
    std::size_t bad_faces = 0;       // faces dropped for an index that names no vertex
    std::size_t first_bad_line = 0;  // line of the first of them
};

// Reads `path`; with `split` each object or group becomes its own part (in
// the order they first appear; a name seen again continues its part; parts
// without triangles are left out), otherwise the whole file is one part.
// False with a text naming the file and line for a malformed statement or a
// face the triangulation refuses.
bool read_obj_file(const std::string& path, bool split, const std::function<void(double)>& progress,
                   RawMeshParts* out, ObjReadStats* stats, std::string* error);

}  // namespace pv
