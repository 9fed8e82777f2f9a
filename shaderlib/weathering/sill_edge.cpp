/*
 * Connects the model's sill-edge arithmetic to the renderer: the templates in the model decide,
 * and the lambdas here supply what they need by tracing. The sill test asks for an edge profile at
 * a length e of its choosing, and that profile sends short probes through the same state, between
 * a save and a restore.
 */
#include "weathering/sill_edge.h"

#include "common/weathering/rounding.h"
#include "mi_binding/mi_binding.h"
#include "weathering/probe_scope.h"

namespace patinova {
namespace weathering {

EdgeProfile edge_profile(miState* state, const miVector& pe, const miVector& nh, const miVector& ng,
                         float c, float m) {
    set_side_falloff(state, static_cast<double>(c));
    return model::edge_profile<model::ShaderRounding>(
        pe, nh, ng, c, m, [state](const miVector& dir, const miVector& org, double* d) {
            return probe_distance(state, dir, org, d);
        });
}

bool sill_test(miState* state, const SillTestInput& in, const StreakRecord& k, double* new_dist) {
    miVector po = in.ph;
    miVector ps = state->point;
    // Only the two points change space; normals, up and distances go on as given. The profile
    // below still takes in.ph, since its probes start in the renderer's space.
    if (k.object_space) {
        const miVector a = po, b = ps;
        mib::mi_point_to_object(state, &po, &a);
        mib::mi_point_to_object(state, &ps, &b);
    }
    const model::SillTestInput<miVector> mi{po, ps, in.ng, in.up, in.d, in.dmax, in.unit};
    return model::sill_test<model::ShaderRounding>(
        mi, k,
        [&](float e) {
            // The profile's probes may hit the shaded triangle; falloff and
            // child state are restored for the pass.
            SavedProbeState saved = begin_side_probes(state, static_cast<double>(e));
            const EdgeProfile prof = edge_profile(state, in.ph, in.nh, in.ng, e, in.unit);
            end_side_probes(state, saved);
            return prof;
        },
        new_dist);
}

}  // namespace weathering
}  // namespace patinova
