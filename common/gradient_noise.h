// Classic three-dimensional gradient noise (Perlin), with tables drawn from
// the C run time generator seeded 0, so both deliverables see the same
// pattern.
//
// Thread safety: the tables are filled exactly once (std::call_once) before
// the first lookup and are read-only afterwards; gradient_noise may be called
// from any number of threads at once.
#pragma once

namespace patinova {

constexpr int kNoiseTableSize = 256;
constexpr int kNoiseTableEntries = kNoiseTableSize + kNoiseTableSize + 2;  // 514

struct GradientNoiseTables {
    int p[kNoiseTableEntries];
    float g1[kNoiseTableEntries];
    float g2[kNoiseTableEntries][2];
    float g3[kNoiseTableEntries][3];
};

// The process-wide tables, filled on the first call.
const GradientNoiseTables& gradient_noise_tables();

// Noise at (x, y, z), about -1 .. 1; 0 at every integer lattice point.
float gradient_noise(float x, float y, float z);

// The same lattice, tables and order with the fade curve in single
// precision, as the plug-in's own evaluator has always computed it; patterns
// differ from gradient_noise only in the last bits.
float gradient_noise_single_fade(float x, float y, float z);

}  // namespace patinova
