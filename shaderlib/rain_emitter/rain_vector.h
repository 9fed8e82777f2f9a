// Single-precision vector helpers for the rain shaders.
//
// Thread safety: pure functions.
#pragma once

#include <cmath>

#include "mi/mi_shader.h"

inline miVector rain_add(const miVector& a, const miVector& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline miVector rain_sub(const miVector& a, const miVector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline miVector rain_mul(const miVector& a, miScalar s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline miScalar rain_dot(const miVector& a, const miVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline miVector rain_cross(const miVector& a, const miVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline miScalar rain_length(const miVector& a) {
    return std::sqrt(rain_dot(a, a));
}
// Unit vector along a; a zero vector is returned unchanged.
inline miVector rain_normalize(const miVector& a) {
    const miScalar len = rain_length(a);
    if (len == 0.0f) return a;
    return rain_mul(a, 1.0f / len);
}
