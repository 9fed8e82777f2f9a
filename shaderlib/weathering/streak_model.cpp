/*
 * Gathers what the streak terms need at a probe hit, partly from the child state the hit left
 * behind and partly by tracing a further probe. The sample and the wind both read the child's
 * point, and the sample may rewrite it, so their order matters. The dry factor takes its hit point
 * as an argument and puts the probe state back afterwards.
 */
#include "weathering/streak_model.h"

#include <algorithm>
#include <cmath>

#include "common/weathering/dry_factor.h"
#include "common/weathering/rounding.h"
#include "mi_binding/mi_binding.h"
#include "weathering/probe_scope.h"
#include "weathering/vector_ops.h"

namespace patinova {
namespace weathering {

StreakSample streak_sample(StreakKind kind, const StreakRecord& k, miState* state, float m) {
    StreakSample s = kNoStreak;
    miState* child = state->child;
    if (kind == StreakKind::kNone || child == nullptr) return s;
    // Converts the child's point in place, so a second call for the same hit would convert it
    // again.
    if (k.object_space) {
        const miVector world = child->point;
        mib::mi_point_to_object(state, &child->point, &world);
    }
    if (kind == StreakKind::kMap) {
        miColor col{0.0f, 0.0f, 0.0f, 0.0f};
        mib::mi_call_shader(&col, miSHADER_TEXTURE, child, k.streak_map);
        return model::map_streak_sample(col.r, col.g, col.b);
    }
    const miVector& ph = child->point;
    return model::builtin_streak_sample(ph.x, ph.y, ph.z, k.streak_size, m, k.rain_edge);
}

WindValues wind_values(const StreakRecord& k, miState* state) {
    miState* child = state->child;
    // The built-in ramp wins over a wind map and gives one value to all three components; with
    // neither, or without a child, the wind is zero.
    if (k.builtin_wind && child != nullptr) {
        const float v = wind_ramp(child->point.z, k.max_at);
        return {v, v, v};
    }
    if (k.wind_map != miNULLTAG && child != nullptr) {
        miColor col{0.0f, 0.0f, 0.0f, 0.0f};
        mib::mi_call_shader(&col, miSHADER_TEXTURE, child, k.wind_map);
        return {col.r, col.g, col.b};
    }
    return {0.0f, 0.0f, 0.0f};
}

float dry_factor(miState* state, const miVector& ng, const miVector& ph, const miVector& dir,
                 double d, float mx, std::int32_t b, const StreakRecord& k, const miVector& up,
                 float m) {
    const model::DryProbe<miVector> probe =
        model::dry_probe<model::ShaderRounding>(ph, dir, d, ng, k.horizontal_axis, up, mx, b, k, m);
    SavedProbeState saved =
        begin_side_probes(state, static_cast<double>(model::kDryProbeReach) * m);
    double j = 0.0;
    // The hit flag goes on together with j, so a miss is told apart from a distance of 0.
    const bool hit = probe_distance(state, probe.dir, probe.origin, &j);
    end_side_probes(state, saved);
    return model::dry_factor_from_distance<model::ShaderRounding>(hit, j, m);
}

}  // namespace weathering
}  // namespace patinova
