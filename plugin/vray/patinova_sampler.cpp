#include "plugin/vray/patinova_sampler.h"

#include "plugin/vray/occlusion_evaluator.h"
#include "vray/vray_context.h"

namespace patinova {
namespace vray {

Color PatinovaSampler::sample(VR::VRayContext& rc, VR::SpawnContext& spawn, double u, int& valid) {
    const double v = spawn.getSampleValue(1);
    if (evaluator == nullptr) return Color();
    evaluator->spawn = &spawn;
    evaluator->rc = &rc;
    evaluator->hitTag = rc.hitTag;
    evaluator->sc = shadeContext;
    bool invalid = false;
    // The pair in registers: the second value is on the way to the ray.
    const float value = evaluator->sampleDirection(u, v, inside != 0, invalid);
    if (invalid) {
        valid = 0;
        return Color();
    }
    sum += value;
    return Color(value, value, value);
}

}  // namespace vray
}  // namespace patinova
