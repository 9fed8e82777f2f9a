// Sill edges: the test that turns a hit of the sill-edge pass into a sill
// strength (a strong edge becomes a near hit), the edge profile that finds
// where the hit lies across a ledge, and the band that shapes the edge.
//
// Thread safety: as the state; sill_band is a pure function.
#pragma once

#include "mi/mi_shader.h"
#include "weathering/working_records.h"

namespace patinova {
namespace weathering {

struct SillTestInput {
    miVector ph;  // hit point as the renderer reports it
    miVector nh;  // hit geometric normal
    miVector ng;  // geometric normal of the shading point
    double d;     // hit distance from the probe's origin
    float dmax;   // the pass's maximum distance
    miVector up;
    float unit;
};

// True with *new_dist = (1 - s) x dmax when the hit lies on a sill edge of
// strength s > 0; false (the caller rejects the hit at distance dmax) else.
bool sill_test(miState* state, const SillTestInput& in, const StreakRecord& k, double* new_dist);

// Inputs of the band shaping, besides the position x across the edge.
struct SillBand {
    float width;      // effective width c
    float room;       // H
    float variation;  // V
    float k8, k24, gc;
    double d;  // hit distance of the pass's probe
    float unit;
};

// Edge strength for a position x (0 .. 1) across the edge.
float sill_band(float x, const SillBand& band);

struct EdgeProfile {
    bool edge;       // false: no edge here
    float x;         // position across the edge, at most 1
    bool side_flag;  // the edge lies on the +t side
};

// Locates the hit across the edge with short probes of length c around it.
// The caller has cleared the current primitive and keeps the falloff.
EdgeProfile edge_profile(miState* state, const miVector& pe, const miVector& nh, const miVector& ng,
                         float c, float unit);

}  // namespace weathering
}  // namespace patinova
