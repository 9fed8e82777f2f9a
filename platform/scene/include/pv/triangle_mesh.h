// Indexed triangle mesh in object space, with optional vertex normals and
// texture coordinates.
//
// Thread safety: plain data; sanitize_mesh() changes the mesh it is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pv/vecmath.h"

namespace pv {

struct TriangleMesh {
    std::vector<Point3f> positions;
    std::vector<Normal3f> normals;       // empty, or one per position
    std::vector<float> uvs;              // empty, or two per position
    // A second texture coordinate set (glTF's TEXCOORD_1, often lightmap
    // coordinates): empty, or two per position. Nothing renders with it;
    // a bake may bake into it.
    std::vector<float> uvs1;
    std::vector<std::uint32_t> indices;  // three per triangle

    std::size_t triangle_count() const { return indices.size() / 3; }
};

// What sanitize_mesh() changed.
struct SanitizeReport {
    std::size_t dropped_triangles = 0;  // zero area, non-finite or out-of-range vertices
    std::size_t repaired_normals = 0;   // zero-length or non-finite vertex normals
    std::size_t repaired_uvs = 0;       // non-finite texture coordinates set to 0
};

// Makes a mesh safe to render: drops triangles that have zero area, refer to
// a non-finite vertex or to a vertex that does not exist; replaces vertex
// normals that are not finite or have zero length by the area-weighted normal
// of the triangles around the vertex (or (0, 0, 1) for a vertex no triangle
// uses) and normalizes all others; drops normals or uvs whose count does not
// match the positions. Never fails.
SanitizeReport sanitize_mesh(TriangleMesh* mesh);

// An axis-aligned box [lo, hi] with flat per-face normals (24 vertices).
TriangleMesh make_box(Point3f lo, Point3f hi);
// Appends b to a. Normals stay when both have them; texture coordinates
// (each set) stay when either has them (zeros for the vertices of the other).
void append_mesh(TriangleMesh* a, const TriangleMesh& b);

}  // namespace pv
