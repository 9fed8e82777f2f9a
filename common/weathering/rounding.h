// The two deliverables evaluate one model but round some steps differently,
// on purpose: each keeps the images its users have rendered so far. A
// rounding policy names those steps; the model's templates take one.
//
//  - Normalize: how a vector is brought to unit length (vector_math.h).
//  - Profile: the precision of the sill-edge profile's probe distances.
//  - Room: the precision of the room a ledge leaves before the probe's end.
//  - Result: the precision of a hit's contribution and of the distance a
//    sill edge gives its hit.
// Both renderers report hit distances in double precision.
//  - noise: the gradient noise of the sill-edge strength (the map's fade
//    curve is in single precision).
//
// Thread safety: constants and pure functions.
#pragma once

#include "common/gradient_noise.h"
#include "common/weathering/vector_math.h"

namespace patinova {
namespace model {

// The shader library's rounding.
struct ShaderRounding {
    static constexpr Normalization kNormalize = Normalization::kQuotient;
    using Profile = double;
    using Room = float;
    using Result = double;
    static float noise(float x, float y, float z) { return gradient_noise(x, y, z); }
};

// The map's own evaluator's rounding.
struct MapRounding {
    static constexpr Normalization kNormalize = Normalization::kReciprocal;
    using Profile = float;
    using Room = double;
    using Result = float;
    static float noise(float x, float y, float z) { return gradient_noise_single_fade(x, y, z); }
};

}  // namespace model
}  // namespace patinova
