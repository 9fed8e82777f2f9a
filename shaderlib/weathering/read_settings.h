// Reading the parameter record at the start of a shading call: every
// parameter evaluated at the current sample (attached shaders through the
// renderer), "Flags" unmasked, the wind decoded, extras switched off on curved
// triangles when asked, and the hit-filter flag derived.
//
// A record with no shader attached is read once per thread: each thread keeps
// the settings of the last such record (before the state's part) with its
// bytes and the unit scale, and copies them while both stay the same.
//
// Thread safety: as the state; each render thread passes its own and has its
// own copy of the last record's settings.
#pragma once

#include "mi/mi_shader.h"
#include "weathering/patinova2_params.h"
#include "weathering/working_records.h"

namespace patinova {
namespace weathering {

// Fills settings at the record's own unit scale ("mmToInternal").
void read_settings(miState* state, const Patinova2Params* params, ShadeSettings* settings);

// True when the current triangle's vertex normals differ (sum of absolute
// component differences above 0.01); a triangle without them is flat.
bool triangle_is_curved(miState* state);

// The extras that are switched off on curved triangles with SkipCurved.
void switch_off_extras(ShadeSettings* settings);

}  // namespace weathering
}  // namespace patinova
