// Writing a rendered frame: the plain RGBA writer against the layered writer
// with the beauty only, with all eight compositing layers (27 channels), and
// a quarter region; PNG with the sRGB conversion against linear PNG; the
// 27-channel frame written and read through OpenEXR's library against the
// same through OpenImageIO.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "pv/exr_image.h"
#include "pv/image_io.h"
#include "pv/layered_image.h"

namespace {

// Both sizes are even, so the halved window in BM_LayeredExr is exact: 960 and 540, a quarter of
// the frame's pixels.
constexpr int kWidth = 1920, kHeight = 1080;

// The name depends only on the process id and the extension. Two processes never share a file, but
// every .exr benchmark in one process uses the same path, so they must run one after another and
// each removes its file at the end.
std::string temp_file(const char* ext) {
    return (std::filesystem::temp_directory_path() /
            ("pv_image_layers_bench_" + std::to_string(::getpid()) + ext))
        .string();
}

// Builds the input in memory, so callers run it before their timed loop. The frame size stays 1920
// x 1080 even when the window covers only part of it; pixels are stored for the window alone.
pv::LayeredImage frame(int channels, pv::PixelWindow window) {
    pv::LayeredImage img;
    img.frame_width = kWidth;
    img.frame_height = kHeight;
    img.window = window;
    const char* beauty[] = {"R", "G", "B", "A"};
    // The first four names are the beauty; later ones come from the running index, so c = 4 gives
    // layer1.G, c = 6 gives layer2.R and c = 26 gives layer8.B. No name occurs twice.
    for (int c = 0; c < channels; ++c)
        img.channels.push_back(c < 4 ? beauty[c]
                                     : "layer" + std::to_string(c / 3) + "." + "RGB"[c % 3]);
    // The cast comes first so that the whole product is computed in std::size_t. A full frame with
    // 27 channels needs 55,987,200 floats, about 224 MB.
    img.pixels.resize(std::size_t(window.width()) * window.height() * channels);
    // A fixed pattern between 0 and 0.999, the same on every run: i = 1 gives 0.761 and i = 2
    // gives 0.522.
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
    // Counts the floats in memory at 4 bytes each, not the size of the file, so rows with
    // different channel counts and windows compare as throughput.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * img.pixels.size() * 4);
    std::filesystem::remove(path);
}
BENCHMARK(BM_LayeredExr)->Args({4, 0})->Args({27, 0})->Args({27, 1})->Unit(benchmark::kMillisecond);

// The 27-channel frame as the layered writer hands it over; range(0): 0
// through OpenEXR (pv/exr_image.h), 1 through OpenImageIO.
struct ExrLibraryCase {
    // Initialised before the constructor body, which reads the channel names and their count from
    // it.
    pv::LayeredImage img = frame(27, pv::full_window(kWidth, kHeight));
    pv::ImageFileWrite how;
    const pv::ImageFileBackend* oiio = nullptr;
    std::string path = temp_file(".exr");
    ExrLibraryCase() {
        how.image_desc.width = kWidth;
        how.image_desc.height = kHeight;
        how.image_desc.nchannels = int(img.channels.size());
        how.image_desc.channels = img.channels;
        std::string why;
        oiio = pv::image_file_backend(&why);
    }
    // A file that was never written is no error here: remove then just returns false.
    ~ExrLibraryCase() { std::filesystem::remove(path); }
    bool write(bool through_oiio, std::string* why) const {
        return (through_oiio ? oiio->write(path, path, how, img.pixels.data(), why)
                             : pv::write_exr_image(path, how, img.pixels.data(), why)) ==
               pv::ImageFileResult::ok;
    }
};

void BM_ExrWriteLibrary(benchmark::State& state) {
    const ExrLibraryCase c;
    std::string why;
    for (auto _ : state)
        if (!c.write(state.range(0) != 0, &why)) state.SkipWithError(why.c_str());
}
BENCHMARK(BM_ExrWriteLibrary)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ExrReadLibrary(benchmark::State& state) {
    const ExrLibraryCase c;
    std::string why;
    // Written once, before timing and always through OpenEXR, so both readers decode the same kind
    // of file whatever range(0) is.
    if (!c.write(false, &why)) state.SkipWithError(why.c_str());
    pv::ImageFileSpec desc;
    std::vector<float> pixels;
    for (auto _ : state) {
        const pv::ImageFileResult r =
            state.range(0) != 0
                ? c.oiio->read(c.path, true, true, &desc, nullptr, nullptr, &pixels, &why)
                : pv::read_exr_image(c.path, true, &desc, nullptr, nullptr, &pixels, &why);
        if (r != pv::ImageFileResult::ok) state.SkipWithError(why.c_str());
    }
}
BENCHMARK(BM_ExrReadLibrary)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LayeredPng(benchmark::State& state) {
    const pv::LayeredImage img = frame(4, pv::full_window(kWidth, kHeight));
    // Pixels and path are the same for both arguments, so the gap between the two rows is the cost
    // of the sRGB conversion and its effect on encoding.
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
