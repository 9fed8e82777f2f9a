// The renderer's adaptive colour sampler as a client sees it: the client
// derives from AdaptiveColorSampler and the renderer calls sample() once per
// direction it decides to take (VR::VRayContext::adaptiveSample), then
// multResult() with the factor that turns the client's running sum into a
// mean.
//
// Thread safety: a sampler object belongs to one shading call on one thread.
#pragma once

#include "max/color.h"

namespace VR {
class VRayContext;
class SpawnContext;
}  // namespace VR

namespace VUtils {

class AdaptiveColorSampler {
  public:
    // One sample at the renderer's first coordinate u (the second comes from
    // spawn.getSampleValue(1)). Setting valid to 0 tells the renderer that
    // the sample does not exist (it is then left out of the mean).
    virtual Color sample(VR::VRayContext& rc, VR::SpawnContext& spawn, double u, int& valid) = 0;
    // Multiplies the client's accumulated result by factor.
    virtual void multResult(float factor) = 0;

  protected:
    // Samplers are deleted through their own type, never through this base.
    ~AdaptiveColorSampler() = default;
};

}  // namespace VUtils
