/*
 * Renders a frame by evaluating texture maps at surface hits, either through the scene's camera or
 * at the surface points of a texture's texels. Both entry points supply a per-pixel function and
 * leave the rest to run_frame, which validates the input, updates the maps, sets up one context
 * per worker and runs the tiles. For each pixel, run_frame passes in a shade callback; the pixel
 * function finds the hits, calls shade for each and returns the mean. Counters are kept per worker
 * and summed after the tiles have run.
 */
#include "vray/render.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "max/texmap.h"
#include "pv/camera.h"
#include "pv/eye_layers.h"
#include "pv/tile_scheduler.h"
#include "render_context.h"
#include "sample_sequence.h"

namespace pv {
namespace vray {

namespace {

// 0.45 ambient + 0.55 x the unshadowed cosine towards the sun.
float sun_light(const RayScene& scene, const Hit& hit, const Vec3f& dir, const Vec3f& sun) {
    Normal3f n = hit.normal, ng = hit.normal_geom;
    face_ray(dir, n, ng);
    float k = std::fmax(0.0f, dot(n, sun));
    // An interpolated normal can lean towards the sun while the face itself points away. Requiring
    // both keeps such faces dark and saves their shadow ray.
    if (k > 0.0f && dot(ng, sun) > 0.0f) {
        const PrimitiveRef self{hit.geom, hit.prim};
        Hit blocker;
        // The ray starts 0.01 off the face and is also given the primitive it leaves, so that the
        // surface does not shadow itself.
        if (scene.intersect(hit.point + to_vec(ng) * 0.01f, sun, 0.0f, 3.0e38f, &self, &blocker))
            k = 0.0f;
    } else {
        k = 0.0f;
    }
    // An unshadowed cosine of 0.5 gives 0.725; full shadow still leaves 0.45.
    return 0.45f + 0.55f * k;
}

// The frame's shared work around a pixel loop: the camera, the film and its
// buffers, one ray context per worker, the tiles, the counters and the
// statistics. shadePixel(shade, x, y, tile) shades one pixel, where
// shade(hit, dir, rx, ry, seed, &sum, &extraSum) shades one camera hit with
// the tile's context and adds its colour and extra-texture value.
template <class ShadePixel>
bool run_frame(const RayScene& scene, Texmap& map, const RenderOptions& options, int width,
               int height, Film* film, RenderStats* stats, std::string* error,
               ShadePixel&& shadePixel) {
    const SceneDescription& desc = scene.description();
    Camera camera;
    const char* why = nullptr;
    // Created for texel frames too, so an invalid scene camera makes render_texels fail as well.
    // All these checks come before the maps are updated and the film is reset, so a refused call
    // leaves both as they were.
    if (!Camera::create(desc.camera, width, height, &camera, &why)) {
        if (error) *error = std::string("camera: ") + (why ? why : "not valid");
        return false;
    }
    if (film == nullptr) {
        if (error) *error = "no film given";
        return false;
    }
    if (!check_film_size(
            width, height,
            (options.extraTexElement ? 1 : 0) + (options.eyeLayers ? kEyeLayerBuffers : 0), error))
        return false;

    if (!options.window.empty() && !check_window_in_frame(options.window, width, height, error))
        return false;

    // The renderer prepares the map for the frame, as the host does.
    Interval valid = FOREVER;
    // Runs on the calling thread before any worker evaluates a map. The shared map is skipped in
    // the loop so that it is not updated a second time.
    map.Update(0, valid);
    for (Texmap* m : options.objectMaps)
        if (m != nullptr && m != &map) m->Update(0, valid);
    auto mapOf = [&](std::uint32_t geom) -> Texmap& {
        return geom < options.objectMaps.size() && options.objectMaps[geom] != nullptr
                   ? *options.objectMaps[geom]
                   : map;
    };

    film->reset(width, height);
    std::vector<Color4f>* extraBuffer = nullptr;
    if (options.extraTexElement) {
        film->add_buffer(kExtraTexBuffer);
        extraBuffer = film->buffer(kExtraTexBuffer);
    }
    if (options.eyeLayers) add_eye_layer_buffers(film);

    // Every object is a node with an object id (its label; 0 when none).
    std::vector<VR::HitNode> nodes(scene.object_count());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].hasObjectId = 1;
        nodes[i].objectId = scene.object(static_cast<std::uint32_t>(i)).label;
    }

    RenderGlobalContext global;
    global.devWidth = width;
    global.devHeight = height;
    global.devAspect = 1.0f;

