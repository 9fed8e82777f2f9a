/*
 * Builds, combines and inverts 4x4 transforms for column vectors, with the translation in the last
 * column. The builders change a few entries of a default matrix, which must therefore be the
 * identity, and multiply() joins them so that the right-hand factor acts first. make_transform()
 * pairs a matrix with its inverse and turns away those that have none.
 */
#include "pv/transform.h"

#include <cmath>

namespace pv {

Matrix4f multiply(const Matrix4f& a, const Matrix4f& b) {
    Matrix4f r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Summed in double, so each entry is rounded to float once.
            double s = 0;
            for (int k = 0; k < 4; ++k) s += double(a.m[i][k]) * b.m[k][j];
            r.m[i][j] = float(s);
        }
    }
    return r;
}

bool invert(const Matrix4f& a, Matrix4f* inverse) {
    // Affine: invert the 3x3 part in double precision, then the translation.
    double m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = a.m[i][j];
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    // A uniform scale of 0.001 has determinant 1e-9 and passes; 1e-11 gives 1e-33 and counts as
    // singular.
    if (!std::isfinite(det) || std::fabs(det) < 1e-30) return false;
    const double id = 1.0 / det;
    double r[3][3];
    r[0][0] = c00 * id;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * id;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * id;
    r[1][0] = c01 * id;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * id;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * id;
    r[2][0] = c02 * id;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * id;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * id;
    Matrix4f out;
    for (int i = 0; i < 3; ++i) {
        double t = 0;
        for (int j = 0; j < 3; ++j) {
            out.m[i][j] = float(r[i][j]);
            // Minus the inverted 3x3 part times the translation, using the unrounded r: scale 2
            // with translation 6 gives -0.5 * 6 = -3.
            t -= r[i][j] * a.m[j][3];
        }
        out.m[i][3] = float(t);
        if (!std::isfinite(out.m[i][3])) return false;
    }
    *inverse = out;
    return true;
}

bool make_transform(const Matrix4f& object_to_world, Transform* t) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!std::isfinite(object_to_world.m[i][j])) return false;
    Matrix4f inv;
    if (!invert(object_to_world, &inv)) return false;
    // Written after both checks, so a failure leaves the old matrix and inverse as a matching
    // pair.
    t->m = object_to_world;
    t->inv = inv;
    return true;
}

Matrix4f translate(Vec3f d) {
    Matrix4f r;
    r.m[0][3] = d.x;
    r.m[1][3] = d.y;
    r.m[2][3] = d.z;
    return r;
}

Matrix4f scale(Vec3f s) {
    Matrix4f r;
    r.m[0][0] = s.x;
    r.m[1][1] = s.y;
    r.m[2][2] = s.z;
    return r;
}

Matrix4f rotate_xyz_degrees(Vec3f deg) {
    const double k = 3.14159265358979323846 / 180.0;
    auto axis = [](int a, double angle) {
        Matrix4f r;
        const float c = float(std::cos(angle)), s = float(std::sin(angle));
        // The two axes that turn, in cyclic order: for y (a = 1), i is z and j is x, which puts
        // +sin at row x, column z.
        const int i = (a + 1) % 3, j = (a + 2) % 3;
        r.m[i][i] = c;
        r.m[i][j] = -s;
        r.m[j][i] = s;
        r.m[j][j] = c;
        return r;
    };
    // x first, then y, then z: R = Rz * Ry * Rx.
    return multiply(axis(2, deg.z * k), multiply(axis(1, deg.y * k), axis(0, deg.x * k)));
}

}  // namespace pv
