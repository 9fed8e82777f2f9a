// (a) Raw Embree nearest-hit throughput for exactly the probe rays one outer
//     pass shoots on the facade scene (recorded from a real shading run).
// (b) Patinova2 shading samples per second on the same points, per mode.
// (c) The ratio (b)/(a) as a counter: shading cost relative to its probes.
// (d) A whole render of the built-in scene at 1, 2 and all threads.
// (e) Frames of plain ambient occlusion against the raw-Embree baseline of
//     raw_embree_frame.h (same scene, camera, probe count and radius),
//     interleaved in one run: the ratio raw time / Patinova2 time.
//
// The shader library is PV_WEATHERING_LIBRARY (or the default beside the
// renderer); pass --benchmark_filter to pick cases.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>

#include "bench_median.h"
#include "pv/facade_scene.h"
#include "pv/mr_renderer.h"
#include "pv/tile_scheduler.h"
#include "raw_embree_frame.h"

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

const std::vector<std::pair<const char*, const char*>>& plain_settings() {
    static const std::vector<std::pair<const char*, const char*>> v = {
        {"Samples", "16"},      {"Iradius", "30"},
        {"Ispread", "80"},      {"biasMode", "0"},
        {"biasZ", "0"},         {"Streak Size", "1"},
        {"Streak Ao Len", "0"}, {"Streak Ao Amount", "0.5"}};
    return v;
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
    // The plain settings these figures have always used, whatever the
    // declared defaults: 16 samples, radius 30 cm, spread 80, no bias, no
    // bump handling; streaks of size 1 with the default wash length.
    bool ok = true;
    for (const auto& kv : plain_settings())
        ok = ok && f->renderer->set_value(w, kv.first, kv.second, &f->error);
    ok = ok && f->renderer->set_value(w, "Flags", flags(mode_bits(mode)), &f->error);
    for (const auto& kv : modes()[mode].sets)
        if (std::string(kv.first) != "Flags")
            ok = ok && f->renderer->set_value(w, kv.first, kv.second, &f->error);
    if (!ok) return f.get();  // no session: the benchmarks report f->error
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

// One replay of the recorded probes; the number of hits.
std::size_t raw_pass(const Fixture& f) {
    const pv::RayScene& scene = f.session->scene();
    std::size_t hits = 0;
    for (const pv::mr::ProbeRecord& p : f.probes) {
        pv::Hit h;
        hits += scene.intersect(p.org, p.dir, 0.0f, p.tfar,
                                p.exclude.geom != pv::kNoId ? &p.exclude : nullptr, &h);
    }
    return hits;
}

// One shading sample on every point.
void shading_pass(Fixture& f) {
    pv::Color4f c;
    for (auto [x, y] : f.pixels) f.session->shade_sample(x, y, 0, miRAY_EYE, &c);
    benchmark::DoNotOptimize(c);
}

void BM_RawProbes(benchmark::State& state) {
    Fixture* f = fixture(int(state.range(0)));
    if (!f->session) {
        state.SkipWithError(f->error.c_str());
        return;
    }
    std::size_t hits = 0;
    for (auto _ : state) hits += raw_pass(*f);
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
    for (auto _ : state) shading_pass(*f);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f->pixels.size()));
    // (c) Raw time of the shader's own probes over the shading time: 1 means
    // the shader costs nothing beyond the rays it traces. Raw and shading
    // passes alternate for about 300 ms, so a change of machine load affects
    // both sides alike.
    using clock = std::chrono::steady_clock;
    clock::duration raw{}, shading{};
    std::size_t hits = 0;
    const auto start = clock::now();
    do {
        const auto t0 = clock::now();
        hits += raw_pass(*f);
        const auto t1 = clock::now();
        shading_pass(*f);
        const auto t2 = clock::now();
        raw += t1 - t0;
        shading += t2 - t1;
    } while (clock::now() - start < std::chrono::milliseconds(300));
    benchmark::DoNotOptimize(hits);
    const double passes_raw = std::chrono::duration<double>(raw).count();
    const double passes_shading = std::chrono::duration<double>(shading).count();
    state.counters["raw_over_shading"] = passes_raw / passes_shading;
    state.SetLabel(modes()[state.range(0)].name);
}

