// Merge test: does a probe hit on another object continue the shaded surface?
// The model's (common/weathering/merge_test.h) with the renderer's probes.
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
