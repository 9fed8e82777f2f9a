#include "preview_renderer.h"

#include <chrono>
#include <cstring>

#include "plugin_bridge.h"
#include "pv/png_file.h"
#include "pv/mr_declaration.h"
#include "pv/mr_renderer.h"
#include "scene_setup.h"

namespace patinova_cli {

namespace {

// The mental ray path as `patinova render` takes it for a scene with a map:
// the map translated into the shader library's instances, the scene's own
// shader parameters and the unit-scaled length defaults on top.
bool render_mentalray(const pv::SceneDescription& scene, Texmap& map,
                      patinova_maps::PluginBridge& bridge, int threads,
                      const std::atomic<bool>* cancel, pv::Film* film, bool* data,
                      bool* cancelled, std::string* error) {
    auto renderer = pv::mr::Renderer::create("", error);
    if (!renderer) return false;
    const miTag shader = bridge.translate(&map, *renderer, error);
    if (shader == 0) return false;
    if (!apply_parameter_sources(*renderer, shader, scene, scene.parameters, {}, error))
        return false;
    renderer->set_material(shader);
    std::int32_t use_file = 0;
    renderer->integer_value(shader, "useFile", &use_file);
    pv::mr::RenderSettings settings;
    settings.threads = threads;
    settings.samples = 1;
    settings.lit = use_file != 2 && use_file != 4;
    *data = use_file == 2;
    if (use_file == 3 || use_file == 4) settings.framebuffers.push_back("patinova");
    pv::mr::RenderResult result;
    const bool ok = renderer->render(
        scene, settings,
        [cancel](double) { return cancel == nullptr || !cancel->load(std::memory_order_relaxed); },
        &result, error);
    if (result.cancelled || (cancel != nullptr && cancel->load())) {
        *cancelled = true;
        *error = "cancelled";
        return false;
    }
    if (!ok) return false;
    *film = std::move(result.film);
    return true;
}

}  // namespace

int PreviewRenderer::divisor(int pass) {
    static const int d[kPasses] = {8, 4, 1};
    return pass >= 0 && pass < kPasses ? d[pass] : 1;
}

bool PreviewRenderer::render_pass(const pv::SceneDescription& full, Texmap& map,
                                  patinova_maps::PluginBridge& bridge, RendererKind kind, int pass,
                                  const std::atomic<bool>* cancel, PreviewImage* out,
                                  bool* cancelled, std::string* error) {
    *cancelled = false;
    const auto t0 = std::chrono::steady_clock::now();
    pv::SceneDescription scene = full;
    const int d = divisor(pass);
    scene.width = std::max(1, full.width / d);
    scene.height = std::max(1, full.height / d);
    pv::Film film;
    bool data = false;
    if (kind == RendererKind::mentalray) {
        if (!render_mentalray(scene, map, bridge, threads_, cancel, &film, &data, cancelled,
                              error))
            return false;
    } else {
        MapRenderSettings s;
        s.kind = kind;
        s.threads = threads_;
        s.samples = 1;
        const int mode = map_reuse_mode(map);
        s.lit = mode != 2 && mode != 4;
        s.cancel = cancel;
        data = mode == 2;
        MapRenderResult r;
        if (!render_map(scene, map, s, &r, error)) {
            *cancelled = r.cancelled;
            return false;
        }
        film = std::move(r.film);
    }
    out->pass = pass + 1;
    out->passes = kPasses;
    out->width = film.width();
    out->height = film.height();
    out->pixels = film.color();
    out->data = data;
    out->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return true;
}

bool encode_preview_png(const PreviewImage& image, bool with_alpha, std::string* png,
                        std::string* error) {
    std::vector<pv::Color4f> opaque;
    const pv::Color4f* pixels = image.pixels.data();
    if (!with_alpha) {
        opaque = image.pixels;
        for (pv::Color4f& c : opaque) c.a = 1.0f;
        pixels = opaque.data();
    }
    // What pv::write_srgb_image and pv::write_image hand the encoder.
    pv::PngImage p;
    p.width = image.width;
    p.height = image.height;
    p.channels = 4;
    p.pixels = image.pixels.empty() ? nullptr : &pixels[0].r;
    p.srgb_curve = !image.data;
    p.color_space = image.data ? pv::PngColorSpace::linear : pv::PngColorSpace::srgb;
    std::vector<unsigned char> bytes;
    if (!pv::encode_png(p, pv::PngEncoding(), &bytes, error)) return false;
    png->assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace patinova_cli
