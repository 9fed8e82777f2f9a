#include "smooth_noise.h"

#include <cmath>
#include <cstdint>

#include "qmc.h"

namespace pv::mr {

namespace {

inline float fade(float t) {
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}
inline float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

inline std::uint32_t lattice_hash(std::int32_t x, std::int32_t y, std::int32_t z) {
    return hash_combine(hash_combine(hash_u32(std::uint32_t(x)), std::uint32_t(y)),
                        std::uint32_t(z));
}

// Gradients as coefficients, looked up instead of switched on: the hashes
// are random, so a switch mispredicts at almost every corner. Multiplying by
// 1, -1 or 0 and adding a zero give the same bits as the plain sums here (a
// corner offset is never -0, so no sign of a zero can differ).
struct Gradient3 {
    float x, y, z;
};
constexpr Gradient3 kGradient3[12] = {{1, 1, 0},  {-1, 1, 0},  {1, -1, 0}, {-1, -1, 0},
                                      {1, 0, 1},  {-1, 0, 1},  {1, 0, -1}, {-1, 0, -1},
                                      {0, 1, 1},  {0, -1, 1},  {0, 1, -1}, {0, -1, -1}};
struct Gradient2 {
    float x, y;
};
constexpr Gradient2 kGradient2[8] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1},
                                     {1, 0}, {-1, 0}, {0, 1},  {0, -1}};

// One of the 12 edge directions of a cube: x + y, -x + y, x - y, -x - y,
// then the same for (x, z) and (y, z).
inline float grad3(std::uint32_t h, float x, float y, float z) {
    const Gradient3& g = kGradient3[h % 12u];
    return g.x * x + g.y * y + g.z * z;
}

// x + y, -x + y, x - y, -x - y, x, -x, y, -y.
inline float grad2(std::uint32_t h, float x, float y) {
    const Gradient2& g = kGradient2[h & 7u];
    return g.x * x + g.y * y;
}

inline float to_01(float n) {
    const float v = 0.5f + 0.5f * n;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

inline bool usable(float v) {
    return std::isfinite(v) && std::fabs(v) < 1e9f;
}

}  // namespace

float smooth_noise_3d(float x, float y, float z) {
    if (!usable(x) || !usable(y) || !usable(z)) return 0.5f;
    const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const auto ix = std::int32_t(fx), iy = std::int32_t(fy), iz = std::int32_t(fz);
    const float dx = x - fx, dy = y - fy, dz = z - fz;
    const float u = fade(dx), v = fade(dy), w = fade(dz);
    float c[2][2][2];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < 2; ++k)
                c[a][b][k] = grad3(lattice_hash(ix + a, iy + b, iz + k), dx - a, dy - b, dz - k);
    const float x00 = lerp(c[0][0][0], c[1][0][0], u), x10 = lerp(c[0][1][0], c[1][1][0], u);
    const float x01 = lerp(c[0][0][1], c[1][0][1], u), x11 = lerp(c[0][1][1], c[1][1][1], u);
    // Gradient noise with edge gradients stays within about +-1.
    return to_01(lerp(lerp(x00, x10, v), lerp(x01, x11, v), w));
}

float smooth_noise_2d(float x, float y) {
    if (!usable(x) || !usable(y)) return 0.5f;
    const float fx = std::floor(x), fy = std::floor(y);
    const auto ix = std::int32_t(fx), iy = std::int32_t(fy);
    const float dx = x - fx, dy = y - fy;
    const float u = fade(dx), v = fade(dy);
    const float c00 = grad2(lattice_hash(ix, iy, 7), dx, dy);
    const float c10 = grad2(lattice_hash(ix + 1, iy, 7), dx - 1, dy);
    const float c01 = grad2(lattice_hash(ix, iy + 1, 7), dx, dy - 1);
    const float c11 = grad2(lattice_hash(ix + 1, iy + 1, 7), dx - 1, dy - 1);
    return to_01(lerp(lerp(c00, c10, u), lerp(c01, c11, u), v));
}

}  // namespace pv::mr
