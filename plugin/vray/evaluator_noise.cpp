/*
 * Computes 3D gradient noise: each coordinate is split into two lattice indices and two offsets,
 * the eight surrounding corners are hashed to gradients, and their dot products are blended along
 * x, then y, then z. The result is 0 at lattice points.
 */
#include "plugin/vray/evaluator_noise.h"

#include "common/gradient_noise.h"

namespace patinova {
namespace vray {

namespace {

constexpr int kMask = kNoiseTableSize - 1;
constexpr float kOffset = 4096.0f;

struct Axis {
    int b0, b1;
    float r0, r1;
};

Axis setup(float v) {
    // The offset keeps t positive for v above -4096, so the cast rounds down: -1.25 becomes
    // 4094.75, with r0 = 0.75 and r1 = -0.25.
    const float t = v + kOffset;
    const int it = static_cast<int>(t);
    Axis a;
    a.b0 = it & kMask;
    a.b1 = (a.b0 + 1) & kMask;
    a.r0 = t - static_cast<float>(it);
    a.r1 = a.r0 - 1.0f;
    return a;
}

// The slope is 0 at both ends, so neighbouring cells join smoothly; 0.75 gives 0.84375.
float fade(float t) {
    return t * t * (3.0f - 2.0f * t);
}
float lerp(float t, float a, float b) {
    return a + t * (b - a);
}
float at3(const float* g, float rx, float ry, float rz) {
    return rx * g[0] + ry * g[1] + rz * g[2];
}

}  // namespace

float evaluator_noise(float x, float y, float z) {
    const GradientNoiseTables& t = gradient_noise_tables();
    const Axis ax = setup(x), ay = setup(y), az = setup(z);

    const int i = t.p[ax.b0];
    const int j = t.p[ax.b1];
    // These sums are not masked again, so the tables must reach up to the largest p entry plus
    // kMask.
    const int b00 = t.p[i + ay.b0];
    const int b10 = t.p[j + ay.b0];
    const int b01 = t.p[i + ay.b1];
    const int b11 = t.p[j + ay.b1];

    const float sx = fade(ax.r0);
    const float sy = fade(ay.r0);
    const float sz = fade(az.r0);

    float u = at3(t.g3[b00 + az.b0], ax.r0, ay.r0, az.r0);
    float v = at3(t.g3[b10 + az.b0], ax.r1, ay.r0, az.r0);
    float a = lerp(sx, u, v);
    u = at3(t.g3[b01 + az.b0], ax.r0, ay.r1, az.r0);
    v = at3(t.g3[b11 + az.b0], ax.r1, ay.r1, az.r0);
    float b = lerp(sx, u, v);
    const float c = lerp(sy, a, b);

    u = at3(t.g3[b00 + az.b1], ax.r0, ay.r0, az.r1);
    v = at3(t.g3[b10 + az.b1], ax.r1, ay.r0, az.r1);
    a = lerp(sx, u, v);
    u = at3(t.g3[b01 + az.b1], ax.r0, ay.r1, az.r1);
    v = at3(t.g3[b11 + az.b1], ax.r1, ay.r1, az.r1);
    b = lerp(sx, u, v);
    const float d = lerp(sy, a, b);

    return lerp(sz, c, d);
}

}  // namespace vray
}  // namespace patinova
