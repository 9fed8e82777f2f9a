// The follow-up slope of a pass: a pass on a level surface is not sampled
// and switches the streaks off for the rest of the call; a pass on a surface
// flatter than the slope angle for its side (facing up or down) is not
// sampled; otherwise the bias may be replaced by one along the slope.
//
// Thread safety: pure function.
#pragma once

#include <cmath>

#include "common/option_flags.h"
#include "common/weathering/model_constants.h"
#include "common/weathering/vector_math.h"

namespace patinova {
namespace model {

enum class SlopeOutcome { kSample, kLevel, kTooFlat };

template <class V>
struct SlopeResult {
    SlopeOutcome outcome;
    bool replace_bias;
    V bias;  // the new bias when replace_bias
};

// slope_mode: the bias mode's slope bits (not 0); up, ng: up axis and
// geometric normal; ha: the surface's horizontal axis.
template <Normalization N, class V>
SlopeResult<V> slope_test(int slope_mode, const V& up, const V& ng, const V& ha, float sin_up,
                          float sin_down) {
    SlopeResult<V> r{SlopeOutcome::kSample, false, V{0.0f, 0.0f, 0.0f}};
    const float h = dot(up, ng);
    if (std::fabs(h) > kSlopeLevelCosine) {
        r.outcome = SlopeOutcome::kLevel;
        return r;
    }
    const V d = normalized<N>(cross(ng, ha));
    const float c = dot(up, d);
    if ((h > 0.0f && c < sin_up + 0.001f) || (h < -0.01f && c < sin_down + 0.001f)) {
        r.outcome = SlopeOutcome::kTooFlat;
        return r;
    }
    if (slope_mode == bias_mode::kSlopeUp) {
        r.replace_bias = true;
        r.bias = scaled(d, -kSlopeBiasLength);
    } else if (slope_mode == bias_mode::kSlopeDown) {
        r.replace_bias = true;
        r.bias = scaled(d, kSlopeBiasLength);
    }
    return r;
}

}  // namespace model
}  // namespace patinova
