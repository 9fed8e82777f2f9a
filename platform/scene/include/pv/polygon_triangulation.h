// Triangulation of one polygon face, with bounded work.
//
// Convex faces (the usual case, and the only one for very large faces such as
// a finely tessellated disc) become a fan in linear time. Faces that are not
// convex are ear-clipped, which costs up to (corners x reflex corners) steps,
// so they are accepted only up to kMaxConcaveCorners corners; larger ones are
// refused with a text, never left to run for minutes.
//
// Thread safety: pure functions only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pv/vecmath.h"

namespace pv {

constexpr std::size_t kMaxConcaveCorners = 4096;

// Appends the triangles of the face whose corners are positions[corner[0]],
// ..., positions[corner[n-1]] to `triangles`, as positions into `corner`
// (0 to n-1), three per triangle, in the face's winding. Faces with fewer
// than three corners give nothing. A face with a zero or non-finite area
// becomes a fan (its triangles are degenerate and dropped later). False with
// a text when the face is not convex and has more than kMaxConcaveCorners
// corners.
bool triangulate_polygon(const std::vector<Point3f>& positions, const std::uint32_t* corner,
                         std::size_t n, std::vector<std::uint32_t>* triangles, std::string* why);

}  // namespace pv
