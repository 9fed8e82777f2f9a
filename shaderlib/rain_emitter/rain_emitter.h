// rainEmitter: the rain emitter shader. Its first call in a render shoots the
// drops from a rectangle high above the scene, lets each fall in noise-length
// segments until it hits geometry, runs the impact test, stores the visible
// drops in g_rainDropStore and writes the particle file. Later calls in the
// same render return dark grey at once.
//
// Scene scale: the rectangle spans x -900..900, y -200..200 at z = 1900
// (internal units); drops fall along -z, so the scene below that rectangle
// receives the rain. The camera is the camera-space origin.
//
// The emitting call flies the drops on as many threads of its own as the
// renderer shades the frame on (mi_render_threads): each drop's random numbers are
// fixed by its index, and the drops are merged in emission order, so the
// store, the log and the particle file are the same for any thread count.
//
// Thread safety: called from every render thread; the test and increment of
// rainEmittedCount are done under the state's global lock, so exactly one
// call per render emits. The store is written by that call's thread alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mi/mi_shader.h"
#include "mi_binding/mi_export.h"

// Parameter record as declared to the renderer: the drop count first, the
// maximal flight length 28 bytes from the start.
struct rainEmitterParams {
    miInteger count;      // drops to emit
    miInteger unused[6];  // declared, never read
    miScalar max_flight;  // maximal flight length (internal units)
};
static_assert(offsetof(rainEmitterParams, count) == 0, "drop count first");
static_assert(offsetof(rainEmitterParams, max_flight) == 28, "flight length at byte 28");
static_assert(sizeof(rainEmitterParams) == 32, "rainEmitterParams layout");

// Above 0 once the emission of the current shader instance has been done or
// is running; guarded by the renderer's global lock.
extern std::int32_t rainEmittedCount;

// Emission constants (internal units).
constexpr miScalar kRainScale = 0.1f;
constexpr miScalar kRainSegmentLength = 20000.0f;
constexpr miScalar kRainFirstDirectionBias = -10.0f;
constexpr miScalar kRainDirectionality = 0.9991f;
constexpr int kRainProgressEvery = 50000;

MI_EXPORT int rainEmitter_version(void);
// Asks the renderer for per-instance init and exit calls.
MI_EXPORT miBoolean rainEmitter_init(miState* state, void* params, miBoolean* instance_init_req);
// An instance exit (params present) lets the next render emit again.
MI_EXPORT miBoolean rainEmitter_exit(miState* state, void* params);
MI_EXPORT miBoolean rainEmitter(miColor* result, miState* state, void* params);
