// Texture coordinates to bake into: checking an object's own, and making an
// atlas where they cannot be used.
//
// An atlas is made of charts: a chart grows from its first triangle (in
// index order) across shared edges to the triangles whose normal lies
// within 40 degrees of that triangle's, and is laid flat on its plane. When
// the result has a chart folding over itself, charts are grown again within
// 20 degrees, then only across flat faces, where nothing can fold. The
// charts are packed in rows into the unit square of a size x size texture,
// each with `gutter` texels of space on every side, all at one scale
// (texels per scene unit), so the texel density is the same everywhere on
// the object.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pv/transform.h"
#include "pv/triangle_mesh.h"

namespace pv {

// Why uvs (two per position of mesh) cannot be baked into at a size x size
// texture: a coordinate outside the unit square, or two triangles covering
// the same texel centre. Empty when they can. Overlaps are looked for at
// min(size, 1024) texels a side.
std::string bake_uv_problem(const TriangleMesh& mesh, const std::vector<float>& uvs, int size);

struct AtlasReport {
    std::size_t charts = 0;
    double texels_per_unit = 0;  // the one scale of every chart (scene units)
    double fill = 0;             // the part of the texture the triangles cover
};

// An atlas for mesh (world: the object's transform, for the density in
// scene units): atlas receives two coordinates per vertex of the mesh as it
// comes back. Vertices shared by two charts are split (positions, normals
// and the mesh's own texture coordinates copied, so the mesh renders as
// before); the triangles keep their order.
// False with a text when the mesh has no triangles, the charts do not fit
// with their gutters, or every cone leaves a fold.
bool make_uv_atlas(TriangleMesh* mesh, const Transform& world, int size, int gutter,
                   std::vector<float>* atlas, AtlasReport* report, std::string* error);

}  // namespace pv
