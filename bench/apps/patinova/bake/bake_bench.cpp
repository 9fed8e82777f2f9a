// `patinova bake` against `patinova render` on the built-in facade, with the
// same weathering map and settings (so the same probe samples per shaded
// point), flat (unlit) shading as the bake shades, three threads:
//   - BM_CameraFrame: a camera frame of 512 x 384 through begin() and the
//     frame, at 1 and at kTexelSamples (5) eye samples per pixel;
//   - BM_TexelFrame: the texture-space frames `patinova bake --size N`
//     renders, the session of each object begun as the bake begins it:
//     the wall alone at 512 (its atlas), and every object at 128.
// Both on the shader-library path (mentalray) and on the map's own path
// (vray). Counters: output elements (pixels, texels) per second, the share
// of them on the surface, and on the vray path the probe rays per element.
//
// texels/s against pixels/s at 5 samples compares equal work per element
// (five shaded points each); against 1 sample it is the camera render at the
// command line's default.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "map_commands.h"
#include "max/core_interface.h"
#include "plugin_bridge.h"
#include "pv/facade_scene.h"
#include "pv/mr_renderer.h"
#include "pv/ray_scene.h"
#include "pv/texel_camera.h"
#include "pv/texture_padding.h"
#include "pv/uv_atlas.h"
#include "renderer_paths.h"
#include "scene_setup.h"
#include "vray/render.h"

namespace {

constexpr int kThreads = 3;
constexpr int kCameraWidth = 512, kCameraHeight = 384;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bake_bench: %s\n", what.c_str());
    std::exit(1);
}

// The coordinates `patinova bake` bakes object g into at size: its own, or
// the atlas it makes (the same call and gutter as the command).
std::vector<float> bake_uvs(pv::SceneDescription* scene, std::size_t g, int size) {
    pv::SceneObject& so = scene->objects[g];
    if (pv::bake_uv_problem(so.mesh, so.mesh.uvs, size).empty()) return so.mesh.uvs;
    std::vector<float> uvs;
    pv::AtlasReport report;
    std::string error;
    if (!pv::make_uv_atlas(&so.mesh, so.transform, size,
                           std::max(1, pv::default_padding(size) / 2), &uvs, &report, &error))
        die(so.name + ": " + error);
    return uvs;
}

// Which objects a texel case bakes and at what size.
struct TexelCase {
    const char* objects;  // "wall" or "" for every object
    int size;
};
const TexelCase kTexelCases[] = {{"wall", 512}, {"", 128}};

struct Job {
    std::size_t geom;
    int size;
    std::vector<float> uvs;
};

std::vector<Job> texel_jobs(pv::SceneDescription* scene, const TexelCase& c) {
    std::vector<Job> jobs;
    for (std::size_t g = 0; g < scene->objects.size(); ++g)
        if (*c.objects == 0 || scene->objects[g].name == c.objects)
            jobs.push_back({g, c.size, bake_uvs(scene, g, c.size)});
    if (jobs.empty()) die(std::string("no object '") + c.objects + "'");
    return jobs;
}

// The shader-library path, prepared as `patinova render` and `bake` prepare it.
struct MrPath {
    std::unique_ptr<pv::mr::Renderer> renderer;
    patinova_cli::PreparedRender prep;
    MrPath() {
        std::string error;
        renderer = pv::mr::Renderer::create("", &error);
        if (!renderer) die(error);
        patinova_cli::RenderOptions ro;
        if (!patinova_cli::prepare_render(ro, *renderer, &prep, &error)) die(error);
    }
};
MrPath& mr() {
    static MrPath p;
    return p;
}

// The map's own path, the map made under V-Ray as the commands make it.
struct VrayPath {
    patinova_maps::MapSession maps;
    pv::SceneDescription scene = pv::make_facade_scene();
    VrayPath() {
        std::string error;
        if (!maps.prepare(patinova_maps::MapOptions{}, scene, nlohmann::json(), &error,
                          VRAY_RENDERER_CLASS_ID))
            die(error);
    }
};
VrayPath& vray() {
    static VrayPath p;
    return p;
}

double covered_share(const pv::TexelCamera& t) {
    std::size_t on = 0;
    pv::TexelHit th;
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) on += t.sample(x, y, 0, &th) ? 1 : 0;
    return double(on) / (double(t.width()) * t.height());
}

