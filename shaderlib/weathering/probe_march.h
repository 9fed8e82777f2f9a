// One sample ray of a probe pass: probes along dir and marches through hits
// that the filters reject (merged surfaces, sill-edge misses, object filters,
// thin-object parallels), at most 20 probes.
//
// Thread safety: as the state.
#pragma once

#include "common/object_variation.h"
#include "mi/mi_shader.h"
#include "weathering/working_records.h"

namespace patinova {
namespace weathering {

constexpr int kMaxMarchSteps = 20;

struct MarchHit {
    double dist;          // accumulated distance from the pass origin
    double probe_dist;    // distance the last probe reported from its own origin
    ObjectVariation var;  // of the hit instance's label
    float thin_weight;    // 1 without the thin flag
    int steps;            // probes shot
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

// True when a hit is accepted; state->child then holds it with
// child->dist = hit->dist. On a miss after 20 rejected hits the child's
// distance is the accumulated distance. cache may be nullptr; one cache
// serves one pass (one thread).
bool probe_with_filters(miState* state, const miVector& dir, const miVector& origin, float dmax,
                        const PassRecords& rec, MarchHit* hit, LabelCache* cache = nullptr);

// The label of an instance (0 when there is none).
miUint instance_label(miTag instance);

}  // namespace weathering
}  // namespace patinova
