// Building blocks of the renderers' sample sequences: bit reversal (the van
// der Corput radical inverse in base 2), Sobol' dimension 2 and the integer
// hashes the scramble seeds are drawn from. Each renderer scrambles them in
// its own way (the shader-library renderer with a nested uniform scramble,
// the V-Ray-side sampler with a random-digit scramble); both take the
// digits from here.
//
// Thread safety: pure functions only.
#pragma once

#include <cstdint>

namespace pv {

inline std::uint32_t reverse_bits(std::uint32_t x) {
    x = __builtin_bswap32(x);
    x = ((x & 0x0f0f0f0fu) << 4) | ((x & 0xf0f0f0f0u) >> 4);
    x = ((x & 0x33333333u) << 2) | ((x & 0xccccccccu) >> 2);
    x = ((x & 0x55555555u) << 1) | ((x & 0xaaaaaaaau) >> 1);
    return x;
}

// Sobol' dimension 2 as a 32-bit fraction (dimension 1 is reverse_bits).
inline std::uint32_t sobol_2(std::uint32_t i) {
    std::uint32_t r = 0;
    for (std::uint32_t v = 1u << 31; i != 0; i >>= 1, v ^= v >> 1)
        if (i & 1u) r ^= v;
    return r;
}

inline std::uint32_t hash_u32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}
inline std::uint32_t hash_combine(std::uint32_t h, std::uint32_t v) {
    return hash_u32(h ^ (v + 0x9e3779b9u + (h << 6) + (h >> 2)));
}

}  // namespace pv
