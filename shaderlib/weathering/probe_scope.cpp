/*
 * Lets a test shoot extra probes in mid-march without losing the hit under examination. Every
 * begin needs an end with the same record, on early returns too.
 */
#include "weathering/probe_scope.h"

#include "mi_binding/mi_binding.h"

namespace patinova {
namespace weathering {

SavedProbeState begin_side_probes(miState* state, double falloff) {
    SavedProbeState s{};
    s.pri = state->pri;
    s.child = state->child;
    if (s.child != nullptr) {
        s.dist = s.child->dist;
        s.point = s.child->point;
        s.normal = s.child->normal;
        s.normal_geom = s.child->normal_geom;
        s.instance = s.child->instance;
        s.child_pri = s.child->pri;
    }
    s.falloff_start = falloff;
    s.falloff_stop = falloff;
    // The call swaps: the new falloff goes in and the previous one comes back in the same fields,
    // ready for the end.
    mib::mi_ray_falloff(state, &s.falloff_start, &s.falloff_stop);
    state->pri = nullptr;
    return s;
}

void set_side_falloff(miState* state, double falloff) {
    // Locals take the swapped-out values, so the falloff saved at the start is not overwritten.
    double start = falloff, stop = falloff;
    mib::mi_ray_falloff(state, &start, &stop);
}

void end_side_probes(miState* state, const SavedProbeState& s) {
    double start = s.falloff_start, stop = s.falloff_stop;
    mib::mi_ray_falloff(state, &start, &stop);
    state->pri = s.pri;
    state->child = s.child;
    if (s.child != nullptr) {
        s.child->dist = s.dist;
        s.child->point = s.point;
        s.child->normal = s.normal;
        s.child->normal_geom = s.normal_geom;
        s.child->instance = s.instance;
        s.child->pri = s.child_pri;
    }
}

bool probe_distance(miState* state, const miVector& dir, const miVector& org, double* dist) {
    // A miss leaves *dist untouched, so callers must test the result first.
    if (!mib::mi_trace_probe(state, &dir, &org)) return false;
    *dist = state->child != nullptr ? state->child->dist : 0.0;
    return true;
}

}  // namespace weathering
}  // namespace patinova
