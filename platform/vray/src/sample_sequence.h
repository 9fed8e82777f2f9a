// Scrambled (0,2)-sequence for the adaptive sampler: van der Corput in the
// first and Sobol's second dimension in the second coordinate, each with a
// random-digit scramble drawn from a hash of the pixel sample and the
// sampler's sequence id. Further dimensions are hashed values.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>

#include "pv/sample_sequence.h"

namespace pv {
namespace vray {

// Coordinate dim of sample index i with the given scramble seed, in [0, 1).
inline double sequence_value(std::uint32_t i, int dim, std::uint32_t scramble) {
    std::uint32_t bits;
    if (dim == 0) {
        bits = reverse_bits(i) ^ hash_combine(scramble, 0);
    } else if (dim == 1) {
        bits = sobol_2(i) ^ hash_combine(scramble, 1);
    } else {
        bits = hash_combine(hash_combine(scramble, static_cast<std::uint32_t>(dim)), i);
    }
    return static_cast<double>(bits) * (1.0 / 4294967296.0);
}

}  // namespace vray
}  // namespace pv
