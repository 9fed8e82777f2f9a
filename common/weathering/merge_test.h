// Merge test: does a probe hit on another object continue the shaded
// surface? The hit is projected onto the shading plane; the surface is
// continuous when nothing blocks the way along the plane to the foot point
// and a short probe down from just past the foot point finds the surface
// within 5 mm.
//
// The deliverable casts the two probes: probe(dir, origin, reach, &distance)
// -> bool finds the nearest hit within reach (a double).
//
// Thread safety: pure function (the callable decides about the probes).
#pragma once

#include "common/weathering/vector_math.h"

namespace patinova {
namespace model {

// p0: shading point before the surface offset; ng: geometric normal of the
// shading point; ph: hit point; m: scene length of one millimetre.
template <class R, class V, class Probe>
bool merge_test(const V& p0, const V& ng, const V& ph, float m, Probe&& probe) {
    using D = typename R::Result;
    const float z = dot(ph, ng) - dot(p0, ng);
    const V foot = sub(ph, scaled(ng, z));
    V t = sub(foot, p0);
    const float lambda = length(t);
    t = normalized<R::kNormalize>(t);
    double d = 0.0;
    if (probe(t, add(p0, scaled(ng, 2.5f * m)), static_cast<double>(lambda + 2.0f * m), &d))
        return false;
    const V org = add(add(foot, scaled(t, 2.5f * m)), scaled(ng, 2.5f * m));
    if (!probe(negated(ng), org, static_cast<double>(25.0f * m), &d)) return false;
    return d < static_cast<double>(static_cast<D>(5.0f) * static_cast<D>(m));
}

}  // namespace model
}  // namespace patinova
