// Rain emission speed and store memory for N = 1,000,000 drops on a simple
// scene: a ground plane and a box building under the emission rectangle, seen
// from a low camera in front of it. The fake renderer of the tests supplies
// the probes (brute force over the rectangles), so the figures cover the
// emitter's own work plus a cheap tracer and the particle file write.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "fake_renderer.h"
#include "rain_emitter/rain_drop_store.h"
#include "rain_emitter/rain_emitter.h"

extern "C" void miSetModuleHandle(miModuleHandle handle);

namespace {

void build_scene() {
    fake::reset();
    fake::add_quad({-5000, -5000, 0}, {10000, 0, 0}, {0, 10000, 0});  // ground
    // Box 600 x 200 x 800 centred under the rectangle: four walls and a roof.
    fake::add_quad({-300, -100, 0}, {600, 0, 0}, {0, 0, 800});    // front, faces -y
    fake::add_quad({-300, 100, 0}, {0, 0, 800}, {600, 0, 0});     // back
    fake::add_quad({-300, -100, 0}, {0, 0, 800}, {0, 200, 0});    // left
    fake::add_quad({300, -100, 0}, {0, 200, 0}, {0, 0, 800});     // right
    fake::add_quad({-300, -100, 800}, {600, 0, 0}, {0, 200, 0});  // roof
    fake::set_camera({0, -2500, 170});
}

void BM_RainEmission(benchmark::State& st) {
    char pattern[] = "/tmp/rain_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        st.SkipWithError("no temporary directory");
        return;
    }
    setenv("TMPDIR", pattern, 1);
    miSetModuleHandle(fake::module_handle());
    build_scene();

    miCamera camera{640, 480, 0, 0};
    miState state;
    fake::init_state(&state, &camera);
    rainEmitterParams params{};
    params.count = static_cast<miInteger>(st.range(0));
    params.max_flight = 1e5f;

    std::int64_t stored = 0;
    std::size_t peak = 0;
    for (auto _ : st) {
        st.PauseTiming();
        rain_store_release(g_rainDropStore);
        rainEmitter_exit(&state, &params);
        const std::size_t base = fake::live_bytes();
        fake::reset();
        build_scene();
        st.ResumeTiming();

        miColor result;
        rainEmitter(&result, &state, &params);

        st.PauseTiming();
        stored = rain_store_count(g_rainDropStore);
        peak = fake::peak_bytes() - base;
        st.ResumeTiming();
    }
    std::int64_t blocks = 0;
    for (const rainDropBlock* b = g_rainDropStore.first; b != nullptr; b = b->next) ++blocks;
    rain_store_release(g_rainDropStore);
    std::filesystem::remove_all(pattern);

    st.counters["drops_per_s"] = benchmark::Counter(static_cast<double>(st.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate);
    st.counters["stored"] = static_cast<double>(stored);
    st.counters["blocks"] = static_cast<double>(blocks);
    st.counters["store_peak_MB"] = static_cast<double>(peak) / 1e6;
    st.counters["blocks_MB"] = static_cast<double>(blocks) *
                               (sizeof(rainDrop) * kRainBlockCapacity + sizeof(rainDropBlock)) /
                               1e6;
}

BENCHMARK(BM_RainEmission)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