void BM_CameraFrame_mentalray(benchmark::State& state) {
    MrPath& p = mr();
    pv::SceneDescription desc = p.prep.scene;
    desc.width = kCameraWidth;
    desc.height = kCameraHeight;
    pv::mr::RenderSettings settings;
    settings.threads = kThreads;
    settings.samples = int(state.range(0));
    settings.lit = false;
    for (auto _ : state) {
        std::string error;
        std::unique_ptr<pv::mr::Session> s = p.renderer->begin(desc, settings, &error);
        if (!s) die(error);
        bool cancelled = false;
        if (!s->render_frame(nullptr, &cancelled)) die("the frame failed");
        s->finish();
        benchmark::DoNotOptimize(s->film().color().data());
    }
    state.counters["pixels_per_s"] = benchmark::Counter(
        double(kCameraWidth) * kCameraHeight, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TexelFrame_mentalray(benchmark::State& state) {
    MrPath& p = mr();
    const TexelCase& c = kTexelCases[state.range(0)];
    pv::SceneDescription desc = p.prep.scene;
    const std::vector<Job> jobs = texel_jobs(&desc, c);
    pv::mr::RenderSettings settings;
    settings.threads = kThreads;
    settings.lit = false;
    double texels = 0, covered = 0;
    for (auto _ : state) {
        texels = covered = 0;
        for (const Job& j : jobs) {
            desc.width = desc.height = j.size;
            std::string error;
            std::unique_ptr<pv::mr::Session> s = p.renderer->begin(desc, settings, &error);
            if (!s) die(error);
            pv::TexelCamera t;
            if (!pv::TexelCamera::create(s->scene(), std::uint32_t(j.geom), &j.uvs, j.size,
                                         j.size, &t, &error))
                die(error);
            bool cancelled = false;
            if (!s->render_texels(t, nullptr, &cancelled)) die("the texel frame failed");
            s->finish();
            benchmark::DoNotOptimize(s->film().color().data());
            state.PauseTiming();
            texels += double(j.size) * j.size;
            covered += covered_share(t) * j.size * j.size;
            state.ResumeTiming();
        }
    }
    state.SetLabel(*c.objects ? c.objects : "every object");
    state.counters["texels_per_s"] =
        benchmark::Counter(texels, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["on_surface"] = covered / texels;
}

void BM_CameraFrame_vray(benchmark::State& state) {
    VrayPath& p = vray();
    pv::SceneDescription desc = p.scene;
    desc.width = kCameraWidth;
    desc.height = kCameraHeight;
    patinova_cli::MapRenderSettings settings;
    settings.kind = patinova_cli::RendererKind::vray;
    settings.threads = kThreads;
    settings.samples = int(state.range(0));
    std::uint64_t probes = 0;
    for (auto _ : state) {
        patinova_cli::MapRenderResult r;
        std::string error;
        if (!patinova_cli::render_map(desc, *p.maps.map(), settings, &r, &error)) die(error);
        probes = r.probeRays;
    }
    const double pixels = double(kCameraWidth) * kCameraHeight;
    state.counters["pixels_per_s"] =
        benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["probes_per_pixel"] = double(probes) / pixels;
}

void BM_TexelFrame_vray(benchmark::State& state) {
    VrayPath& p = vray();
    const TexelCase& c = kTexelCases[state.range(0)];
    pv::SceneDescription desc = p.scene;
    const std::vector<Job> jobs = texel_jobs(&desc, c);
    patinova_maps::PluginBridge::set_scene_unit(desc.unit);
    GetCOREInterface()->SetCurrentRendererClassID(VRAY_RENDERER_CLASS_ID);
    pv::vray::RenderOptions opt;
    opt.threads = kThreads;
    double texels = 0, covered = 0;
    std::uint64_t probes = 0;
    for (auto _ : state) {
        texels = covered = 0;
        probes = 0;
        for (const Job& j : jobs) {
            desc.width = desc.height = j.size;
            std::string error;
            pv::RayScene rays;
            if (!rays.build(desc, &error)) die(error);
            pv::TexelCamera t;
            if (!pv::TexelCamera::create(rays, std::uint32_t(j.geom), &j.uvs, j.size, j.size, &t,
                                         &error))
                die(error);
            pv::Film film;
            pv::vray::RenderStats stats;
            if (!pv::vray::render_texels(rays, *p.maps.map(), t, opt, &film, &stats, &error))
                die(error);
            benchmark::DoNotOptimize(film.color().data());
            state.PauseTiming();
            texels += double(j.size) * j.size;
            covered += covered_share(t) * j.size * j.size;
            probes += stats.probeRays;
            state.ResumeTiming();
        }
    }
    state.SetLabel(*c.objects ? c.objects : "every object");
    state.counters["texels_per_s"] =
        benchmark::Counter(texels, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["on_surface"] = covered / texels;
    state.counters["probes_per_texel"] = double(probes) / texels;
}

BENCHMARK(BM_CameraFrame_mentalray)
    ->Arg(1)
    ->Arg(pv::kTexelSamples)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TexelFrame_mentalray)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CameraFrame_vray)
    ->Arg(1)
    ->Arg(pv::kTexelSamples)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TexelFrame_vray)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
