// A probe pass: "Samples" probe rays in a cone around the biased normal, each
// marched through rejected hits and weighted by distance, surface
// orientation, streaks, wind, dry areas and object variation; the value is
// the mean contribution over the directions that count (doubled with the
// flat cone).
//
// Thread safety: as the state. The state's normal is changed during the pass
// and restored on every exit; the ray falloff set for the probes is left for
// the caller to restore (KeptFalloff holds the one to restore).
#pragma once

#include "mi/mi_shader.h"
#include "weathering/working_records.h"

namespace patinova {
namespace weathering {

// The ray falloff a shading call found, kept by the first pass that sets the
// falloff of its probes; the call restores it when kept.
struct KeptFalloff {
    bool kept = false;
    double start = 0.0;
    double stop = 0.0;
};

// Runs from the state's point (already moved by the surface offset). inside:
// the inner pass. Writes rec->streak.horizontal_axis where the pass reads it
// (follow-up slope, dry areas); may clear the streak flags (horizontal surface
// with follow-up slope) and replace rec->bias.bias. Before its first probe it
// sets the ray falloff, keeping the one it replaced in *falloff unless kept.
float probe_pass(miState* state, bool inside, PassRecords* rec, KeptFalloff* falloff);

}  // namespace weathering
}  // namespace patinova
