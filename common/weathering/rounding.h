// The two deliverables evaluate one model but round some steps differently,
// on purpose: each keeps the images its users have rendered so far. A
// rounding policy names those steps; the model's templates take one.
//
//  - Normalize: how a vector is brought to unit length (vector_math.h).
//  - Profile: the precision of the sill-edge profile's probe distances.
//  - Room: the precision of the room a ledge leaves before the probe's end.
//  - Result: the precision of a hit's contribution, of the test whether a
//    hit lies within its reach, and of the distance a sill edge gives its
//    hit. Both renderers report hit distances in double precision.
//  - noise: the gradient noise of the sill-edge strength (the map's fade
//    curve is in single precision).
//
// Thread safety: constants and pure functions.
#pragma once

#include "common/gradient_noise.h"
#include "common/weathering/vector_math.h"

namespace patinova {
namespace model {

template <Normalization N, class ProfileT, class RoomT, class ResultT,
          float (*Noise)(float, float, float)>
struct Rounding {
    static constexpr Normalization kNormalize = N;
    using Profile = ProfileT;
    using Room = RoomT;
    using Result = ResultT;
    static float noise(float x, float y, float z) { return Noise(x, y, z); }
};

// The shader library's rounding.
using ShaderRounding = Rounding<Normalization::kQuotient, double, float, double, gradient_noise>;

// The map's own evaluator's rounding.
using MapRounding =
    Rounding<Normalization::kReciprocal, float, double, float, gradient_noise_single_fade>;

}  // namespace model
}  // namespace patinova
