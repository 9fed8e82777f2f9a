// (a) Raw Embree nearest-hit throughput for exactly the probe rays one outer
//     pass shoots on the facade scene (recorded from a real shading run).
// (b) Patinova2 shading samples per second on the same points, per mode.
// (c) The ratio (b)/(a) as a counter: shading cost relative to its probes.
// (d) A whole render of the built-in scene at 1, 2 and all threads.
//
// The shader library is PV_WEATHERING_LIBRARY (or the default beside the
// renderer); pass --benchmark_filter to pick cases.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

#include "pv/facade_scene.h"
#include "pv/mr_renderer.h"
#include "pv/tile_scheduler.h"

namespace {

#ifdef PV_WEATHERING_LIBRARY
const char* kLibrary = PV_WEATHERING_LIBRARY;
#else
const char* kLibrary = "";
#endif

constexpr int kWidth = 160, kHeight = 120, kStride = 4;

struct Mode {
    const char* name;
    std::vector<std::pair<const char*, const char*>> sets;
};

// Flags values are the masked words the CLI would write (see common/option_flags.h).
#include "common/option_flags.h"
std::string flags(std::uint32_t bits) {
    return std::to_string(patinova::mask_flags(bits));
}

const std::vector<Mode>& modes() {
    using namespace patinova::flags;
    static const std::vector<Mode> m = {
        {"ao", {{"Flags", ""}}},
        {"ao_io", {{"Flags", ""}}},
        {"streaks_builtin", {{"Flags", ""}, {"Streak Ao Amount", "0.8"}}},
        {"sill_edge", {{"Flags", ""}, {"Sill Edge", "1"}}},
    };
    return m;
}
std::uint32_t mode_bits(int i) {
    using namespace patinova::flags;
    switch (i) {
        case 0:
            return kAmbientOcclusion;
        case 1:
            return kAmbientOcclusion | kInsideOcclusion;
        case 2:
            return kAmbientOcclusion | kStreakForAO | kStreakUseBuiltin;
        default:
            return kAmbientOcclusion;
    }
}

// One prepared frame per mode, with the shading points and the probes the
// shader traced on them.
struct Fixture {
    std::unique_ptr<pv::mr::Renderer> renderer;
    std::unique_ptr<pv::mr::Session> session;
    std::vector<std::pair<int, int>> pixels;  // pixels that hit geometry
    std::vector<pv::mr::ProbeRecord> probes;  // one shading run over them
    std::string error;
};

Fixture* fixture(int mode) {
    static std::map<int, std::unique_ptr<Fixture>> cache;
    auto& f = cache[mode];
    if (f) return f.get();
    f = std::make_unique<Fixture>();
    f->renderer = pv::mr::Renderer::create(kLibrary, &f->error);
    const miTag w = f->renderer->create_shader("Patinova2", &f->error);
    if (w == 0) return f.get();
    f->renderer->set_value(w, "Samples", "16", &f->error);
    f->renderer->set_value(w, "Flags", flags(mode_bits(mode)), &f->error);
    for (const auto& kv : modes()[mode].sets)
        if (std::string(kv.first) != "Flags")
            f->renderer->set_value(w, kv.first, kv.second, &f->error);
    f->renderer->set_material(w);
    pv::SceneDescription s = pv::make_facade_scene();
    s.width = kWidth;
    s.height = kHeight;
    f->session = f->renderer->begin(s, {}, &f->error);
    if (!f->session) return f.get();
    pv::Hit h;
    for (int y = 0; y < kHeight; y += kStride)
        for (int x = 0; x < kWidth; x += kStride)
            if (f->session->eye_hit(x, y, 0, &h)) f->pixels.emplace_back(x, y);
    f->session->record_probes(&f->probes);
    pv::Color4f c;
    for (auto [x, y] : f->pixels) f->session->shade_sample(x, y, 0, miRAY_EYE, &c);
    f->session->record_probes(nullptr);
    return f.get();
}

void BM_RawProbes(benchmark::State& state) {
    Fixture* f = fixture(int(state.range(0)));
    if (!f->session) {
        state.SkipWithError(f->error.c_str());
        return;
    }
    const pv::RayScene& scene = f->session->scene();
    std::size_t hits = 0;
    for (auto _ : state) {
        for (const pv::mr::ProbeRecord& p : f->probes) {
            pv::Hit h;
            hits += scene.intersect(p.org, p.dir, 0.0f, p.tfar,
                                    p.exclude.geom != pv::kNoId ? &p.exclude : nullptr, &h);
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f->probes.size()));
    state.counters["probes_per_point"] = double(f->probes.size()) / double(f->pixels.size());
    state.SetLabel(modes()[state.range(0)].name);
}

void BM_Shading(benchmark::State& state) {
    Fixture* f = fixture(int(state.range(0)));
    if (!f->session) {
        state.SkipWithError(f->error.c_str());
        return;
    }
    pv::Color4f c;
    const auto s0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (auto [x, y] : f->pixels) f->session->shade_sample(x, y, 0, miRAY_EYE, &c);
    const double shading_per_point =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count() /
        double(state.iterations()) / double(f->pixels.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f->pixels.size()));
    // (c) Raw time of the shader's own probes over the shading time: 1 means
    // the shader costs nothing beyond the rays it traces.
    const pv::RayScene& scene = f->session->scene();
    const auto t0 = std::chrono::steady_clock::now();
    int reps = 0;
    do {
        for (const pv::mr::ProbeRecord& p : f->probes) {
            pv::Hit h;
            benchmark::DoNotOptimize(
                scene.intersect(p.org, p.dir, 0.0f, p.tfar,
                                p.exclude.geom != pv::kNoId ? &p.exclude : nullptr, &h));
        }
        ++reps;
    } while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(200));
    const double raw_per_point =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps /
        double(f->pixels.size());
    state.counters["raw_probe_time_per_point_us"] = raw_per_point * 1e6;
    state.counters["raw_over_shading"] = raw_per_point / shading_per_point;
    state.SetLabel(modes()[state.range(0)].name);
}

void BM_Render(benchmark::State& state) {
    std::string err;
    auto r = pv::mr::Renderer::create(kLibrary, &err);
    const miTag w = r->create_shader("Patinova2", &err);
    if (w == 0) {
        state.SkipWithError(err.c_str());
        return;
    }
    r->set_material(w);
    pv::SceneDescription s = pv::make_facade_scene();
    pv::mr::RenderSettings rs;
    rs.threads = int(state.range(0));
    for (auto _ : state) {
        pv::mr::RenderResult out;
        r->render(s, rs, nullptr, &out, &err);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * s.width * s.height);
    state.counters["threads"] = pv::resolve_thread_count(rs.threads);
}

BENCHMARK(BM_RawProbes)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shading)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
