// Affine transform with its inverse, applied to points, vectors and normals.
//
// Normals are transformed by the inverse transpose so that they stay
// perpendicular to transformed surfaces. A singular matrix is not invertible:
// make_transform() reports it and the caller decides.
//
// Thread safety: value type and pure functions only.
#pragma once

#include "pv/vecmath.h"

namespace pv {

struct Matrix4f {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

Matrix4f multiply(const Matrix4f& a, const Matrix4f& b);
// Inverse of an affine matrix; false when it is singular or not finite.
bool invert(const Matrix4f& a, Matrix4f* inverse);

struct Transform {
    Matrix4f m;    // object to world
    Matrix4f inv;  // world to object
};

// Builds a transform from an object-to-world matrix; false when singular.
bool make_transform(const Matrix4f& object_to_world, Transform* t);
Matrix4f translate(Vec3f d);
Matrix4f scale(Vec3f s);
// Rotation about x, y and z by the given degrees, applied in that order.
Matrix4f rotate_xyz_degrees(Vec3f degrees);

inline Transform inverse(const Transform& t) {
    return {t.inv, t.m};
}

inline Point3f apply_point(const Matrix4f& a, Point3f p) {
    return {a.m[0][0] * p.x + a.m[0][1] * p.y + a.m[0][2] * p.z + a.m[0][3],
            a.m[1][0] * p.x + a.m[1][1] * p.y + a.m[1][2] * p.z + a.m[1][3],
            a.m[2][0] * p.x + a.m[2][1] * p.y + a.m[2][2] * p.z + a.m[2][3]};
}
inline Vec3f apply_vector(const Matrix4f& a, Vec3f v) {
    return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z,
            a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
            a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}
// n' = inv^T n, using the inverse of the matrix that maps points.
inline Normal3f apply_normal_with_inverse(const Matrix4f& inv, Normal3f n) {
    return {inv.m[0][0] * n.x + inv.m[1][0] * n.y + inv.m[2][0] * n.z,
            inv.m[0][1] * n.x + inv.m[1][1] * n.y + inv.m[2][1] * n.z,
            inv.m[0][2] * n.x + inv.m[1][2] * n.y + inv.m[2][2] * n.z};
}

// Object to world.
inline Point3f point_to_world(const Transform& t, Point3f p) {
    return apply_point(t.m, p);
}
inline Vec3f vector_to_world(const Transform& t, Vec3f v) {
    return apply_vector(t.m, v);
}
inline Normal3f normal_to_world(const Transform& t, Normal3f n) {
    return apply_normal_with_inverse(t.inv, n);
}
// World to object.
inline Point3f point_to_object(const Transform& t, Point3f p) {
    return apply_point(t.inv, p);
}
inline Vec3f vector_to_object(const Transform& t, Vec3f v) {
    return apply_vector(t.inv, v);
}
inline Normal3f normal_to_object(const Transform& t, Normal3f n) {
    return apply_normal_with_inverse(t.m, n);
}

}  // namespace pv