    const int threads = resolve_thread_count(options.threads);
    // The contexts are handed the addresses of nodes, camera and global. Being declared after
    // them, they are destroyed first; keep that order.
    std::vector<std::unique_ptr<RenderThreadContext>> contexts;
    contexts.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i)
        contexts.emplace_back(
            new RenderThreadContext(&scene, &nodes, &camera, &global, &options, i, threads));
    // Written on every camera hit: each thread's pair on a cache line of its own.
    struct alignas(64) ThreadCounters {
        std::uint64_t hits = 0;
        std::uint64_t evals = 0;
    };
    std::vector<ThreadCounters> counters(static_cast<std::size_t>(threads));

    const int evalsPerHit = options.evalsPerHit > 0 ? options.evalsPerHit : 1;
    const Vec3f sun = normalize(options.sun);

    // Worker k of the tile scheduler (pv/tile_scheduler.h) renders with
    // context k, whose index stays k for the frame; workers take tiles from
    // a shared counter.
    const int tileSize = options.tileSize > 0 ? options.tileSize : 16;
    const PixelWindow window = window_or_full(options.window, width, height);
    const int tileTotal = tile_count(window, tileSize);
    std::atomic<int> tilesDone{0};
    std::mutex progressMutex;
    auto cancelled = [&options] {
        // Relaxed order is enough because the flag publishes no other data.
        return options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed);
    };
    auto shadeTile = [&](const Tile& tile) {
        // tile.thread selects both the context and the counters, so shading a hit needs no lock as
        // long as no two tiles run under one thread index at once.
        RenderThreadContext& ctx = *contexts[static_cast<std::size_t>(tile.thread)];
        ThreadCounters& count = counters[static_cast<std::size_t>(tile.thread)];
        auto shade = [&](const Hit& hit, const Vec3f& dir, float rx, float ry, std::uint32_t seed,
                         Color4f* sum, Color4f* extraSum) {
            ++count.hits;
            // Loads the hit into the worker's context; it must precede EvalColor, which reads the
            // hit through hitShadeContext().
            ctx.beginHit(hit, dir, rx, ry, seed);
            AColor c;
            Texmap& hitMap = mapOf(hit.geom);
            // Repeated evaluations are not averaged: the last colour is kept, while evals counts
            // them all.
            for (int e = 0; e < evalsPerHit; ++e) c = hitMap.EvalColor(ctx.hitShadeContext());
            count.evals += static_cast<std::uint64_t>(evalsPerHit);
            // Scales r, g and b; alpha and the extra-texture value are left alone.
            if (options.lit) {
                const float light = sun_light(scene, hit, dir, sun);
                c.r *= light;
                c.g *= light;
                c.b *= light;
            }
            // One NaN or infinity would spoil the whole pixel's sum. The colour becomes zero, yet
            // the sample still counts in the mean.
            if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) ||
                !std::isfinite(c.a))
                c = AColor(0.0f, 0.0f, 0.0f, 0.0f);
            *sum = *sum + Color4f{c.r, c.g, c.b, c.a};
            // The 1 counts the hits that set an extra colour, so after scaling the fourth
            // component is their share: 3 of 4 samples give 0.75.
            if (ctx.extraSet)
                *extraSum = *extraSum + Color4f{ctx.extra.r, ctx.extra.g, ctx.extra.b, 1};
        };
        for (int y = tile.y0; y < tile.y1; ++y) {
            if (cancelled()) return;
            for (int x = tile.x0; x < tile.x1; ++x) {
                Color4f extraSum{0, 0, 0, 0};
                float inv = 0.0f;
                // inv is the reciprocal of the sample count the pixel function used, so the
                // extra-texture sum is divided by the same number as the colour.
                film->at(x, y) = shadePixel(shade, camera, x, y, &extraSum, &inv);
                if (extraBuffer != nullptr)
                    (*extraBuffer)[std::size_t(y) * width + x] = extraSum * inv;
            }
        }
    };
    // The tile scheduler's workers: worker k shades with ray context k.
    run_tiles(window, tileSize, threads, [&](const Tile& tile) {
        shadeTile(tile);
        // fetch_add returns the value before the addition, hence the + 1 to include this tile.
        const int done = tilesDone.fetch_add(1) + 1;
        if (options.progress) {
            std::lock_guard<std::mutex> lock(progressMutex);
            options.progress(static_cast<double>(done) / static_cast<double>(tileTotal));
        }
        return !cancelled();
    });

    // Filled in for a cancelled frame too, covering the work done so far. Plain reads suffice here
    // because the workers' tiles are over.
    if (stats != nullptr) {
        *stats = RenderStats();
        stats->threads = threads;
        for (int i = 0; i < threads; ++i) {
            stats->cameraHits += counters[static_cast<std::size_t>(i)].hits;
            stats->evalCalls += counters[static_cast<std::size_t>(i)].evals;
            stats->probeRays += contexts[static_cast<std::size_t>(i)]->server.queries;
            stats->samplerRuns += contexts[static_cast<std::size_t>(i)]->samplerRuns;
            stats->samples += contexts[static_cast<std::size_t>(i)]->samples;
        }
        stats->cancelled = cancelled();
    }
    if (cancelled()) {
        if (error) *error = "cancelled";
        return false;
    }
    return true;
}

