#include "weathering/merge_test.h"

#include "common/weathering/merge_test.h"
#include "common/weathering/rounding.h"
#include "weathering/probe_scope.h"

namespace patinova {
namespace weathering {

bool merge_test(miState* state, const miVector& p0, const miVector& ng, const miVector& ph,
                float m) {
    // Each probe runs with its own reach as the ray falloff.
    SavedProbeState saved = begin_side_probes(state, 0.0);
    const bool merged = model::merge_test<model::ShaderRounding>(
        p0, ng, ph, m, [state](const miVector& dir, const miVector& org, double reach, double* d) {
            set_side_falloff(state, reach);
            return probe_distance(state, dir, org, d);
        });
    end_side_probes(state, saved);
    return merged;
}

}  // namespace weathering
}  // namespace patinova
