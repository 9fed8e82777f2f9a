/*
 * Projects the hit onto the shading plane and sends up to two probes, the second only if the first
 * meets nothing; both outcomes pass through end_side_probes.
 */
#include "weathering/merge_test.h"

#include "weathering/probe_scope.h"
#include "weathering/vector_ops.h"

namespace patinova {
namespace weathering {

bool merge_test(miState* state, const miVector& p0, const miVector& ng, const miVector& ph,
                float m) {
    const float z = dot(ph, ng) - dot(p0, ng);
    const miVector foot = ph - ng * z;
    miVector t = foot - p0;
    const float lambda = length(t);
    t = normalize(t);

    SavedProbeState saved = begin_side_probes(state, static_cast<double>(lambda + 2.0f * m));
    bool merged = false;
    double d = 0.0;
    if (!probe_distance(state, t, p0 + ng * (2.5f * m), &d)) {
        set_side_falloff(state, static_cast<double>(25.0f * m));
        const miVector org = foot + t * (2.5f * m) + ng * (2.5f * m);
        // The probe starts 2.5 m above the plane, so a level continuation gives d = 2.5 m, and one
        // lying less than 2.5 m lower still merges.
        merged = probe_distance(state, -ng, org, &d) && d < 5.0 * m;
    }
    end_side_probes(state, saved);
    return merged;
}

}  // namespace weathering
}  // namespace patinova
