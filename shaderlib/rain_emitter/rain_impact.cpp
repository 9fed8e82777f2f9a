/*
 * Decides what becomes of a drop that has hit a surface by sending probes through the renderer. A
 * point just off the surface is first tested for a clear view of the camera; if it has none, the
 * slope, the way downhill and the end of that way are tested in turn, and the first failure fixes
 * the code. Only a drop that passes them is bisected for the place where it comes into view. The
 * probes replace the hit in state->child, so a caller must copy point and normal out of it first.
 */
#include "rain_emitter/rain_impact.h"

#include "mi_binding/mi_binding.h"
#include "rain_emitter/rain_vector.h"

using patinova::weathering::operator+;
using patinova::weathering::operator-;
using patinova::weathering::operator*;
using patinova::weathering::cross;
using patinova::weathering::dot;
using patinova::weathering::length;

bool rain_probe(miState* state, const miVector& org, const miVector& dir, double length) {
    double start = length;
    double stop = length;
    mib::mi_ray_falloff(state, &start, &stop);
    const void* pri = state->pri;
    state->pri = nullptr;
    const bool hit = mib::mi_trace_probe(state, &dir, &org) != miFALSE;
    state->pri = pri;
    return hit;
}

bool rain_hidden_from_camera(miState* state, const miVector& point,
                             const rainEmissionSettings& settings) {
    const miVector to_cam = settings.cam - point;
    const double distance = length(to_cam);
    // A NaN distance fails the comparison and so also gets the cap.
    const double limit = distance < kRainUnlimited ? distance : kRainUnlimited;
    return rain_probe(state, point, rain_normalize(to_cam), limit);
}

rainHiddenRun rain_hidden_run(miState* state, const miVector& start, const miVector& run,
                              const rainEmissionSettings& settings) {
    miVector x = start;
    miScalar step = kRainRunDistance * settings.scale;
    miScalar sign = 1.0f;
    miScalar length = 0.0f;
    bool hidden_seen = false;
    // With scale 0.1 the run is 16 units and the steps are 8, 4, 2 down to 0.015625: hidden at 8
    // moves on to 12, visible there moves back to 10.
    for (int i = 0; i < kRainBisectionSteps; ++i) {
        step = step * 0.5f;
        length = length + sign * step;
        x = x + run * (step * sign);
        if (rain_hidden_from_camera(state, x, settings)) {
            sign = 1.0f;
            hidden_seen = true;
        } else {
            sign = -1.0f;
        }
    }
    // Without a hidden point the steps would still leave length at 0.015625, so the zero is
    // returned explicitly.
    if (!hidden_seen) return {start, 0.0f};
    return {x, length};
}

int rain_impact_test(miState* state, rainDropStore& store, const miVector& point,
                     const miVector& normal, const miVector& dir, miScalar mass,
                     const rainEmissionSettings& settings) {
    rainDrop drop;
    const int code = rain_impact(state, point, normal, dir, mass, settings, &drop);
    // Codes below this leave drop unwritten, so the numeric order of the enum matters here.
    if (code >= rainImpactFloor) rain_store_append(store, drop);
    return code;
}

int rain_impact(miState* state, const miVector& point, const miVector& normal,
                const miVector& dir, miScalar mass, const rainEmissionSettings& settings,
                rainDrop* stored) {
    const miScalar offset = kRainSurfaceOffset * settings.scale;
    const miVector c = rain_normalize(settings.cam - point);
    const miVector q = point + normal * offset;
    if (!rain_hidden_from_camera(state, q, settings)) {
        *stored = rainDrop{q, dir, mass, 0.0f, 0.0f};
        return rainImpactVisible;
    }

    const miScalar d = dot(settings.down, normal);
    // d is -1 on a level floor, 0 on a wall and 1 on a ceiling; 0.1 still admits walls leaning
    // over by about 5.7 degrees.
    if (d > 0.1f) return rainImpactFacesDown;

    // b: the direction toward the camera within the surface plane.
    const miVector a = rain_normalize(cross(normal, c));
    const miVector b = cross(a, normal);
    if (dot(settings.down, b) < 0.0f) return rainImpactUphill;

    // f: the run direction, downhill within the surface; a level floor has
    // no downhill, so its drops run toward the camera.
    miVector f;
    if (d == -1.0f) {
        f = b;
    } else {
        // For a wall with normal (1, 0, 0) and down (0, 0, -1), e is (0, -1, 0) and f is (0, 0,
        // -1). On a level floor this cross product is zero and would give no direction.
        const miVector e = rain_normalize(cross(settings.down, normal));
        f = cross(normal, e);
    }

    const miScalar run = kRainRunDistance * settings.scale;
    const miVector g = point + normal * offset;
    if (rain_probe(state, g, f, run)) return rainImpactObstacle;

    const miVector h = g + f * run;
    // The start is known to be hidden, so a visible end guarantees a change of view for the
    // bisection to find.
    if (rain_hidden_from_camera(state, h, settings)) return rainImpactRunHidden;

    rainHiddenRun found = rain_hidden_run(state, g, f, settings);
    if (found.length == 0.0f) found = {g, 0.0f};
    *stored = rainDrop{found.point, dir, mass, d, found.length};
    return d < -0.995f ? rainImpactFloor : rainImpactSurface;
}
