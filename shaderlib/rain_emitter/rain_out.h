// rain_out: the rain output shader. Runs after the frame is rendered, marks
// every stored drop in the colour frame buffer (red += HiddenLength when it is
// above 0, green = DotProd + 0.99, blue += 0.7) and empties the drop store.
//
// Thread safety: the renderer runs output shaders after rendering, when no
// emission is running; it must not run concurrently with rainEmitter.
#pragma once

#include "mi/mi_shader.h"
#include "mi_binding/mi_export.h"

// Returns true, or false when a block of the store has no records (the store
// is then left as it is) or the frame buffer cannot be opened.
MI_EXPORT miBoolean rain_out(miColor* result, miState* state, void* params);
