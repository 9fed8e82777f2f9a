// Vertex normals for meshes whose file has none, and a box projection for
// surfaces without texture coordinates.
//
// Thread safety: pure functions on the mesh they are given.
#pragma once

#include <cstdint>
#include <vector>

#include "pv/triangle_mesh.h"

namespace pv {

// Gives a mesh without normals smooth vertex normals: corners at the same
// position (exactly equal coordinates) share an area-weighted normal when
// their faces meet at less than `crease_degrees`, so a cylinder is smooth and
// a box keeps its edges. Vertices are split where a crease runs through them;
// texture coordinates stay with their corners. Faces with a zero or
// non-finite area do not contribute. Linear in the number of corners (the
// faces around one position are grouped against at most a few group normals).
void generate_vertex_normals(TriangleMesh* mesh, float crease_degrees);

// Gives the triangles t with needs_uv[t] != 0 texture coordinates by box
// projection: each triangle is projected along the axis its face normal is
// closest to, (y, z), (x, z) or (x, y) in object units divided by `size`.
// Other triangles keep theirs. The mesh gets a uv array when it has none
// (zeros for the other triangles); vertices are split where a projected
// triangle shares them with another projection or with a textured triangle.
void apply_box_uvs(TriangleMesh* mesh, const std::vector<std::uint8_t>& needs_uv, float size);

}  // namespace pv
