// The rain drop impact test: decides for a drop that hit geometry whether it
// is, or after running down the surface becomes, visible to the camera, and
// stores the visible ones.
//
// Codes (rainImpact):
//   1 surface faces down                        not stored
//   2 toward the camera is uphill on the surface not stored
//   3 obstacle within the run distance          not stored
//   4 end of the run still hidden from camera   not stored
//   5 ran hidden, became visible, floor         stored
//   6 ran hidden, became visible, other surface stored
//   7 visible at once                           stored
//
// Every probe goes through the renderer (mi_trace_probe with the ray falloff
// set first) from a free point: the state's primitive reference is cleared for
// the probe and restored after it. The falloff is left as the last probe set
// it.
//
// Thread safety: uses the caller's state; rain_impact_test appends to the
// given store without a lock (the emitting call owns the store).
#pragma once

#include "mi/mi_shader.h"
#include "rain_emitter/rain_drop_store.h"

enum rainImpact : int {
    rainImpactFacesDown = 1,
    rainImpactUphill = 2,
    rainImpactObstacle = 3,
    rainImpactRunHidden = 4,
    rainImpactFloor = 5,
    rainImpactSurface = 6,
    rainImpactVisible = 7,
};

struct rainEmissionSettings {
    miVector down;  // rain direction
    miVector cam;   // camera position, internal space
    miScalar scale;
};

// Distances of the emission, before scale.
constexpr miScalar kRainSurfaceOffset = 0.1f;
constexpr miScalar kRainRunDistance = 160.0f;
constexpr double kRainUnlimited = 1e9;
constexpr int kRainBisectionSteps = 10;

// Probes from org along dir with the falloff start and stop set to length;
// true on a hit (the hit is in state->child).
bool rain_probe(miState* state, const miVector& org, const miVector& dir, double length);

// True when the segment from point to the camera is blocked. The probe is
// limited to the distance to the camera, so geometry behind the camera does
// not hide the point.
bool rain_hidden_from_camera(miState* state, const miVector& point,
                             const rainEmissionSettings& settings);

struct rainHiddenRun {
    miVector point;   // where the run comes into view
    miScalar length;  // distance run hidden; 0 when no hidden point was seen
};

// Bisection along the run direction run from start for the point where a
// drop running down the surface comes into the camera's view.
rainHiddenRun rain_hidden_run(miState* state, const miVector& start, const miVector& run,
                              const rainEmissionSettings& settings);

// Impact test for a drop that hit at point with shading normal normal while
// flying along dir; the drop to store goes to *stored for codes 5 to 7.
// Returns the code.
int rain_impact(miState* state, const miVector& point, const miVector& normal,
                const miVector& dir, miScalar mass, const rainEmissionSettings& settings,
                rainDrop* stored);

// rain_impact, storing the drop in store when visible. Returns the code.
int rain_impact_test(miState* state, rainDropStore& store, const miVector& point,
                     const miVector& normal, const miVector& dir, miScalar mass,
                     const rainEmissionSettings& settings);
