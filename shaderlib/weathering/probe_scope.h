// Saving and restoring what the side probes (merge test, sill test, dry-area
// probe) change: the state's current primitive (cleared so that the probes can
// hit the shaded triangle), the ray falloff, and the child state's hit fields.
//
// Thread safety: as the state.
#pragma once

#include "mi/mi_shader.h"

namespace patinova {
namespace weathering {

struct SavedProbeState {
    const void* pri;
    double falloff_start, falloff_stop;
    miState* child;
    double dist;
    miVector point, normal, normal_geom;
    miTag instance;
    const void* child_pri;
};

// Keeps the fields, clears the current primitive and sets the ray falloff
// (start = stop = falloff).
SavedProbeState begin_side_probes(miState* state, double falloff);

// Sets the ray falloff for the next side probe.
void set_side_falloff(miState* state, double falloff);

void end_side_probes(miState* state, const SavedProbeState& saved);

// One probe along dir from org; the hit distance when something is hit.
bool probe_distance(miState* state, const miVector& dir, const miVector& org, double* dist);

}  // namespace weathering
}  // namespace patinova
