// Small value types: vectors, points, normals and colours with free functions.
//
// Points, vectors and normals are distinct types so that transforms apply the
// right rule to each (see transform.h). All are plain aggregates of 32-bit
// floats.
//
// Thread safety: value types and pure functions only.
#pragma once

#include <cmath>

namespace pv {

struct Vec3f {
    float x = 0, y = 0, z = 0;
};
struct Point3f {
    float x = 0, y = 0, z = 0;
};
struct Normal3f {
    float x = 0, y = 0, z = 0;
};
struct Color4f {
    float r = 0, g = 0, b = 0, a = 0;
};
static_assert(sizeof(Vec3f) == 12 && sizeof(Point3f) == 12 && sizeof(Normal3f) == 12,
              "three packed floats");
static_assert(sizeof(Color4f) == 16, "four packed floats");

// Vectors.
inline Vec3f operator+(Vec3f a, Vec3f b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3f operator-(Vec3f a, Vec3f b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3f operator-(Vec3f a) {
    return {-a.x, -a.y, -a.z};
}
inline Vec3f operator*(Vec3f a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Vec3f operator*(float s, Vec3f a) {
    return a * s;
}
inline float dot(Vec3f a, Vec3f b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3f cross(Vec3f a, Vec3f b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length_squared(Vec3f a) {
    return dot(a, a);
}
inline float length(Vec3f a) {
    return std::sqrt(dot(a, a));
}
// Unit vector along a; a vector of zero length comes back unchanged.
inline Vec3f normalize(Vec3f a) {
    const float l = length(a);
    return l > 0 ? a * (1.0f / l) : a;
}
inline bool is_finite(Vec3f a) {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// Points.
inline Point3f operator+(Point3f p, Vec3f v) {
    return {p.x + v.x, p.y + v.y, p.z + v.z};
}
inline Point3f operator-(Point3f p, Vec3f v) {
    return {p.x - v.x, p.y - v.y, p.z - v.z};
}
inline Vec3f operator-(Point3f a, Point3f b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3f to_vec(Point3f p) {
    return {p.x, p.y, p.z};
}
inline Point3f to_point(Vec3f v) {
    return {v.x, v.y, v.z};
}
inline bool is_finite(Point3f p) {
    return is_finite(to_vec(p));
}
// Affine combination w0 a + w1 b + w2 c (weights summing to 1).
inline Point3f barycentric(Point3f a, Point3f b, Point3f c, float w0, float w1, float w2) {
    return {w0 * a.x + w1 * b.x + w2 * c.x, w0 * a.y + w1 * b.y + w2 * c.y,
            w0 * a.z + w1 * b.z + w2 * c.z};
}

// Normals.
inline Vec3f to_vec(Normal3f n) {
    return {n.x, n.y, n.z};
}
inline Normal3f to_normal(Vec3f v) {
    return {v.x, v.y, v.z};
}
inline Normal3f operator-(Normal3f n) {
    return {-n.x, -n.y, -n.z};
}
inline float dot(Normal3f n, Vec3f v) {
    return dot(to_vec(n), v);
}
inline float dot(Vec3f v, Normal3f n) {
    return dot(v, to_vec(n));
}
inline Normal3f normalize(Normal3f n) {
    return to_normal(normalize(to_vec(n)));
}
inline bool is_finite(Normal3f n) {
    return is_finite(to_vec(n));
}
inline Normal3f face_forward(Normal3f n, Vec3f v) {
    return dot(n, v) < 0 ? -n : n;
}

// Colours.
inline Color4f operator+(Color4f a, Color4f b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
}
inline Color4f operator*(Color4f c, float s) {
    return {c.r * s, c.g * s, c.b * s, c.a * s};
}
inline bool is_finite(Color4f c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

// Orthonormal basis (b1, b2) perpendicular to the unit vector n (branch-free
// construction, continuous except at n.z = -1 where it switches sign).
inline void orthonormal_basis(Vec3f n, Vec3f* b1, Vec3f* b2) {
    const float sign = std::copysign(1.0f, n.z);
    const float a = -1.0f / (sign + n.z);
    const float b = n.x * n.y * a;
    *b1 = {1.0f + sign * n.x * n.x * a, sign * b, -sign * n.x};
    *b2 = {b, sign + n.y * n.y * a, -n.y};
}

}  // namespace pv
