// Shading points per second through the map's V-Ray EvalColor, per reuse
// mode, with the renderer asking three times per hit (served from the result
// cache after the first) and with the cache bypassed (ray-type bit 22).
#include <cstdio>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "pv/facade_scene.h"
#include "pv/image_io.h"
#include "pv/ray_scene.h"
#include "vray/render.h"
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

// A false-colour image of the facade for reuse mode 1.
const std::string& baked_image() {
    static std::string path = [] {
        WeatheringTestMap map;
        patinova::vray::plain_weathering(map.rs);
        map.rs.reuseMode = 2;
        pv::vray::RenderOptions opt;
        opt.threads = 1;
        pv::Film film;
        std::string error;
        pv::vray::render(facade(), map, opt, &film, nullptr, &error);
        std::string p = "/tmp/patinova_vray_bench_" + std::to_string(::getpid()) + ".exr";
        pv::write_image(p, film.width(), film.height(), film.color().data(), &error);
        return p;
    }();
    return path;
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

}  // namespace

BENCHMARK_MAIN();
