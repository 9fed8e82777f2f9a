#include "weathering/streak_model.h"

#include <algorithm>
#include <cmath>

#include "common/cellular_noise.h"
#include "common/weathering/dry_factor.h"
#include "common/weathering/rounding.h"
#include "mi_binding/mi_binding.h"
#include "weathering/probe_scope.h"
#include "weathering/vector_ops.h"

namespace patinova {
namespace weathering {

namespace {

CellularResult worley(const miVector& p, float scale) {
    return cellular_noise(p.x / scale, p.y / scale, p.z / scale);
}

}  // namespace

StreakSample streak_sample(StreakKind kind, const StreakRecord& k, miState* state, float m) {
    StreakSample s = kNoStreak;
    miState* child = state->child;
    if (kind == StreakKind::kNone || child == nullptr) return s;
    if (k.object_space) {
        const miVector world = child->point;
        mib::mi_point_to_object(state, &child->point, &world);
    }
    const miVector ph = child->point;
    const float sz = k.streak_size;
    if (kind == StreakKind::kMap) {
        miColor col{0.0f, 0.0f, 0.0f, 0.0f};
        mib::mi_call_shader(&col, miSHADER_TEXTURE, child, k.streak_map);
        s.y = std::min(1.0f, (col.r + col.g + col.b) * 0.33333f);
        s.a = s.b = s.x = s.r = 0;
        s.e = 0.0f;
    } else {
        const float s1 = m * sz * 2.0f * 7.0f;
        s.a = worley(ph, s1).n;
        const CellularResult coarse = worley(ph, 3.0f * s1);
        s.x = coarse.n;
        s.e = static_cast<float>(coarse.f3);
        const float s2 = (static_cast<float>(s.a % 7) * 0.05f + 0.85f) * sz * m * 2.0f;
        const CellularResult fine = worley(ph, s2);
        s.b = fine.n;
        s.y = std::min(1.0f, std::max(0.0f, static_cast<float>(fine.f3) * 0.25f));
        s.r = k.rain_edge ? worley(ph, 3.0f * s2).n : 0;
    }
    if (!(s.y > 0.0f)) s.y = 0.00001f;
    return s;
}

WindValues wind_values(const StreakRecord& k, miState* state) {
    miState* child = state->child;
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
    const model::DryProbe<miVector> probe = model::dry_probe<model::ShaderRounding>(
        ph, dir, d, ng, k.horizontal_axis, up, mx, b, k, m);
    SavedProbeState saved =
        begin_side_probes(state, static_cast<double>(model::kDryProbeReach) * m);
    double j = 0.0;
    const bool hit = probe_distance(state, probe.dir, probe.origin, &j);
    end_side_probes(state, saved);
    return model::dry_factor_from_distance<model::ShaderRounding>(hit, j, m);
}

}  // namespace weathering
}  // namespace patinova
