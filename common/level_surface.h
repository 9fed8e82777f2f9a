// When a surface counts as level. The horizontal axis of a surface is
// normalize(up x normal); on a level surface up and normal are parallel and
// the axis is the zero vector. A building turned in its object space gives
// level surfaces whose up and normal differ by rounding only: their cross
// product is not exactly zero, and normalizing it would give an arbitrary
// direction that differs between the two renderers. Both evaluators take a
// cross product shorter than this (the sine of 0.006 degrees) for zero.
//
// Thread safety: constant.
#pragma once

namespace patinova {

constexpr float kLevelSurfaceSine = 1e-4f;

}  // namespace patinova
