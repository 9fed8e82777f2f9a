// The client of the renderer's adaptive sampler for one probe pass: each
// sample it is asked for is one direction of the pass, evaluated by the
// call's OcclusionEvaluator.
//
// Thread safety: one sampler per pass and shading call, on the caller's thread.
#pragma once

#include <cstdint>

#include "vray/adaptive_color_sampler.h"

class ShadeContext;

namespace patinova {
namespace vray {

class OcclusionEvaluator;

class PatinovaSampler final : public VUtils::AdaptiveColorSampler {
  public:
    PatinovaSampler(OcclusionEvaluator* evaluator, ShadeContext* sc, bool inside)
        : evaluator(evaluator), shadeContext(sc), inside(inside ? 1 : 0) {}
    ~PatinovaSampler() = default;

    Color sample(VR::VRayContext& rc, VR::SpawnContext& spawn, double u, int& valid) override;
    void multResult(float factor) override { sum *= factor; }

    OcclusionEvaluator* evaluator;
    ShadeContext* shadeContext;
    std::uint8_t inside;
    float sum = 0.0f;
};

}  // namespace vray
}  // namespace patinova
