// The horizontal axis of a surface with normal n: normalize(up x n), the
// zero vector on a level surface (common/level_surface.h).
//
// Thread safety: pure function.
#pragma once

#include "common/level_surface.h"
#include "common/weathering/vector_math.h"

namespace patinova {
namespace model {

template <Normalization N, class V>
V horizontal_axis(const V& up, const V& n) {
    const V c = cross(up, n);
    if (length(c) < kLevelSurfaceSine) return V{0.0f, 0.0f, 0.0f};
    return normalized<N>(c);
}

}  // namespace model
}  // namespace patinova
