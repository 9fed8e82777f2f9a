#include "weathering/probe_march.h"

#include <cmath>

#include "mi_binding/mi_binding.h"
#include "weathering/merge_test.h"
#include "weathering/sill_edge.h"
#include "weathering/vector_ops.h"

namespace patinova {
namespace weathering {

miUint instance_label(miTag instance) {
    if (instance == miNULLTAG) return 0;
    const auto* inst = static_cast<const miInstance*>(mib::mi_db_access(instance));
    const miUint label = inst != nullptr ? inst->label : 0;
    // The label is copied out before the unpin, since the pointer is good only while the element
    // is pinned.
    if (inst != nullptr) mib::mi_db_unpin(instance);
    return label;
}

namespace {

// Filters of step 4; true keeps the hit. *d may be replaced by the sill test.
bool passes_filters(miState* state, const PassRecords& rec, miTag hit_instance, miUint label,
                    const miVector& ph, const miVector& nh, float dmax, double* d) {
    const HitFilter& f = rec.filter;
    if (f.merge && merge_test(state, rec.p0, state->normal_geom, ph, rec.unit)) return false;
    // With a sill style on, the sill test alone decides and the object filters below are not
    // reached; a failed test sets the distance to dmax, which the march then skips.
    if (rec.streak.sill_style > 0) {
        const SillTestInput in{ph, nh, state->normal_geom, *d, dmax, rec.up, rec.unit};
        double nd = 0.0;
        if (sill_test(state, in, rec.streak, &nd)) {
            *d = nd;
            return true;
        }
        *d = dmax;
        return false;
    }
    if (f.ignore_same && hit_instance == state->instance) return false;
    if (f.same_only && hit_instance != state->instance) return false;
    // 0 switches this filter off, so it cannot ignore objects labelled 0.
    if (f.ignore_object_id != 0 && static_cast<miUint>(f.ignore_object_id) == label) return false;
    return true;
}

}  // namespace

bool march_from_first_hit(miState* state, const miVector& dir, const miVector& origin, float dmax,
                          const PassRecords& rec, MarchHit* hit, LabelCache* cache) {
    // The first probe started at the caller's origin itself; each marched
    // probe starts the accumulated distance c along dir from it.
    double c = 0.0;
    // The surface rejected last. A probe that starts on it may find it again
    // (the re-trace steps 0.01 past it for that); such a re-hit is not a new
    // surface and does not count toward the limit.
    const void* rejected_pri = nullptr;
    miTag rejected_instance = miNULLTAG;
    int probes = 0;
    for (;;) {
        miState* child = state->child;
        if (child == nullptr) return false;
        double d = child->dist;
        const miTag hit_instance = child->instance;
        const bool same_surface =
            probes > 0 && child->pri == rejected_pri && hit_instance == rejected_instance;
        probes += 1;
        const miVector ph = child->point;
        const miVector nh = child->normal_geom;
        const miVector n_hit = child->normal;
        miUint label;
        if (cache != nullptr && cache->valid && cache->instance == hit_instance) {
            label = cache->label;
            hit->var = cache->var;
        } else {
            label = instance_label(hit_instance);
            hit->var = object_variation(label);
            if (cache != nullptr) *cache = {true, hit_instance, label, hit->var};
        }
        if (!same_surface) hit->steps += 1;

        bool accepted = true;
        if (rec.filter.enabled) {
            accepted = passes_filters(state, rec, hit_instance, label, ph, nh, dmax, &d);
        }
        if (accepted && rec.bias.thin) {
            const float k = std::fabs(dot(n_hit, state->normal_geom));
            if (k > 0.995f) {
                accepted = false;
                hit->thin_weight = 1.0f;
            } else {
                hit->thin_weight = 1.0f - k;
            }
        }
        if (accepted) {
            hit->probe_dist = d;
            hit->dist = d + c;
            state->child->dist = hit->dist;
            return true;
        }
        c += d;
        if (d < static_cast<double>(0.01f)) c += static_cast<double>(0.01f);
        rejected_pri = child->pri;
        rejected_instance = hit_instance;
        if (hit->steps >= kMaxMarchSteps || probes >= kMaxMarchProbes) {
            state->child->dist = c;
            return false;
        }
        const miVector o = add_scaled(origin, dir, c);
        if (!mib::mi_trace_probe(state, &dir, &o)) return false;
    }
}

}  // namespace weathering
}  // namespace patinova
