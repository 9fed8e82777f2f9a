// Points and vectors: three 32-bit floats, with small free functions.
//
// Thread safety: plain value types.
#pragma once

#include <cmath>

// Supplies zero-initialised 2D and 3D coordinates and by-value vector arithmetic, where Normalize
// relies on Length and Length on DotProd.
struct Point2 {
    float x = 0.0f, y = 0.0f;
    constexpr Point2() = default;
    constexpr Point2(float x_, float y_) : x(x_), y(y_) {}
};

// A pixel position (integer coordinates).
struct IPoint2 {
    int x = 0, y = 0;
    constexpr IPoint2() = default;
    constexpr IPoint2(int x_, int y_) : x(x_), y(y_) {}
};

struct Point3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    constexpr Point3() = default;
    constexpr Point3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    // Does no range check: an index other than 0 or 1, even a negative one, yields z.
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};
static_assert(sizeof(Point3) == 12, "Point3 is three floats");

constexpr Point3 operator+(Point3 a, Point3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr Point3 operator-(Point3 a, Point3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr Point3 operator*(Point3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
constexpr Point3 operator*(float s, Point3 a) {
    return a * s;
}
// Exact comparison without tolerance; a NaN component makes a point unequal even to itself.
constexpr bool operator==(Point3 a, Point3 b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
constexpr float DotProd(Point3 a, Point3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Operand order matters, as swapping flips the sign: (1,0,0) with (0,1,0) gives (0,0,1).
constexpr Point3 CrossProd(Point3 a, Point3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(Point3 a) {
    return std::sqrt(DotProd(a, a));
}
inline Point3 Normalize(Point3 a) {
    float l = Length(a);
    // A zero vector comes back unchanged, avoiding division by zero; (3,0,4) has length 5 and
    // becomes about (0.6,0,0.8).
    return l > 0.0f ? a * (1.0f / l) : a;
}
