// Vector helpers for the rain shaders: the weathering shader's vector
// operations in 32-bit floats, and the rain shaders' own normalisation.
//
// Thread safety: pure functions.
#pragma once

#include "mi/mi_shader.h"
#include "weathering/vector_ops.h"

// Unit vector along a, scaled by the reciprocal of its length (the rain
// shaders round so, unlike weathering::normalize, which divides); a zero
// vector is returned unchanged.
inline miVector rain_normalize(const miVector& a) {
    const miScalar len = patinova::weathering::length(a);
    if (len == 0.0f) return a;
    return patinova::weathering::operator*(a, 1.0f / len);
}