// The eye ray every shading sample starts with (not a probe): its share of a
// shading sample, to read (c) against.
void BM_EyeRays(benchmark::State& state) {
    Fixture* f = fixture(0);
    if (!f->session) {
        state.SkipWithError(f->error.c_str());
        return;
    }
    std::size_t hits = 0;
    for (auto _ : state) {
        for (auto [x, y] : f->pixels) {
            pv::Hit h;
            hits += f->session->eye_hit(x, y, 0, &h);
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f->pixels.size()));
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
    // The whole render, and as counters its serial preparation (scene build,
    // shader init) and the tiled frame, whose scaling is what threads change.
    using clock = std::chrono::steady_clock;
    clock::duration prepare{}, frame{};
    for (auto _ : state) {
        const auto t0 = clock::now();
        std::unique_ptr<pv::mr::Session> session = r->begin(s, rs, &err);
        if (!session) {
            state.SkipWithError(err.c_str());
            return;
        }
        const auto t1 = clock::now();
        bool cancelled = false;
        session->render_frame(nullptr, &cancelled);
        const auto t2 = clock::now();
        session->finish();
        prepare += t1 - t0;
        frame += t2 - t1;
    }
    const double n = double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * s.width * s.height);
    state.counters["threads"] = pv::resolve_thread_count(rs.threads);
    state.counters["prepare_ms"] = std::chrono::duration<double, std::milli>(prepare).count() / n;
    state.counters["frame_ms"] = std::chrono::duration<double, std::milli>(frame).count() / n;
}

// The check that both frames traced the same rays: the same eye rays and
// eye hits, the same number of probes, and probe hits that agree within
// sampling noise (the two sides draw different points of one cosine
// distribution). Empty when they agree, else what differs.
std::string different_rays(const pv::mr::FrameRayCounts& raw, const pv::mr::FrameRayCounts& pv) {
    auto pair = [](const char* what, std::uint64_t a, std::uint64_t b) {
        return std::string(what) + " " + std::to_string(a) + " (raw) against " +
               std::to_string(b) + " (Patinova2)";
    };
    if (raw.eye_rays != pv.eye_rays) return pair("eye rays", raw.eye_rays, pv.eye_rays);
    if (raw.eye_hits != pv.eye_hits) return pair("eye hits", raw.eye_hits, pv.eye_hits);
    if (raw.probes != pv.probes) return pair("probes", raw.probes, pv.probes);
    // Five standard errors of the difference of two hit fractions of n probes.
    const double n = double(std::max<std::uint64_t>(1, raw.probes));
    const double f = double(raw.probe_hits + pv.probe_hits) / (2.0 * n);
    const double allowed = 5.0 * std::sqrt(2.0 * f * (1.0 - f) / n) * n + 1.0;
    if (std::fabs(double(raw.probe_hits) - double(pv.probe_hits)) > allowed)
        return pair("probe hits", raw.probe_hits, pv.probe_hits);
    return {};
}

