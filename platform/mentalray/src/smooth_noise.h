// Smooth gradient noise in 0..1 for mi_noise_2d / mi_noise_3d.
//
// Gradient (Perlin-style) noise on the integer lattice with quintic fades and
// hashed gradients, scaled and clamped to 0..1 (0.5 on every lattice point).
//
// Thread safety: pure functions only.
#pragma once

namespace pv::mr {

float smooth_noise_2d(float x, float y);
float smooth_noise_3d(float x, float y, float z);

}  // namespace pv::mr
