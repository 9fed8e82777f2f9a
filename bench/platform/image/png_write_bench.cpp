// Writing a rendered frame as an sRGB PNG the way `patinova render` does:
// before, a copy of the frame through OpenImageIO's colour conversion (one
// thread), then its PNG writer (libpng, zlib level 1); now
// pv::write_srgb_image (the curve applied while encoding, on all cores). Each
// iteration writes the same pixels both ways, one after the other; the
// counters are medians over the iterations, so a change of machine load
// shows on both sides alike. OpenImageIO is loaded before the loop: its
// loading (about 0.2 s) is in the whole-process figures, not here.
//
//   BM_SrgbPngFrame/width/height      the whole write, old and new
//   BM_PngEncodeOnly/width/height     8 bits and file only (linear PNG)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_median.h"
#include "pv/image_file.h"
#include "pv/image_io.h"
#include "pv/layered_image.h"

namespace {

namespace fs = std::filesystem;

std::string temp_file(const char* name) {
    return (fs::temp_directory_path() /
            ("pv_png_write_bench_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

// A facade-like frame: smooth light over bricks with mortar joints, some
// grain, alpha 1.
std::vector<pv::Color4f> frame(int width, int height) {
    std::vector<pv::Color4f> px(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool joint = (y % 24) < 3 || ((x + (y / 24 % 2) * 30) % 60) < 3;
            const std::uint32_t h = (std::uint32_t(x) * 73856093u) ^ (std::uint32_t(y) * 19349663u);
            const float grain = float(h % 1000) / 1000.0f * 0.003f;
            const float light = 0.35f + 0.3f * std::sin(x * 0.003f) * std::cos(y * 0.004f);
            const float base = joint ? 0.55f : light;
            px[std::size_t(y) * width + x] = {base * 0.9f + grain, base * 0.6f + grain,
                                              base * 0.45f + grain, 1.0f};
        }
    }
    return px;
}

// What pv::write_image and pv::linear_to_srgb did before: OpenImageIO's
// conversion of a plain RGB copy, the values sanitised and clamped into a
// float copy, the backend's 8-bit PNG writer.
bool old_srgb_png(const pv::ImageFileBackend& b, const std::string& path, int width, int height,
                  const std::vector<pv::Color4f>& pixels, bool srgb, std::string* why) {
    std::vector<pv::Color4f> encoded(pixels);
    const std::size_t n = std::size_t(width) * height;
    if (srgb) {
        std::vector<float> plain(n * 3);
        for (std::size_t i = 0; i < n; ++i) {
            plain[3 * i] = encoded[i].r;
            plain[3 * i + 1] = encoded[i].g;
            plain[3 * i + 2] = encoded[i].b;
        }
        if (!b.linear_to_srgb(plain.data(), width, height, why)) return false;
        for (std::size_t i = 0; i < n; ++i) {
            encoded[i].r = plain[3 * i];
            encoded[i].g = plain[3 * i + 1];
            encoded[i].b = plain[3 * i + 2];
        }
    }
    pv::ImageFileWrite how;
    how.image_desc.width = width;
    how.image_desc.height = height;
    how.image_desc.nchannels = 4;
    how.image_desc.channels = {"R", "G", "B", "A"};
    how.uint8 = true;
    how.alpha_channel = 3;
    std::vector<float> data(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        const float v[4] = {encoded[i].r, encoded[i].g, encoded[i].b, encoded[i].a};
        for (int k = 0; k < 4; ++k)
            data[4 * i + k] = std::isfinite(v[k]) ? std::min(std::max(v[k], 0.0f), 1.0f) : 0.0f;
    }
    return b.write(path, path, how, data.data(), why) == pv::ImageFileResult::ok;
}

bool new_srgb_png(const std::string& path, int width, int height,
                  const std::vector<pv::Color4f>& pixels, bool srgb, std::string* why) {
    return srgb ? pv::write_srgb_image(path, width, height, pixels.data(), why)
                : pv::write_image(path, width, height, pixels.data(), why);
}

using pv_bench::median;

void run(benchmark::State& state, bool srgb) {
    const int width = int(state.range(0)), height = int(state.range(1));
    std::string why;
    const pv::ImageFileBackend* backend = pv::image_file_backend(&why);
    if (backend == nullptr) {
        state.SkipWithError(why.c_str());
        return;
    }
    const std::vector<pv::Color4f> pixels = frame(width, height);
    const std::string old_path = temp_file("old.png"), new_path = temp_file("new.png");
    using clock = std::chrono::steady_clock;
    auto ms = [](clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    std::vector<double> old_ms, new_ms;
    for (auto _ : state) {
        const auto t0 = clock::now();
        if (!old_srgb_png(*backend, old_path, width, height, pixels, srgb, &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        const auto t1 = clock::now();
        if (!new_srgb_png(new_path, width, height, pixels, srgb, &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        const auto t2 = clock::now();
        old_ms.push_back(ms(t1 - t0));
        new_ms.push_back(ms(t2 - t1));
    }
    std::error_code ec;
    state.counters["old_ms"] = median(old_ms);
    state.counters["new_ms"] = median(new_ms);
    state.counters["old_over_new"] = median(new_ms) > 0 ? median(old_ms) / median(new_ms) : 0.0;
    state.counters["old_KB"] = double(fs::file_size(old_path, ec)) / 1024.0;
    state.counters["new_KB"] = double(fs::file_size(new_path, ec)) / 1024.0;
    fs::remove(old_path, ec);
    fs::remove(new_path, ec);
}

void BM_SrgbPngFrame(benchmark::State& state) {
    run(state, true);
}
void BM_PngEncodeOnly(benchmark::State& state) {
    run(state, false);
}

BENCHMARK(BM_SrgbPngFrame)
    ->ArgNames({"width", "height"})
    ->Args({1920, 1440})
    ->Args({960, 720})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PngEncodeOnly)
    ->ArgNames({"width", "height"})
    ->Args({1920, 1440})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
