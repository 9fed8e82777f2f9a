// Quasi-random and pseudo-random numbers of the renderer.
//
// The two-dimensional low-discrepancy sequence is Sobol' (dimensions 1 and 2)
// with a hash-based nested uniform (Owen) scramble per dimension. The scramble
// only permutes digits depending on the higher digits, so every power-of-two
// prefix of the sequence stays a (0, m, 2)-net: each elementary interval of
// area 1/2^m holds exactly one point.
//
// Thread safety: pure functions only.
#pragma once

#include <cstdint>

#include "pv/sample_sequence.h"

namespace pv::mr {

// Sobol' dimension 1 (van der Corput) as a 32-bit fraction; dimension 2 is
// pv::sobol_2.
inline std::uint32_t sobol_1(std::uint32_t i) {
    return reverse_bits(i);
}

// Sobol' dimension 2 with its digits reversed: reverse_bits(sobol_2(i)).
// The direction numbers v(k+1) = v(k) ^ (v(k) >> 1) reversed are
// r(k+1) = r(k) ^ (r(k) << 1), starting at r(0) = 1; the point is the XOR
// of r(k) over the set bits k of i. It is taken a byte of i at a time: table
// b holds, for every byte value, the XOR of the direction numbers of bits
// 8b..8b+7 (no loop, so no mispredicted loop exit between two probes).
struct Sobol2Tables {
    std::uint32_t t[4][256];
};
constexpr Sobol2Tables make_sobol_2_tables() {
    Sobol2Tables tables{};
    std::uint32_t dir[32] = {};
    std::uint32_t v = 1u;
    for (int k = 0; k < 32; ++k, v ^= v << 1) dir[k] = v;
    for (int b = 0; b < 4; ++b)
        for (int byte = 0; byte < 256; ++byte) {
            std::uint32_t r = 0;
            for (int k = 0; k < 8; ++k)
                if ((byte >> k) & 1) r ^= dir[8 * b + k];
            tables.t[b][byte] = r;
        }
    return tables;
}
inline constexpr Sobol2Tables kSobol2Tables = make_sobol_2_tables();

inline std::uint32_t sobol_2_reversed(std::uint32_t i) {
    const auto& t = kSobol2Tables.t;
    return t[0][i & 0xffu] ^ t[1][(i >> 8) & 0xffu] ^ t[2][(i >> 16) & 0xffu] ^ t[3][i >> 24];
}

// Nested uniform scramble (Laine-Karras style hash) of a fraction given with
// its digits already reversed; each output digit depends only on higher
// input digits.
inline std::uint32_t owen_scramble_reversed(std::uint32_t reversed, std::uint32_t seed) {
    std::uint32_t x = reversed + seed;
    x ^= x * 0x6c50b47cu;
    x ^= x * 0xb82f1e52u;
    x ^= x * 0xc7afe638u;
    x ^= x * 0x8d22f6e6u;
    return reverse_bits(x);
}

// The same scramble on a fraction in the ordinary digit order.
inline std::uint32_t owen_scramble(std::uint32_t x, std::uint32_t seed) {
    return owen_scramble_reversed(reverse_bits(x), seed);
}

// Scrambled Sobol' dimensions 1 and 2 of point i: reverse_bits(sobol_1(i)) is
// i itself, so neither needs the input reversal.
inline std::uint32_t scrambled_sobol_1(std::uint32_t i, std::uint32_t seed) {
    return owen_scramble_reversed(i, seed);
}
inline std::uint32_t scrambled_sobol_2(std::uint32_t i, std::uint32_t seed) {
    return owen_scramble_reversed(sobol_2_reversed(i), seed);
}

inline double to_unit(std::uint32_t x) {
    return double(x) * (1.0 / 4294967296.0);
}

// owen_scramble_reversed of n digit-reversed fractions as fractions in
// [0, 1) (to_unit), written so that the compiler runs four at a time: the
// reversal swaps bytes, nibbles, pairs, bits and halves by shifts (no byte
// swap instruction). The same integers, so the same values.
inline void owen_scramble_to_unit(const std::uint32_t* reversed, unsigned n, std::uint32_t seed,
                                  double* u) {
    std::uint32_t scrambled[16];
    for (unsigned k = 0; k < n; ++k) {
        std::uint32_t x = reversed[k] + seed;
        x ^= x * 0x6c50b47cu;
        x ^= x * 0xb82f1e52u;
        x ^= x * 0xc7afe638u;
        x ^= x * 0x8d22f6e6u;
        // The five swaps commute; with the halves last the compiler does
        // not see a byte swap in the first two (which it would make one
        // instruction per number).
        x = ((x & 0x00ff00ffu) << 8) | ((x & 0xff00ff00u) >> 8);
        x = ((x & 0x0f0f0f0fu) << 4) | ((x & 0xf0f0f0f0u) >> 4);
        x = ((x & 0x33333333u) << 2) | ((x & 0xccccccccu) >> 2);
        x = ((x & 0x55555555u) << 1) | ((x & 0xaaaaaaaau) >> 1);
        x = (x >> 16) | (x << 16);
        scrambled[k] = x;
    }
    for (unsigned k = 0; k < n; ++k) u[k] = to_unit(scrambled[k]);
}

// Points i0 .. i0 + n - 1 (n <= 16) of scrambled Sobol' dimensions 1 and 2
// as fractions: u0[k] = to_unit(scrambled_sobol_1(i0 + k, seed0)),
// u1[k] = to_unit(scrambled_sobol_2(i0 + k, seed1)).
inline void scrambled_sobol_batch(std::uint32_t i0, unsigned n, std::uint32_t seed0,
                                  std::uint32_t seed1, double* u0, double* u1) {
    if (n == 1) {  // one point: the batch loops' set-up would cost more than it
        u0[0] = to_unit(scrambled_sobol_1(i0, seed0));
        u1[0] = to_unit(scrambled_sobol_2(i0, seed1));
        return;
    }
    std::uint32_t r1[16], r2[16];
    if ((i0 & 15u) == 0) {
        // i0 + k is i0 ^ k, and the point is linear in the bits of its
        // index: one table lookup for i0, the first table for k.
        const std::uint32_t base = sobol_2_reversed(i0);
        for (unsigned k = 0; k < n; ++k) {
            r1[k] = i0 + k;
            r2[k] = base ^ kSobol2Tables.t[0][k];
        }
    } else {
        for (unsigned k = 0; k < n; ++k) {
            r1[k] = i0 + k;
            r2[k] = sobol_2_reversed(i0 + k);
        }
    }
    owen_scramble_to_unit(r1, n, seed0, u0);
    owen_scramble_to_unit(r2, n, seed1, u1);
}

inline std::uint64_t splitmix64(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

}  // namespace pv::mr
