// The farm against one machine, and the merge at scale.
//
// BM_SingleMachine / BM_Farm: the built-in facade at 1920 x 1440, 64 eye
// samples; one 16-thread `patinova render` against `patinova farm submit`
// of 2 x 2 tiles with 4 threads each on the cluster SLURM_CONF names
// (scripts/slurm-local up), timed from submission until the merged image is
// written (`farm wait`, which polls once a second). PATINOVA_FARM_BENCH_SIZE
// ("W,H,SAMPLES") makes the frame smaller for a quick run.
//
// BM_Merge: 16 stamped tiles of a 3840 x 2160 EXR with the beauty and the 8
// compositing layers (27 channels) merged into one image: every tile's stamp,
// size and pixel checksum checked, pasted, written. process_cpu_s is the CPU
// time of all the process's threads per merge (the CPU column is the main
// thread's only).
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <OpenImageIO/imagebuf.h>
#include <benchmark/benchmark.h>

#include "job_manifest.h"
#include "program_run.h"
#include "tile_files.h"
#include "tile_grid.h"

namespace {

namespace fs = std::filesystem;

struct FrameSize {
    int width = 1920, height = 1440, samples = 64;
};

FrameSize frame_size() {
    FrameSize s;
    if (const char* e = std::getenv("PATINOVA_FARM_BENCH_SIZE"))
        std::sscanf(e, "%d,%d,%d", &s.width, &s.height, &s.samples);
    return s;
}

fs::path scratch(const std::string& name) {
    const fs::path d =
        fs::temp_directory_path() / ("pv_farm_bench_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d / "cfg");
    return d;
}

bool run(const std::vector<std::string>& args, const fs::path& cwd, benchmark::State& state) {
    std::vector<std::string> argv{PATINOVA_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    patinova_farm::ProgramRun r;
    std::string error;
    if (!patinova_farm::run_program(argv, {}, cwd.string(), 0, &r, &error) || r.exit_code != 0) {
        state.SkipWithError((error + r.out + r.err).c_str());
        return false;
    }
    return true;
}

std::vector<std::string> frame_args(const FrameSize& s, const fs::path& dir) {
    return {"--width",   std::to_string(s.width),   "--height",     std::to_string(s.height),
            "--samples", std::to_string(s.samples), "--config-dir", (dir / "cfg").string()};
}

void BM_SingleMachine(benchmark::State& state) {
    const FrameSize s = frame_size();
    const fs::path dir = scratch("single");
    for (auto _ : state) {
        std::vector<std::string> args{"render",    "-o", (dir / "single.exr").string(),
                                      "--threads", "16", "--no-progress"};
        const auto f = frame_args(s, dir);
        args.insert(args.end(), f.begin(), f.end());
        if (!run(args, dir, state)) break;
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_SingleMachine)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_Farm(benchmark::State& state) {
    if (!std::getenv("SLURM_CONF")) {
        state.SkipWithError("no cluster: scripts/slurm-local up, then export SLURM_CONF");
        return;
    }
    const FrameSize s = frame_size();
    const fs::path dir = scratch("farm");
    int n = 0;
    for (auto _ : state) {
        const std::string job = (dir / ("job" + std::to_string(n++))).string();
        std::vector<std::string> args{"farm",
                                      "submit",
                                      "-o",
                                      (dir / "farm.exr").string(),
                                      "--tiles",
                                      "2x2",
                                      "--threads-per-task",
                                      "4",
                                      "--job-dir",
                                      job};
        const auto f = frame_args(s, dir);
        args.insert(args.end(), f.begin(), f.end());
        if (!run(args, dir, state) || !run({"farm", "wait", job}, dir, state)) break;
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_Farm)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A job folder of 16 stamped 4K tiles with 27 channels.
struct MergeJob {
    fs::path dir;
    patinova_farm::JobManifest manifest;
    MergeJob() {
        dir = scratch("merge");
        const int w = 3840, h = 2160;
        std::vector<std::string> channels{"R", "G", "B", "A"};
        for (const char* layer : {"ao", "io", "sill", "mask", "objectid"})
            for (const char* c : {"R", "G", "B"}) channels.push_back(std::string(layer) + "." + c);
        for (const char* c : {"N.X", "N.Y", "N.Z", "Z", "rain.R", "rain.G", "rain.B", "rain.A"})
            channels.push_back(c);
        manifest.inputs_sha256 = "bench";
        manifest.grid = {4, 4};
        manifest.frames.push_back({"", (dir / "merged.exr").string(), w, h});
        std::vector<patinova_farm::TileWindow> windows;
        std::string error;
        patinova_farm::split_frame(w, h, manifest.grid, &windows, &error);
        fs::create_directories(dir / "tiles");
        for (std::size_t i = 0; i < windows.size(); ++i) {
            patinova_farm::FarmTask t;
            t.index = t.tile = int(i);
            t.window = windows[i];
            t.tile_file = "tiles/t" + std::to_string(i) + ".exr";
            manifest.tasks.push_back(t);
            const auto& win = windows[i];
            OIIO::ImageSpec image_desc(win.x1 - win.x0, win.y1 - win.y0, int(channels.size()),
                                       OIIO::TypeDesc::FLOAT);
            image_desc.x = win.x0;
            image_desc.y = win.y0;
            image_desc.full_width = w;
            image_desc.full_height = h;
            image_desc.channelnames = channels;
            image_desc.attribute("compression", "zip");
            OIIO::ImageBuf buf(image_desc);
            float* p = static_cast<float*>(buf.localpixels());
            const std::size_t count =
                std::size_t(image_desc.width) * image_desc.height * image_desc.nchannels;
            // Smooth ramps, which compress like rendered layers do.
            for (std::size_t k = 0; k < count; ++k) p[k] = float(k % 4096) / 4096.f;
            const std::string raw = (dir / ("raw" + std::to_string(i) + ".exr")).string();
            buf.write(raw);
            patinova_farm::stamp_tile(raw, (dir / t.tile_file).string(), "bench", int(i), &error);
            fs::remove(raw);
        }
    }
    ~MergeJob() { fs::remove_all(dir); }
};

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void BM_Merge(benchmark::State& state) {
    static MergeJob job;
    const double cpu = process_cpu_seconds();
    for (auto _ : state) {
        std::vector<std::string> written;
        std::string error;
        if (!patinova_farm::merge_frame(job.dir.string(), job.manifest, 0, &written, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["channels"] = 27;
    state.counters["process_cpu_s"] =
        (process_cpu_seconds() - cpu) / double(std::max<std::int64_t>(1, state.iterations()));
}
BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
