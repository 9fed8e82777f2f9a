// Small free functions on the renderer's vector type, in 32-bit floats.
// Vectors of zero length are left as they are by normalize.
//
// Thread safety: pure functions.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/weathering/horizontal_axis.h"
#include "mi/mi_shader.h"

namespace patinova {
namespace weathering {

inline miVector vec(float x, float y, float z) {
    return miVector{x, y, z};
}
inline miVector operator+(const miVector& a, const miVector& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline miVector operator-(const miVector& a, const miVector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline miVector operator-(const miVector& a) {
    return {-a.x, -a.y, -a.z};
}
inline miVector operator*(const miVector& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline miVector operator*(float s, const miVector& a) {
    return {a.x * s, a.y * s, a.z * s};
}
inline miVector operator/(const miVector& a, float s) {
    return {a.x / s, a.y / s, a.z / s};
}
inline float dot(const miVector& a, const miVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline miVector cross(const miVector& a, const miVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const miVector& a) {
    return std::sqrt(dot(a, a));
}
inline miVector normalize(const miVector& a) {
    const float l = length(a);
    return l > 0.0f ? a / l : a;
}
// normalize() of n vectors given by their components, in place, bit for bit
// as one by one. The choice between the quotient and the vector itself is
// made on bits: a compiler keeps a branch around a floating-point division
// (which could raise a flag the branch avoided) and then works on one vector
// at a time; chosen this way, the square roots and quotients of four vectors
// go together. The vectors after the last group of four go one by one
// through normalize() itself, whose branch costs less than the bit choice on
// a single vector (a batch of one is the usual pass at one sample).
inline void normalize_each(float* x, float* y, float* z, unsigned n) {
    const unsigned grouped = n - n % 4;
    for (unsigned j = 0; j < grouped; ++j) {
        const float l = std::sqrt(x[j] * x[j] + y[j] * y[j] + z[j] * z[j]);
        std::uint32_t lb;
        std::memcpy(&lb, &l, sizeof lb);
        // All ones when l > 0 (positive, not zero, not NaN): the bits of
        // such a float, less one, lie below those of +infinity.
        const std::uint32_t keep = 0u - static_cast<std::uint32_t>(lb - 1u < 0x7f800000u);
        float* c[3] = {x + j, y + j, z + j};
        for (float* v : c) {
            const float q = *v / l;
            std::uint32_t qb, vb;
            std::memcpy(&qb, &q, sizeof qb);
            std::memcpy(&vb, v, sizeof vb);
            const std::uint32_t r = (qb & keep) | (vb & ~keep);
            std::memcpy(v, &r, sizeof r);
        }
    }
    for (unsigned j = grouped; j < n; ++j) {
        const miVector v = normalize(miVector{x[j], y[j], z[j]});
        x[j] = v.x;
        y[j] = v.y;
        z[j] = v.z;
    }
}
// The horizontal axis of a surface with normal n (the model's, with the
// renderer's quotient normalisation).
inline miVector horizontal_axis(const miVector& up, const miVector& n) {
    return model::horizontal_axis<model::Normalization::kQuotient>(up, n);
}
// a + b * s with s in double precision (march and flat-cone arithmetic).
inline miVector add_scaled(const miVector& a, const miVector& b, double s) {
    return {static_cast<float>(a.x + b.x * s), static_cast<float>(a.y + b.y * s),
            static_cast<float>(a.z + b.z * s)};
}

}  // namespace weathering
}  // namespace patinova