// (e) Plain ambient occlusion at width x height (960 x 720 in BM_FrameRatio),
// one eye ray per pixel, on all threads (threads 0) or one: "Samples" cosine
// probes (spread 90, no bias) of radius 50 cm per hit from 1 mm off the
// surface, flat colours. Each iteration renders the raw-Embree frame and the
// Patinova2 frame one after the other, both whole (scene build, frame and,
// for Patinova2, shader init and exit); the counters are medians over the
// iterations, so a change of machine load shows on both sides alike. Every
// iteration checks that both traced the same rays (different_rays).
void frame_ratio(benchmark::State& state, int width, int height) {
    const int probes = int(state.range(0));
    std::string err;
    auto r = pv::mr::Renderer::create(kLibrary, &err);
    const miTag w = r ? r->create_shader("Patinova2", &err) : 0;
    if (w == 0) {
        state.SkipWithError(err.c_str());
        return;
    }
    using namespace patinova::flags;
    constexpr float kRadius = 50.0f, kOffsetMm = 1.0f;
    const std::pair<const char*, std::string> sets[] = {
        {"Flags", flags(kAmbientOcclusion)},
        {"Iradius", std::to_string(kRadius)},
        {"Ispread", "90"},
        {"biasMode", "0"},
        {"biasZ", "0"},
        {"Surface Offset", std::to_string(kOffsetMm)},
        {"Samples", std::to_string(probes)}};
    for (const auto& kv : sets) {
        if (!r->set_value(w, kv.first, kv.second, &err)) {
            state.SkipWithError(err.c_str());
            return;
        }
    }
    r->set_material(w);
    pv::SceneDescription s = pv::make_facade_scene();
    s.width = width;
    s.height = height;
    pv::mr::RenderSettings rs;  // flat
    rs.threads = int(state.range(1));
    const pv_bench::ProbeSettings raw_probes{probes, kRadius, pv_bench::probe_offset(s, kOffsetMm)};
    using clock = std::chrono::steady_clock;
    auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::vector<double> raw_total, raw_frame, pv_total, pv_frame, ratio;
    pv::mr::FrameRayCounts raw_counts;
    pv::mr::FrameRayCounts pv_counts;
    for (auto _ : state) {
        const auto t0 = clock::now();
        pv_bench::RawEmbreeFrame raw;
        if (!raw.build(s)) {
            state.SkipWithError("raw Embree scene");
            return;
        }
        const auto t1 = clock::now();
        benchmark::DoNotOptimize(raw.frame(raw_probes, rs.threads));
        const auto t2 = clock::now();
        std::unique_ptr<pv::mr::Session> session = r->begin(s, rs, &err);
        if (!session) {
            state.SkipWithError(err.c_str());
            return;
        }
        const auto t3 = clock::now();
        bool cancelled = false;
        session->render_frame(nullptr, &cancelled);
        const auto t4 = clock::now();
        session->finish();
        pv_counts = session->ray_counts();
        session.reset();
        const auto t5 = clock::now();
        raw_counts = raw.last_counts();
        const std::string differ = different_rays(raw_counts, pv_counts);
        if (!differ.empty()) {
            state.SkipWithError(("not the same rays: " + differ).c_str());
            return;
        }
        raw_total.push_back(ms(t2 - t0));
        raw_frame.push_back(ms(t2 - t1));
        pv_total.push_back(ms(t5 - t2));
        pv_frame.push_back(ms(t4 - t3));
        ratio.push_back(ms(t2 - t0) / ms(t5 - t2));
    }
    using pv_bench::median;
    state.counters["raw_ms"] = median(raw_total);
    state.counters["raw_frame_ms"] = median(raw_frame);
    state.counters["pv_ms"] = median(pv_total);
    state.counters["pv_frame_ms"] = median(pv_frame);
    state.counters["raw_over_pv"] = median(ratio);
    state.counters["extra_ms"] = median(pv_total) - median(raw_total);
    state.counters["probes"] = probes;
    state.counters["eye_hits"] = double(pv_counts.eye_hits);
    state.counters["probe_rays"] = double(pv_counts.probes);
    state.counters["raw_probe_hit_fraction"] =
        double(raw_counts.probe_hits) / double(std::max<std::uint64_t>(1, raw_counts.probes));
    state.counters["pv_probe_hit_fraction"] =
        double(pv_counts.probe_hits) / double(std::max<std::uint64_t>(1, pv_counts.probes));
}

void BM_FrameRatio(benchmark::State& state) {
    frame_ratio(state, 960, 720);
}

// The same at 240 x 180, small enough to count the instructions of both
// frames under callgrind (RawEmbreeFrame::frame against Session::render_frame).
void BM_FrameRatioSmall(benchmark::State& state) {
    frame_ratio(state, 240, 180);
}

BENCHMARK(BM_RawProbes)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shading)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EyeRays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameRatio)
    ->ArgNames({"probes", "threads"})
    ->ArgsProduct({{1, 16, 64}, {0}})
    ->Args({16, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FrameRatioSmall)
    ->ArgNames({"probes", "threads"})
    ->Args({1, 1})
    ->Args({16, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Render)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
