// The V-Ray-side renderer: renders a prepared scene with one texture map on
// every object (or a map of its own per object, RenderOptions::objectMaps),
// calling the map's EvalColor for every camera hit through a shade context
// embedded in a VR::VRayContext, as V-Ray does.
//
// The map's Update is called once before the frame on the calling thread;
// then the frame is shaded tile by tile by `threads` workers of the tile
// scheduler (pv/tile_scheduler.h; on TBB's threads, so a frame starts
// none), each with its own ray context, spawn contexts and ray-server
// counters. A pixel is the mean of its pixel samples; a miss is (0, 0, 0,
// 0). With extraTexElement the colours handed to channel 1000 at camera
// hits are averaged into the film buffer "vrayextratex". With lit, the
// colours are lit by a sun as the shader-library renderer lights its
// images.
//
// The result depends only on the scene, the map and the options, not on the
// number of threads: every sample pattern is seeded by pixel, pixel sample
// and the sampler's sequence id.
//
// Thread safety: render() may run for different films concurrently only
// with different maps (Update writes the map).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pv/film.h"
#include "pv/pixel_window.h"
#include "pv/ray_scene.h"
#include "pv/texel_camera.h"

class Texmap;

namespace pv {
namespace vray {

// Name of the film buffer of the extra-texture render element.
constexpr const char* kExtraTexBuffer = "vrayextratex";

// How the renderer's adaptive sampler refines an estimate. It takes the
// minimum from two independently scrambled sequences, half from each; the
// spread of each half decides how many more samples the other sequence gets,
// so that the standard error of the result (the mean of the two means)
// reaches noiseThreshold, up to the cap. No sequence is extended on its own
// samples, which keeps the result unbiased. With a cap equal to the minimum
// the minimum comes from one sequence.
struct AdaptiveRule {
    // The standard error of the result that refinement aims for.
    float noiseThreshold = 0.01f;
    // At most maxSampleFactor x the minimum sample count per estimate.
    int maxSampleFactor = 4;
    // Refinement adds samples in steps of max(minBatch, minimum / 4), half
    // to each sequence.
    int minBatch = 4;
};

struct RenderOptions {
    int threads = 0;  // 0: all hardware threads
    int tileSize = 16;
    int pixelSamples = 1;  // camera samples per pixel (jittered when > 1)
    int evalsPerHit = 1;   // EvalColor calls per camera hit (V-Ray asks several times)
    bool extraTexElement = false;
    // Ray-type flags of the camera hits (VR::ray_flags), e.g. 1 << 22 to keep
    // maps from serving repeated evaluations from their caches.
    int cameraRayTypeFlags = 0;
    std::uint32_t seed = 0;  // decorrelates whole renders
    AdaptiveRule adaptive;
    // Lit: the map's colour at a camera hit times a sun term (0.45 ambient +
    // 0.55 diffuse, with a shadow ray), so the geometry reads in the image;
    // the extra-texture element stays unlit. Off: the map's colour itself
    // (false-colour output must stay exact).
    bool lit = false;
    Vec3f sun{-0.35f, 0.75f, 0.56f};  // towards the sun
    // The pixels to shade (empty: the whole frame); the film keeps the
    // frame's size and the pixels outside stay (0, 0, 0, 0). A pixel has the
    // same value as in a whole-frame render.
    PixelWindow window;
    // Eye-ray layers (pv/eye_layers.h) in two more film buffers.
    bool eyeLayers = false;
    // Called after each tile with the finished fraction (0..1) of the
    // window, from a render thread, never twice at once.
    std::function<void(double)> progress;
    // When given, the render threads test it before each pixel row; once it
    // is true the frame stops and render() returns false ("cancelled"). Any
    // thread may set it.
    const std::atomic<bool>* cancel = nullptr;
    // Per object (by its index in the scene's objects): the map its hits
    // evaluate instead of render()'s; null or beyond the end: that map. Each
    // map given here is updated before the frame too.
    std::vector<Texmap*> objectMaps;
};

struct RenderStats {
    std::uint64_t cameraHits = 0;
    std::uint64_t evalCalls = 0;
    std::uint64_t probeRays = 0;  // nearest-hit queries made by the map
    std::uint64_t samplerRuns = 0;
    std::uint64_t samples = 0;  // samples taken by the adaptive sampler
    int threads = 0;
    bool cancelled = false;  // stopped through RenderOptions::cancel
};

// Renders scene with map into film (resized to the scene's image size).
// False with a text when the camera of the scene is not valid, the window
// is not inside the frame, or the render was cancelled (the film then holds
// the rows finished so far).
bool render(const RayScene& scene, Texmap& map, const RenderOptions& options, Film* film,
            RenderStats* stats, std::string* error);

// The same with a texture-space camera instead of the scene's: film is the
// texture (texels' size), each texel the mean of the map's colours at its
// points on the surface (and the extra-texture element the mean of theirs),
// texels without any stay (0, 0, 0, 0). texels must describe an object of
// scene as it holds it. pixelSamples and eyeLayers do not apply (eye-ray
// layers are refused).
bool render_texels(const RayScene& scene, Texmap& map, const TexelCamera& texels,
                   const RenderOptions& options, Film* film, RenderStats* stats,
                   std::string* error);

}  // namespace vray
}  // namespace pv
