// Colours: Color (red, green, blue) and AColor (with alpha), 32-bit floats.
//
// Thread safety: plain value types.
#pragma once

// Holds colour values and combines them component by component without clamping, so results may
// leave 0 to 1. A Color converts implicitly to an AColor with alpha 1; the way back is ToColor,
// which drops alpha.
struct Color {
    float r = 0.0f, g = 0.0f, b = 0.0f;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
};
static_assert(sizeof(Color) == 12, "Color is three floats");

struct AColor {
    // Alpha defaults to 0 here but to 1 in the other constructors: AColor() and AColor(0, 0, 0)
    // compare unequal.
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    constexpr AColor() = default;
    constexpr AColor(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr AColor(const Color& c, float a_ = 1.0f) : r(c.r), g(c.g), b(c.b), a(a_) {}
};
static_assert(sizeof(AColor) == 16, "AColor is four floats");

// Exact comparison with no tolerance; a NaN component makes a colour unequal even to itself.
constexpr bool operator==(const AColor& x, const AColor& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}
constexpr bool operator!=(const AColor& x, const AColor& y) {
    return !(x == y);
}
constexpr bool operator==(const Color& x, const Color& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b;
}
// Alpha is summed too: adding two colours of alpha 1 gives alpha 2.
constexpr AColor operator+(const AColor& x, const AColor& y) {
    return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
}
// Alpha scales as well, so a blend whose weights sum to 1, such as x * 0.25f + y * 0.75f, keeps
// alpha 1 when both inputs have it.
constexpr AColor operator*(const AColor& x, float s) {
    return {x.r * s, x.g * s, x.b * s, x.a * s};
}
// Red, green and blue pass through unchanged, neither multiplied nor divided by alpha.
constexpr Color ToColor(const AColor& c) {
    return {c.r, c.g, c.b};
}
