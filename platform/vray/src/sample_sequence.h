// Scrambled (0,2)-sequence for the adaptive sampler: van der Corput in the
// first and Sobol's second dimension in the second coordinate, each with a
// random-digit scramble drawn from a hash of the pixel sample and the
// sampler's sequence id. Further dimensions are hashed values.
//
// Thread safety: pure functions and constant tables.
#pragma once

#include <cstdint>

#include "pv/sample_sequence.h"

namespace pv {
namespace vray {

namespace detail {

// Sobol' dimension 2 is linear over GF(2) in the bits of the index: the
// value of i is the XOR of the direction numbers of its set bits. Byte b of
// i selects one of 256 XORs of the direction numbers of bits 8b .. 8b + 7.
struct Sobol2Tables {
    std::uint32_t byte[4][256] = {};
    constexpr Sobol2Tables() {
        std::uint32_t direction[32] = {};
        std::uint32_t v = 1u << 31;
        for (int bit = 0; bit < 32; ++bit, v ^= v >> 1) direction[bit] = v;
        for (int b = 0; b < 4; ++b)
            for (int k = 0; k < 256; ++k) {
                std::uint32_t r = 0;
                for (int j = 0; j < 8; ++j)
                    if ((k >> j) & 1) r ^= direction[8 * b + j];
                byte[b][k] = r;
            }
    }
};
inline constexpr Sobol2Tables kSobol2Tables{};

// Both digit strings of the indices below 256, which are all a sampler run
// takes unless its minimum is above 64 samples: van der Corput (the index's
// bits reversed) and Sobol' 2.
struct SmallIndexDigits {
    std::uint32_t vdc[256] = {};
    std::uint32_t sobol[256] = {};
    constexpr SmallIndexDigits() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = 0;
            for (int bit = 0; bit < 8; ++bit)
                if ((i >> bit) & 1u) r |= 1u << (31 - bit);
            vdc[i] = r;
            sobol[i] = kSobol2Tables.byte[0][i];
        }
    }
};
inline constexpr SmallIndexDigits kSmallIndexDigits{};

}  // namespace detail

// pv::sobol_2(i) without a loop over the bits of i.
inline std::uint32_t sobol_2_from_tables(std::uint32_t i) {
    const auto& t = detail::kSobol2Tables.byte;
    return t[0][i & 0xffu] ^ t[1][(i >> 8) & 0xffu] ^ t[2][(i >> 16) & 0xffu] ^ t[3][i >> 24];
}

// The unscrambled digits of coordinates 0 and 1 of index i: reverse_bits(i)
// and sobol_2(i).
inline void first_digits(std::uint32_t i, std::uint32_t* d0, std::uint32_t* d1) {
    if (i < 256) {
        *d0 = detail::kSmallIndexDigits.vdc[i];
        *d1 = detail::kSmallIndexDigits.sobol[i];
    } else {
        *d0 = reverse_bits(i);
        *d1 = sobol_2_from_tables(i);
    }
}

// The digit scrambles of the first two coordinates for a scramble seed.
struct SequenceKeys {
    std::uint32_t dim0 = 0, dim1 = 0;
};
inline SequenceKeys sequence_keys(std::uint32_t scramble) {
    return {hash_combine(scramble, 0), hash_combine(scramble, 1)};
}

inline double to_unit(std::uint32_t bits) {
    return static_cast<double>(bits) * (1.0 / 4294967296.0);
}

// Coordinate dim of sample index i with the given scramble seed, in [0, 1).
inline double sequence_value(std::uint32_t i, int dim, std::uint32_t scramble) {
    std::uint32_t bits;
    if (dim == 0) {
        bits = reverse_bits(i) ^ hash_combine(scramble, 0);
    } else if (dim == 1) {
        bits = sobol_2_from_tables(i) ^ hash_combine(scramble, 1);
    } else {
        bits = hash_combine(hash_combine(scramble, static_cast<std::uint32_t>(dim)), i);
    }
    return to_unit(bits);
}

}  // namespace vray
}  // namespace pv
