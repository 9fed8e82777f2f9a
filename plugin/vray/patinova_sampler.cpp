#include "plugin/vray/patinova_sampler.h"

#include "plugin/vray/occlusion_evaluator.h"
#include "vray/vray_context.h"

namespace patinova {
namespace vray {

Color PatinovaSampler::sample(VR::VRayContext& rc, VR::SpawnContext& spawn, double u, int& valid) {
    const double v = spawn.getSampleValue(1);
    if (evaluator == nullptr) return Color();
    evaluator->su = u;
    evaluator->sv = v;
    evaluator->spawn = &spawn;
    evaluator->rc = &rc;
    evaluator->hitTag = rc.hitTag;
    evaluator->sc = shadeContext;
    bool invalid = false;
    const float value = evaluator->sampleDirection(inside != 0, invalid);
    if (invalid) {
        valid = 0;
        return Color();
    }
    sum += value;
    return Color(value, value, value);
}

}  // namespace vray
}  // namespace patinova
