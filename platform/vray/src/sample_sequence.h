// Scrambled (0,2)-sequence for the adaptive sampler: van der Corput in the
// first and Sobol's second dimension in the second coordinate, each with a
// random-digit scramble drawn from a hash of the pixel sample and the
// sampler's sequence id. Further dimensions are hashed values.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>

namespace pv {
namespace vray {

inline std::uint32_t hash_u32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

inline std::uint32_t hash_combine(std::uint32_t seed, std::uint32_t v) {
    return hash_u32(seed ^ (v + 0x9e3779b9U + (seed << 6) + (seed >> 2)));
}

inline std::uint32_t reverse_bits(std::uint32_t v) {
    v = ((v >> 1) & 0x55555555U) | ((v & 0x55555555U) << 1);
    v = ((v >> 2) & 0x33333333U) | ((v & 0x33333333U) << 2);
    v = ((v >> 4) & 0x0F0F0F0FU) | ((v & 0x0F0F0F0FU) << 4);
    v = ((v >> 8) & 0x00FF00FFU) | ((v & 0x00FF00FFU) << 8);
    return (v >> 16) | (v << 16);
}

inline std::uint32_t sobol_dim1(std::uint32_t i) {
    std::uint32_t r = 0;
    for (std::uint32_t v = 1U << 31; i != 0; i >>= 1, v ^= v >> 1)
        if (i & 1U) r ^= v;
    return r;
}

// Coordinate dim of sample index i with the given scramble seed, in [0, 1).
inline double sequence_value(std::uint32_t i, int dim, std::uint32_t scramble) {
    std::uint32_t bits;
    if (dim == 0) {
        bits = reverse_bits(i) ^ hash_combine(scramble, 0);
    } else if (dim == 1) {
        bits = sobol_dim1(i) ^ hash_combine(scramble, 1);
    } else {
        bits = hash_combine(hash_combine(scramble, static_cast<std::uint32_t>(dim)), i);
    }
    return static_cast<double>(bits) * (1.0 / 4294967296.0);
}

}  // namespace vray
}  // namespace pv
