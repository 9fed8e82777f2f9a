// The C run time's pseudo-random generator as the gradient-noise tables were
// drawn with: a 32-bit state, state = state * 214013 + 2531011, each draw
// returning bits 16..30 of the new state (0 .. 32767).
//
// Thread safety: a value type; each instance is private to its user.
#pragma once

#include <cstdint>

namespace patinova {

struct CrtRand {
    std::uint32_t state = 0;

    explicit CrtRand(std::uint32_t seed = 0) : state(seed) {}

    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFFu);
    }
};

}  // namespace patinova
