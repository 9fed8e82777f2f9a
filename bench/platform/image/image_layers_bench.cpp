// Writing a rendered frame: the plain RGBA writer against the layered writer
// with the beauty only, with all eight compositing layers (27 channels), and
// a quarter region; PNG with the sRGB conversion against linear PNG.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "pv/image_io.h"
#include "pv/layered_image.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

std::string temp_file(const char* ext) {
    return (std::filesystem::temp_directory_path() /
            ("pv_image_layers_bench_" + std::to_string(::getpid()) + ext))
        .string();
}

pv::LayeredImage frame(int channels, pv::PixelWindow window) {
    pv::LayeredImage img;
    img.frame_width = kWidth;
    img.frame_height = kHeight;
    img.window = window;
    const char* beauty[] = {"R", "G", "B", "A"};
    for (int c = 0; c < channels; ++c)
        img.channels.push_back(c < 4 ? beauty[c]
                                     : "layer" + std::to_string(c / 3) + "." + "RGB"[c % 3]);
    img.pixels.resize(std::size_t(window.width()) * window.height() * channels);
    for (std::size_t i = 0; i < img.pixels.size(); ++i)
        img.pixels[i] = float((i * 2654435761u) % 1000) / 1000.0f;
    return img;
}

void BM_PlainRgbaExr(benchmark::State& state) {
    std::vector<pv::Color4f> px(std::size_t(kWidth) * kHeight, pv::Color4f{0.5f, 0.4f, 0.3f, 1});
    const std::string path = temp_file(".exr");
    std::string error;
    for (auto _ : state)
        if (!pv::write_image(path, kWidth, kHeight, px.data(), &error))
            state.SkipWithError(error.c_str());
    std::filesystem::remove(path);
}
BENCHMARK(BM_PlainRgbaExr)->Unit(benchmark::kMillisecond);

void BM_LayeredExr(benchmark::State& state) {
    const int channels = int(state.range(0));
    const bool quarter = state.range(1) != 0;
    const pv::LayeredImage img =
        frame(channels, quarter ? pv::PixelWindow{0, 0, kWidth / 2, kHeight / 2}
                                : pv::full_window(kWidth, kHeight));
    const std::string path = temp_file(".exr");
    std::string error;
    for (auto _ : state)
        if (!pv::write_layered_image(path, img, pv::Transfer::linear, &error))
            state.SkipWithError(error.c_str());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * img.pixels.size() * 4);
    std::filesystem::remove(path);
}
BENCHMARK(BM_LayeredExr)->Args({4, 0})->Args({27, 0})->Args({27, 1})->Unit(benchmark::kMillisecond);

void BM_LayeredPng(benchmark::State& state) {
    const pv::LayeredImage img = frame(4, pv::full_window(kWidth, kHeight));
    const auto transfer = state.range(0) != 0 ? pv::Transfer::srgb : pv::Transfer::linear;
    const std::string path = temp_file(".png");
    std::string error;
    for (auto _ : state)
        if (!pv::write_layered_image(path, img, transfer, &error))
            state.SkipWithError(error.c_str());
    std::filesystem::remove(path);
}
BENCHMARK(BM_LayeredPng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
