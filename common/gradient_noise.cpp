/*
 * Evaluates lattice noise by blending gradient contributions from the eight corners of the cell
 * around a point. The first call fills the shared tables; each evaluation then splits the
 * coordinates with setup, hashes the corners through p and interpolates along x, y and z. Both
 * public functions share this path and differ only in the fade type given to the template.
 */
#include "common/gradient_noise.h"

#include <cmath>
#include <mutex>

#include "common/crt_rand.h"

namespace patinova {

namespace {

constexpr int B = kNoiseTableSize;
constexpr int BM = B - 1;
constexpr float N = 4096.0f;

GradientNoiseTables g_tables;
std::once_flag g_once;

float gradient_component(CrtRand& rng) {
    // Maps a draw to steps of 1/256: remainder 0 gives -1 and 511 gives 255/256, so +1 is not
    // reached.
    return static_cast<float>((rng.next() % (B + B)) - B) / B;
}

// Zero-length vectors stay as they are.
void normalize2(float v[2]) {
    const float s = static_cast<float>(std::sqrt(v[0] * v[0] + v[1] * v[1]));
    if (s == 0.0f) return;
    v[0] = v[0] / s;
    v[1] = v[1] / s;
}

void normalize3(float v[3]) {
    const float s = static_cast<float>(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    if (s == 0.0f) return;
    v[0] = v[0] / s;
    v[1] = v[1] / s;
    v[2] = v[2] / s;
}

// The order of draws fixes the pattern. noise_with_fade reads only p and g3, yet the g1 and g2
// draws must stay because they advance the generator.
void fill_tables(GradientNoiseTables& t) {
    CrtRand rng(0);
    int i;
    for (i = 0; i < B; ++i) {
        t.p[i] = i;
        t.g1[i] = gradient_component(rng);
        for (int j = 0; j < 2; ++j) t.g2[i][j] = gradient_component(rng);
        normalize2(t.g2[i]);
        for (int j = 0; j < 3; ++j) t.g3[i][j] = gradient_component(rng);
        normalize3(t.g3[i]);
    }
    // Shuffles by swaps from entry 255 down to 1, so p remains a permutation of 0 .. 255.
    while (--i) {
        const int k = t.p[i];
        const int j = rng.next() % B;
        t.p[i] = t.p[j];
        t.p[j] = k;
    }
    // Repeats the start of the tables so that sums up to 255 + 255 need no wrapping. The order
    // must ascend: the last two passes read entries 256 and 257, written by the first two.
    for (i = 0; i < B + 2; ++i) {
        t.p[B + i] = t.p[i];
        t.g1[B + i] = t.g1[i];
        for (int j = 0; j < 2; ++j) t.g2[B + i][j] = t.g2[i][j];
        for (int j = 0; j < 3; ++j) t.g3[B + i][j] = t.g3[i][j];
    }
}

struct Axis {
    int b0, b1;
    float r0, r1;
};

Axis setup(float v) {
    const float t = v + N;
    // Truncation equals floor only while t is not negative, that is for v >= -4096. For v = -0.25,
    // t is 4095.75, giving b0 = 255, b1 = 0, r0 = 0.75 and r1 = -0.25.
    const int it = static_cast<int>(t);
    Axis a;
    a.b0 = it & BM;
    a.b1 = (a.b0 + 1) & BM;
    a.r0 = t - static_cast<float>(it);
    a.r1 = a.r0 - 1.0f;
    return a;
}

// Fade curve t^2 (3 - 2t), evaluated in double precision.
struct DoubleFade {
    static float eval(float t) {
        const double d = t;
        return static_cast<float>(d * d * (3.0 - 2.0 * d));
    }
};

// The same curve in single precision.
struct SingleFade {
    static float eval(float t) { return t * t * (3.0f - 2.0f * t); }
};

float lerp(float t, float a, float b) {
    return a + t * (b - a);
}

float at3(const float* g, float rx, float ry, float rz) {
    return rx * g[0] + ry * g[1] + rz * g[2];
}

}  // namespace

const GradientNoiseTables& gradient_noise_tables() {
    std::call_once(g_once, [] { fill_tables(g_tables); });
    return g_tables;
}

template <class Fade>
float noise_with_fade(float x, float y, float z) {
    const GradientNoiseTables& t = gradient_noise_tables();
    const Axis ax = setup(x), ay = setup(y), az = setup(z);

    const int i = t.p[ax.b0];
    const int j = t.p[ax.b1];
    const int b00 = t.p[i + ay.b0];
    const int b10 = t.p[j + ay.b0];
    const int b01 = t.p[i + ay.b1];
    const int b11 = t.p[j + ay.b1];

    const float sx = Fade::eval(ax.r0);
    const float sy = Fade::eval(ay.r0);
    const float sz = Fade::eval(az.r0);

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

float gradient_noise(float x, float y, float z) {
    return noise_with_fade<DoubleFade>(x, y, z);
}

float gradient_noise_single_fade(float x, float y, float z) {
    return noise_with_fade<SingleFade>(x, y, z);
}

}  // namespace patinova
