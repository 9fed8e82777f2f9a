// Vector arithmetic of the weathering model on any three-float vector type
// with members x, y, z that is built from three floats (the shader
// library's miVector, the map's Point3). Every operation is componentwise in
// 32-bit floats, in the order the deliverables have always computed it.
//
// Thread safety: pure functions.
#pragma once

#include <cmath>

namespace patinova {
namespace model {

// How a vector is brought to unit length. The shader library divides each
// component by the length; the host's Normalize multiplies by the
// reciprocal. The two differ in the last bit for some vectors.
enum class Normalization { kQuotient, kReciprocal };

template <class V>
V add(const V& a, const V& b) {
    return V{a.x + b.x, a.y + b.y, a.z + b.z};
}
template <class V>
V sub(const V& a, const V& b) {
    return V{a.x - b.x, a.y - b.y, a.z - b.z};
}
template <class V>
V scaled(const V& a, float s) {
    return V{a.x * s, a.y * s, a.z * s};
}
template <class V>
V negated(const V& a) {
    return V{-a.x, -a.y, -a.z};
}
// Componentwise quotient (noise inputs: multiplying by the reciprocal moves
// cell borders).
template <class V>
V divided(const V& a, float s) {
    return V{a.x / s, a.y / s, a.z / s};
}
template <class V>
float dot(const V& a, const V& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
template <class V>
V cross(const V& a, const V& b) {
    return V{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
template <class V>
float length(const V& a) {
    return std::sqrt(dot(a, a));
}
// Unit length; a vector of zero length (or NaN) is left as it is.
template <Normalization N, class V>
V normalized(const V& a) {
    const float l = length(a);
    if (!(l > 0.0f)) return a;
    if constexpr (N == Normalization::kQuotient) {
        return V{a.x / l, a.y / l, a.z / l};
    } else {
        const float r = 1.0f / l;
        return V{a.x * r, a.y * r, a.z * r};
    }
}

}  // namespace model
}  // namespace patinova
