// One sample ray of a probe pass: probes along dir and marches through hits
// that the filters reject (merged surfaces, sill-edge misses, object filters,
// thin-object parallels), through at most 20 surfaces. A probe that finds the
// surface it was just rejected on again (it starts on that surface) does not
// count as a new one; each surface is found at most twice in a row, so the
// march shoots at most 40 probes.
//
// Thread safety: as the state.
#pragma once

#include "common/object_variation.h"
#include "mi_binding/mi_binding.h"
#include "mi/mi_shader.h"
#include "weathering/working_records.h"

namespace patinova {
namespace weathering {

constexpr int kMaxMarchSteps = 20;   // distinct surfaces
constexpr int kMaxMarchProbes = 40;  // probes, re-hits included

struct MarchHit {
    double dist;          // accumulated distance from the pass origin
    double probe_dist;    // distance the last probe reported from its own origin
    ObjectVariation var;  // of the hit instance's label
    float thin_weight;    // 1 without the thin flag
    int steps;            // distinct surfaces found
};

// The label and variation of the instance hit last. Probes of one pass mostly
// hit the same few objects, and an instance's label does not change while a
// frame renders, so a pass looks each run of hits up once.
struct LabelCache {
    bool valid = false;
    miTag instance = miNULLTAG;
    miUint label = 0;
    ObjectVariation var{};
};

// The march after its first probe hit (state->child holds that hit):
// probe_with_filters from there.
bool march_from_first_hit(miState* state, const miVector& dir, const miVector& origin, float dmax,
                          const PassRecords& rec, MarchHit* hit, LabelCache* cache);

// True when a hit is accepted; state->child then holds it with
// child->dist = hit->dist. On a miss after 20 rejected surfaces the child's
// distance is the accumulated distance. cache may be nullptr; one cache
// serves one pass (one thread). Most probes of a pass hit nothing, so the
// first probe is shot here, and the march is called only for a hit.
inline bool probe_with_filters(miState* state, const miVector& dir, const miVector& origin,
                               float dmax, const PassRecords& rec, MarchHit* hit,
                               LabelCache* cache = nullptr) {
    hit->thin_weight = 1.0f;
    hit->steps = 0;
    if (!mib::mi_trace_probe(state, &dir, &origin)) return false;
    return march_from_first_hit(state, dir, origin, dmax, rec, hit, cache);
}

// The label of an instance (0 when there is none).
miUint instance_label(miTag instance);

}  // namespace weathering
}  // namespace patinova