// The scramble seed of sample s of pixel (x, y).
std::uint32_t pixel_seed(const RenderOptions& options, int x, int y, int s) {
    // Built from the render seed, the pixel and the sample number alone, so neither tile order nor
    // thread index can change the result.
    return hash_combine(
        hash_combine(hash_combine(options.seed, std::uint32_t(x)), std::uint32_t(y)),
        std::uint32_t(s));
}

}  // namespace

bool render(const RayScene& scene, Texmap& map, const RenderOptions& options, Film* film,
            RenderStats* stats, std::string* error) {
    const SceneDescription& desc = scene.description();
    const int spp = options.pixelSamples > 0 ? options.pixelSamples : 1;
    const float invSpp = 1.0f / static_cast<float>(spp);
    auto shadePixel = [&](auto& shade, const Camera& camera, int x, int y, Color4f* extraSum,
                          float* inv) {
        Color4f sum{0, 0, 0, 0};
        EyeLayerPixel eye;
        for (int s = 0; s < spp; ++s) {
            const std::uint32_t seed = pixel_seed(options, x, y, s);
            float jx = 0.5f, jy = 0.5f;
            // A single sample goes through the pixel centre, so pixel 12 is sampled at 12.5. With
            // more, the offsets depend on s and the render seed but not on the pixel: every pixel
            // uses the same pattern.
            if (spp > 1) {
                jx = static_cast<float>(sequence_value(std::uint32_t(s), 0, hash_u32(options.seed)));
                jy = static_cast<float>(sequence_value(std::uint32_t(s), 1, hash_u32(options.seed)));
            }
            const float rx = static_cast<float>(x) + jx;
            const float ry = static_cast<float>(y) + jy;
            const Vec3f dir = camera.ray_direction(rx, ry);
            Hit hit;
            const bool hitAny =
                scene.intersect(camera.position(), dir, 0.0f, 3.0e38f, nullptr, &hit);
            // Comes before the miss test because the eye layers record misses as well.
            if (options.eyeLayers)
                eye.add(camera, hitAny ? &hit : nullptr, dir,
                        hitAny ? scene.object(hit.geom).label : 0u);
            // A miss adds nothing but stays in the divisor: 3 hits of alpha 1 out of 4 samples
            // give a pixel alpha of 0.75.
            if (!hitAny) continue;
            shade(hit, dir, rx, ry, seed, &sum, extraSum);
        }
        if (options.eyeLayers) eye.store(film, x, y);
        *inv = invSpp;
        return sum * invSpp;
    };
    return run_frame(scene, map, options, desc.width, desc.height, film, stats, error, shadePixel);
}

bool render_texels(const RayScene& scene, Texmap& map, const TexelCamera& texels,
                   const RenderOptions& options, Film* film, RenderStats* stats,
                   std::string* error) {
    if (options.eyeLayers) {
        if (error) *error = "a texture-space frame has no eye-ray layers";
        return false;
    }
    auto shadePixel = [&](auto& shade, const Camera&, int x, int y, Color4f* extraSum,
                          float* inv) {
        Color4f sum{0, 0, 0, 0};
        int count = 0;
        for (int s = 0; s < TexelCamera::samples(); ++s) {
            TexelHit th;
            // Unlike a camera miss, a sample point off the surface is left out of the count, so
            // texels at the border of a chart are not darkened: 2 valid points are divided by 2.
            if (!texels.sample(x, y, s, &th)) continue;
            shade(th.hit, th.dir, th.raster_x, th.raster_y, pixel_seed(options, x, y, s), &sum,
                  extraSum);
            ++count;
        }
        *inv = count > 0 ? 1.0f / static_cast<float>(count) : 0.0f;
        // With no valid point, both the sum and the factor are 0, and the texel stays (0, 0, 0, 0)
        // without a division by zero.
        return sum * *inv;
    };
    return run_frame(scene, map, options, texels.width(), texels.height(), film, stats, error,
                     shadePixel);
}

}  // namespace vray
}  // namespace pv
