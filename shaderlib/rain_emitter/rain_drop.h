// rainDrop: one visible rain drop as the emitter stores it and the particle
// file carries it (nine floats, 36 bytes, no padding).
//
// Thread safety: plain value type.
#pragma once

#include <cstddef>

#include "mi/mi_shader.h"

struct rainDrop {
    miVector position;       // internal space; where the drop is seen
    miVector direction;      // unit flight direction at the hit
    miScalar mass;           // 0.5 .. 1.5
    miScalar dot_prod;       // rain direction . surface normal; 0 when visible at once
    miScalar hidden_length;  // distance run hidden along the surface; 0 when visible at once
};

static_assert(sizeof(rainDrop) == 36, "rainDrop is nine floats, as in the particle file");
static_assert(offsetof(rainDrop, position) == 0, "Position at byte 0");
static_assert(offsetof(rainDrop, direction) == 12, "Direction at byte 12");
static_assert(offsetof(rainDrop, mass) == 24, "Mass at byte 24");
static_assert(offsetof(rainDrop, dot_prod) == 28, "DotProd at byte 28");
static_assert(offsetof(rainDrop, hidden_length) == 32, "HiddenLength at byte 32");
