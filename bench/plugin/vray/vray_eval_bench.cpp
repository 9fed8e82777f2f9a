// Shading points per second through the map's V-Ray EvalColor:
//   BM_EvalColor         per reuse mode, with the renderer asking three times
//                        per hit (served from the result cache after the
//                        first) and with the cache bypassed (ray-type bit 22);
//   BM_EvalColorMode     the real plug-in's map in the modes of the
//                        shader-library benchmark (plain AO, AO + IO, streaks
//                        with built-in noise, sill-edge pass), one evaluation
//                        per hit, three served by the cache, three bypassing it;
//   BM_VRayOverShaderLib the same map and samples through both renderer paths
//                        in one run: points per second of each and the ratio
//                        of their times per point;
//   BM_VRayFrameRatio    plain AO at 960 x 720 on all threads against the
//                        raw-Embree frame (bench/platform/render_core),
//                        interleaved: time per probe ray of each;
//   BM_ReuseSpeedup      the facade with preset 6 and Samples 32, lit:
//                        traced (reuse mode 0) against the lookup in the
//                        baked image (mode 1), and mode 1 on one thread
//                        against all;
//   BM_ReuseFrame        that mode-1 frame alone, on all threads and one.
// The first three single-threaded.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_median.h"
#include "pv/facade_scene.h"
#include "pv/image_io.h"
#include "pv/ray_scene.h"
#include "raw_embree_frame.h"
#include "vray/render.h"
#include "two_renderers.h"
#include "weathering_test_map.h"

