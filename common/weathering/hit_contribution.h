// The closed form of one hit's contribution to a pass, weighted by the thin
// weight: 1 - (d / dn)^e, the power at most 1, in the rounding policy's
// result precision.
//
// Thread safety: pure function.
#pragma once

#include <cmath>

namespace patinova {
namespace model {

template <class R>
float hit_contribution(double d, float dn, float e, float thin_weight) {
    using D = typename R::Result;
    const D x = static_cast<D>(d) / static_cast<D>(dn);
    // The usual falloff 1: the power is x itself (pow is exact there).
    D r = e == 1.0f ? x : std::pow(x, static_cast<D>(e));
    if (!(r <= D(1))) r = D(1);
    return static_cast<float>(D(1) - r) * thin_weight;
}

}  // namespace model
}  // namespace patinova
