// Sill edges as the shader probes them: the sill test of a hit of the
// sill-edge pass and the edge profile around it, the model's
// (common/weathering/sill_edge.h) with the renderer's probes.
//
// Thread safety: as the state.
#pragma once

#include "common/weathering/sill_edge.h"
#include "mi/mi_shader.h"
#include "weathering/working_records.h"

namespace patinova {
namespace weathering {

struct SillTestInput {
    miVector ph;  // hit point as the renderer reports it
    miVector nh;  // hit geometric normal
    miVector ng;  // geometric normal of the shading point
    double d;     // hit distance from the probe's origin
    float dmax;   // the pass's maximum distance
    miVector up;
    float unit;
};

// True with *new_dist = (1 - s) x dmax when the hit lies on a sill edge of
// strength s > 0; false (the caller rejects the hit at distance dmax) else.
bool sill_test(miState* state, const SillTestInput& in, const StreakRecord& k, double* new_dist);

using model::EdgeProfile;
using model::sill_band;
using model::SillBand;

// Locates the hit across the edge with short probes of length c around it.
// The caller has cleared the current primitive and keeps the falloff.
EdgeProfile edge_profile(miState* state, const miVector& pe, const miVector& nh, const miVector& ng,
                         float c, float unit);

}  // namespace weathering
}  // namespace patinova