namespace {

using patinova::vray::WeatheringTestMap;

const pv::RayScene& facade() {
    static pv::RayScene* scene = [] {
        pv::SceneDescription d = pv::make_facade_scene();
        d.width = 96;
        d.height = 72;
        auto* s = new pv::RayScene();
        std::string error;
        if (!s->build(d, &error)) std::fprintf(stderr, "scene: %s\n", error.c_str());
        return s;
    }();
    return *scene;
}

// A temporary file that is removed when the benchmark exits.
struct TempFile {
    std::string path;
    ~TempFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

// A false-colour image of the facade for reuse mode 1.
const std::string& baked_image() {
    static TempFile file{[] {
        WeatheringTestMap map;
        patinova::vray::plain_weathering(map.rs);
        map.rs.reuseMode = 2;
        pv::vray::RenderOptions opt;
        opt.threads = 1;
        pv::Film film;
        std::string error;
        pv::vray::render(facade(), map, opt, &film, nullptr, &error);
        const std::string p = (std::filesystem::temp_directory_path() /
                               ("patinova_vray_bench_" + std::to_string(::getpid()) + ".exr"))
                                  .string();
        pv::write_image(p, film.width(), film.height(), film.color().data(), &error);
        return p;
    }()};
    return file.path;
}

// args: reuse mode, evaluations per hit, bypass cache (0/1)
void BM_EvalColor(benchmark::State& state) {
    WeatheringTestMap map;
    patinova::vray::plain_weathering(map.rs);
    map.rs.reuseMode = static_cast<int>(state.range(0));
    if (map.rs.reuseMode == 1) map.rs.reuseFileName = baked_image();
    pv::vray::RenderOptions opt;
    opt.threads = 1;
    opt.evalsPerHit = static_cast<int>(state.range(1));
    opt.cameraRayTypeFlags = state.range(2) != 0 ? (1 << 22) : 0;
    opt.extraTexElement = map.rs.reuseMode >= 3;
    pv::Film film;
    std::string error;
    std::uint64_t points = 0, rays = 0;
    for (auto _ : state) {
        pv::vray::RenderStats stats;
        pv::vray::render(facade(), map, opt, &film, &stats, &error);
        points += stats.evalCalls;
        rays += stats.probeRays;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(points));
    state.counters["rays/point"] =
        benchmark::Counter(points ? static_cast<double>(rays) / points : 0.0);
}

BENCHMARK(BM_EvalColor)
    ->ArgNames({"mode", "evals", "nocache"})
    ->Args({0, 1, 0})
    ->Args({0, 3, 0})
    ->Args({0, 3, 1})
    ->Args({1, 3, 0})
    ->Args({2, 3, 0})
    ->Args({3, 3, 0})
    ->Args({4, 3, 0})
    ->Unit(benchmark::kMillisecond);

// --- The plug-in's map in the shader-library benchmark's modes -------------

struct PluginMode {
    const char* name;
    two_renderers::Settings settings;
};

const PluginMode kPluginModes[] = {
    {"ao", {{"AmbientOcclusion", "on"}, {"InsideOcclusion", "off"}}},
    {"ao_io", {{"AmbientOcclusion", "on"}, {"InsideOcclusion", "on"}}},
    {"streaks_builtin",
     {{"AmbientOcclusion", "on"},
      {"InsideOcclusion", "off"},
      {"StreakUseBuiltin", "on"},
      {"StreakForAO", "on"},
      {"StreakAoAmount", "80"}}},
    {"sill_edge",
     {{"AmbientOcclusion", "on"},
      {"InsideOcclusion", "off"},
      {"SillStyle", "1"},
      {"SillLength", "200cm"},
      {"SillWidth", "8"}}},
};

two_renderers::Settings plugin_settings(int mode) {
    two_renderers::Settings s = {{"Samples", "16"}, {"Radius", "30cm"}, {"Spread", "90"}};
    for (const auto& kv : kPluginModes[mode].settings) s.push_back(kv);
    return s;
}

pv::SceneDescription bench_scene() {
    pv::SceneDescription d = pv::make_facade_scene();
    d.width = 96;
    d.height = 72;
    return d;
}

// args: mode, evaluations per hit, bypass cache (0/1)
void BM_EvalColorMode(benchmark::State& state) {
    two_renderers::Host& host = two_renderers::Host::get();
    if (!host.ok()) {
        state.SkipWithError(host.error().c_str());
        return;
    }
    const int mode = static_cast<int>(state.range(0));
    std::string error;
    Texmap* map = host.NewMap(plugin_settings(mode), &error);
    if (map == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    GetCOREInterface()->SetCurrentRendererClassID(VRAY_RENDERER_CLASS_ID);
    pv::vray::RenderOptions opt;
    opt.threads = 1;
    opt.evalsPerHit = static_cast<int>(state.range(1));
    opt.cameraRayTypeFlags = state.range(2) != 0 ? (1 << 22) : 0;
    pv::Film film;
    std::uint64_t points = 0, rays = 0, hits = 0;
    for (auto _ : state) {
        pv::vray::RenderStats stats;
        pv::vray::render(facade(), *map, opt, &film, &stats, &error);
        points += stats.evalCalls;
        hits += stats.cameraHits;
        rays += stats.probeRays;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(points));
    state.counters["rays/hit"] = benchmark::Counter(hits ? static_cast<double>(rays) / hits : 0.0);
    state.counters["hits/s"] =
        benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kIsRate);
    state.SetLabel(kPluginModes[mode].name);
}

BENCHMARK(BM_EvalColorMode)
    ->ArgNames({"mode", "evals", "nocache"})
    ->ArgsProduct({{0, 1, 2, 3}, {1}, {0}})
    ->ArgsProduct({{0, 1, 2, 3}, {3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// One map, both renderer paths, one thread each: the V-Ray path renders the
// frame through the map's EvalColor, the shader-library path shades every
// pixel of a prepared session with the map's translation.
void BM_VRayOverShaderLib(benchmark::State& state) {
    two_renderers::Host& host = two_renderers::Host::get();
    if (!host.ok()) {
        state.SkipWithError(host.error().c_str());
        return;
    }
    const int mode = static_cast<int>(state.range(0));
    std::string error;
    Texmap* map = host.NewMap(plugin_settings(mode), &error);
    two_renderers::MentalRayPath mr;
    if (map == nullptr || !mr.prepare(*map, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const pv::SceneDescription desc = bench_scene();
    pv::mr::RenderSettings settings;
    settings.threads = 1;
    std::unique_ptr<pv::mr::Session> session = mr.renderer().begin(desc, settings, &error);
    if (!session) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The shader library's probes per point, from one recorded pass.
    std::vector<pv::mr::ProbeRecord> probes;
    std::uint64_t recordedPoints = 0;
    session->record_probes(&probes);
    {
        pv::Color4f c;
        for (int y = 0; y < desc.height; ++y)
            for (int x = 0; x < desc.width; ++x)
                recordedPoints += session->shade_sample(x, y, 0, miRAY_EYE, &c) ? 1 : 0;
    }
    session->record_probes(nullptr);
    pv::vray::RenderOptions opt;
    opt.threads = 1;
    pv::Film film;
    std::uint64_t vRays = 0;
    double tv = 0, tm = 0;
    std::uint64_t vPoints = 0, mPoints = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        pv::vray::RenderStats stats;
        pv::vray::render(session->scene(), *map, opt, &film, &stats, &error);
        auto t1 = std::chrono::steady_clock::now();
        pv::Color4f c;
        for (int y = 0; y < desc.height; ++y)
            for (int x = 0; x < desc.width; ++x)
                mPoints += session->shade_sample(x, y, 0, miRAY_EYE, &c) ? 1 : 0;
        auto t2 = std::chrono::steady_clock::now();
        tv += std::chrono::duration<double>(t1 - t0).count();
        tm += std::chrono::duration<double>(t2 - t1).count();
        vPoints += stats.cameraHits;
        vRays += stats.probeRays;
    }
    state.counters["vray_rays/point"] = static_cast<double>(vRays) / vPoints;
    const double mrRaysPerPoint =
        recordedPoints ? static_cast<double>(probes.size()) / recordedPoints : 0.0;
    state.counters["shaderlib_rays/point"] = mrRaysPerPoint;
    // Time per probe ray of each path: what the evaluation costs beyond the
    // number of directions the adaptive sampler chooses.
    if (vRays > 0 && mrRaysPerPoint > 0)
        state.counters["vray_over_shaderlib_per_ray"] =
            (tv / vRays) / (tm / (mrRaysPerPoint * mPoints));
    state.counters["vray_points/s"] = vPoints / tv;
    state.counters["shaderlib_points/s"] = mPoints / tm;
    state.counters["vray_over_shaderlib"] = (tv / vPoints) / (tm / mPoints);
    state.SetLabel(kPluginModes[mode].name);
}

BENCHMARK(BM_VRayOverShaderLib)
    ->ArgNames({"mode"})
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);

using pv_bench::median;

// Plain AO through the real plug-in's map on all threads (threads 0) or one,
// at width x (3/4 width) (Samples 16, radius 50 cm, spread 90, no bias,
// flat), and the raw-Embree frame with 16 cosine probes of 50 cm per hit,
// one after the other in each iteration, both whole (scene build and frame).
// The adaptive sampler may take more directions than the minimum, so the
// figure that matters is the time per probe ray; the counters are medians
// over the iterations.
void BM_VRayFrameRatio(benchmark::State& state) {
    two_renderers::Host& host = two_renderers::Host::get();
    if (!host.ok()) {
        state.SkipWithError(host.error().c_str());
        return;
    }
    const int probes = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    std::string error;
    Texmap* map = host.NewMap({{"Samples", std::to_string(probes)},
                               {"Radius", "50cm"},
                               {"Spread", "90"},
                               {"AmbientOcclusion", "on"},
                               {"InsideOcclusion", "off"}},
                              &error);
    if (map == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    pv::SceneDescription desc = pv::make_facade_scene();
    desc.width = static_cast<int>(state.range(2));
    desc.height = desc.width * 3 / 4;
    // The raw probes start where the map's do: its default surface offset
    // (3 mm) along the normal.
    constexpr float kMapSurfaceOffsetMm = 3.0f;
    const pv_bench::ProbeSettings raw_probes{probes, 50.0f,
                                             pv_bench::probe_offset(desc, kMapSurfaceOffsetMm)};
    using clock = std::chrono::steady_clock;
    auto ms = [](clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    std::vector<double> raw_ms, vray_ms, raw_ray_ns, vray_ray_ns, ratio, rays_per_hit;
    for (auto _ : state) {
        const auto t0 = clock::now();
        pv_bench::RawEmbreeFrame raw;
        if (!raw.build(desc)) {
            state.SkipWithError("raw Embree scene");
            return;
        }
        benchmark::DoNotOptimize(raw.frame(raw_probes, threads));
        const auto t1 = clock::now();
        pv::RayScene scene;
        pv::vray::RenderStats stats;
        pv::Film film;
        if (!scene.build(desc, &error) ||
            !two_renderers::render_vray(scene, *map, threads, &film, &stats, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const auto t2 = clock::now();
        // Both frames see the same eye rays; the map may take more
        // directions than asked, so the rays are compared per ray below.
        if (raw.last_counts().eye_hits != stats.cameraHits) {
            state.SkipWithError(("eye hits differ: " + std::to_string(raw.last_counts().eye_hits) +
                                 " (raw) against " + std::to_string(stats.cameraHits) + " (map)")
                                    .c_str());
            return;
        }
        raw_ms.push_back(ms(t1 - t0));
        vray_ms.push_back(ms(t2 - t1));
        const double rn =
            1e6 * ms(t1 - t0) / double(std::max<std::uint64_t>(1, raw.last_counts().probes));
        const double vn = 1e6 * ms(t2 - t1) / double(std::max<std::uint64_t>(1, stats.probeRays));
        raw_ray_ns.push_back(rn);
        vray_ray_ns.push_back(vn);
        ratio.push_back(rn / vn);
        rays_per_hit.push_back(double(stats.probeRays) /
                               double(std::max<std::uint64_t>(1, stats.cameraHits)));
    }
    state.counters["raw_ms"] = median(raw_ms);
    state.counters["vray_ms"] = median(vray_ms);
    state.counters["raw_ns_per_ray"] = median(raw_ray_ns);
    state.counters["vray_ns_per_ray"] = median(vray_ray_ns);
    state.counters["raw_over_vray_per_ray"] = median(ratio);
    state.counters["vray_rays_per_hit"] = median(rays_per_hit);
}

// The facade and a map of preset 6 at 32 samples whose reuse image is
// baked to a temporary file (removed with the fixture), left in reuse mode 1;
// false with the reason.
struct ReuseFixture {
    Texmap* map = nullptr;
    pv::RayScene scene;
    TempFile baked;
    pv::vray::RenderOptions opt;
    pv::Film film;
};

bool prepare_reuse(const std::string& name, ReuseFixture* f, std::string* error) {
    two_renderers::Host& host = two_renderers::Host::get();
    if (!host.ok()) {
        *error = host.error();
        return false;
    }
    patinova_maps::PluginBridge& bridge = host.bridge();
    f->map = bridge.new_map(error);
    if (f->map == nullptr || !bridge.apply_preset(f->map, "6", error) ||
        !bridge.set_parameter(f->map, "Samples=32", error))
        return false;
    if (!f->scene.build(pv::make_facade_scene(), error)) return false;
    GetCOREInterface()->SetCurrentRendererClassID(VRAY_RENDERER_CLASS_ID);
    f->baked.path = (std::filesystem::temp_directory_path() /
                     (name + "_" + std::to_string(::getpid()) + ".exr"))
                        .string();
    return bridge.set_parameter(f->map, "ReuseMode=2", error) &&
           pv::vray::render(f->scene, *f->map, f->opt, &f->film, nullptr, error) &&
           pv::write_image(f->baked.path, f->film.width(), f->film.height(), f->film.color().data(),
                           error) &&
           bridge.set_parameter(f->map, "PatinovaFilename=" + f->baked.path, error) &&
           bridge.set_parameter(f->map, "ReuseMode=1", error);
}

// Per iteration: a traced frame on all threads, a reuse frame on all threads
// and a reuse frame on one, each a whole render() (the map's Update and the
// frame); counters are medians over the iterations.
void BM_ReuseSpeedup(benchmark::State& state) {
    ReuseFixture f;
    std::string error;
    if (!prepare_reuse("patinova_reuse_bench", &f, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    patinova_maps::PluginBridge& bridge = two_renderers::Host::get().bridge();
    Texmap* map = f.map;
    pv::RayScene& scene = f.scene;
    pv::vray::RenderOptions& opt = f.opt;
    pv::Film& film = f.film;
    opt.lit = true;
    using clock = std::chrono::steady_clock;
    auto timed = [&](int mode, int threads, double* ms) {
        if (!bridge.set_parameter(map, "ReuseMode=" + std::to_string(mode), &error)) return false;
        opt.threads = threads;
        const auto t0 = clock::now();
        const bool r = pv::vray::render(scene, *map, opt, &film, nullptr, &error);
        *ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        return r;
    };
    std::vector<double> m0, m1, m1one, speedup, scaling;
    for (auto _ : state) {
        double a = 0, b = 0, c = 0;
        if (!timed(0, 0, &a) || !timed(1, 0, &b) || !timed(1, 1, &c)) {
            state.SkipWithError(error.c_str());
            return;
        }
        m0.push_back(a);
        m1.push_back(b);
        m1one.push_back(c);
        speedup.push_back(a / b);
        scaling.push_back(c / b);
    }
    state.counters["mode0_ms"] = median(m0);
    state.counters["mode1_ms"] = median(m1);
    state.counters["mode1_1thread_ms"] = median(m1one);
    state.counters["mode0_over_mode1"] = median(speedup);
    state.counters["mode1_scaling"] = median(scaling);
}

BENCHMARK(BM_ReuseSpeedup)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reuse-mode-1 frame of BM_ReuseSpeedup alone, one render() per
// iteration on the given number of threads (0: all), for profiles and for
// the frame's fixed cost: the fastest iteration is the counter "min_ms".
void BM_ReuseFrame(benchmark::State& state) {
    ReuseFixture f;
    std::string error;
    if (!prepare_reuse("patinova_reuse_frame_bench", &f, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Texmap* map = f.map;
    pv::RayScene& scene = f.scene;
    pv::vray::RenderOptions& opt = f.opt;
    pv::Film& film = f.film;
    opt.lit = true;
    opt.threads = static_cast<int>(state.range(0));
    auto process_cpu_ms = [] {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return 1e3 * static_cast<double>(ts.tv_sec) + 1e-6 * static_cast<double>(ts.tv_nsec);
    };
    double best = 1e30;
    std::vector<double> cpu;
    for (auto _ : state) {
        const double c0 = process_cpu_ms();
        const auto t0 = std::chrono::steady_clock::now();
        if (!pv::vray::render(scene, *map, opt, &film, nullptr, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        best = std::min(
            best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                      .count());
        cpu.push_back(process_cpu_ms() - c0);
    }
    state.counters["min_ms"] = best;
    // CPU time of all threads per frame (median): against the one-thread
    // frame, what running in parallel costs beyond waiting.
    state.counters["cpu_ms"] = median(cpu);
}

BENCHMARK(BM_ReuseFrame)
    ->ArgNames({"threads"})
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 240 x 180 on one thread is small enough for callgrind.
BENCHMARK(BM_VRayFrameRatio)
    ->ArgNames({"probes", "threads", "width"})
    ->Args({16, 0, 960})
    ->Args({16, 1, 960})
    ->Args({16, 1, 240})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
