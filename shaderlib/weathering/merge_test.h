// Merge test: does a probe hit on another object continue the shaded surface?
// The hit is projected onto the shading plane; the surface is continuous when
// nothing blocks the way along the plane to the foot point and a short probe
// down from just past the foot point finds the surface within 5 mm.
//
// Thread safety: as the state. Changes the current primitive, ray falloff and
// child state only for its own probes and restores them.
#pragma once

#include "mi/mi_shader.h"

namespace patinova {
namespace weathering {

// p0: shading point before the surface offset; ng: geometric normal of the
// shading point; ph: hit point; unit: scene length of one millimetre.
bool merge_test(miState* state, const miVector& p0, const miVector& ng, const miVector& ph,
                float unit);

}  // namespace weathering
}  // namespace patinova
