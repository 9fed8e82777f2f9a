/*
 * Renders the edited map for the preview and turns the result into PNG bytes. A colour pass scales
 * down a copy of the scene and goes either through the mental ray path or through render_map; both
 * end in a film whose pixels are copied to the caller. The layers use the same mental ray
 * preparation but keep the session open, since the object indices come from its eye hits after the
 * frame is done. The map's reuse mode decides the lighting, the extra framebuffer and whether
 * pixels are colours or plain values. Cancelling is polled through an atomic flag and reported
 * apart from other failures.
 */
#include "preview_renderer.h"

#include <chrono>
#include <cstring>

#include "plugin_bridge.h"
#include "pv/eye_layers.h"
#include "pv/png_file.h"
#include "pv/mr_declaration.h"
#include "pv/mr_renderer.h"
#include "render_options.h"
#include "scene_setup.h"

namespace patinova_cli {

namespace {

// The map on the mental ray path as `patinova render` takes it for a scene
// with a map: translated into the shader library's instances, the scene's
// own shader parameters and the unit-scaled length defaults on top.
// A preview render on this path: the renderer with the shader, its output
// mode and the settings of one sample per pixel (a pass sets its own).
struct MentalRayPreview {
    // Owns the renderer in which the shader tag was made, so the tag is of use only while this
    // struct lives.
    std::unique_ptr<pv::mr::Renderer> renderer;
    miTag shader = 0;
    std::int32_t use_file = 0;
    pv::mr::RenderSettings settings;
};

// Leaves *out ready for a render: the caller only adds what differs, such as samples or
// framebuffers. On failure *out may be partly filled and must not be rendered with.
bool prepare_mentalray(const pv::SceneDescription& scene, Texmap& map,
                       patinova_maps::PluginBridge& bridge, int threads, MentalRayPreview* out,
                       std::string* error) {
    out->renderer = pv::mr::Renderer::create("", error);
    if (!out->renderer) return false;
    pv::mr::Renderer& renderer = *out->renderer;
    out->shader = bridge.translate(&map, renderer, error);
    if (out->shader == 0) return false;
    if (!apply_parameter_sources(renderer, out->shader, scene, scene.parameters, {}, error))
        return false;
    renderer.set_material(out->shader);
    // Read after the scene's parameters were applied, so a useFile set by the scene decides the
    // mode, not just the one the map had.
    renderer.integer_value(out->shader, "useFile", &out->use_file);
    out->settings.threads = threads;
    out->settings.samples = 1;
    return true;
}

// A null flag means the render cannot be cancelled. Relaxed order is enough because the flag alone
// is read and no other data is published through it.
bool stop_asked(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

bool render_mentalray(const pv::SceneDescription& scene, Texmap& map,
                      patinova_maps::PluginBridge& bridge, int threads, int samples,
                      const std::atomic<bool>* cancel, pv::Film* film, bool* data,
                      bool* cancelled, std::string* error) {
    MentalRayPreview mr;
    if (!prepare_mentalray(scene, map, bridge, threads, &mr, error)) return false;
    const std::int32_t use_file = mr.use_file;
    pv::mr::RenderSettings& settings = mr.settings;
    settings.samples = samples;
    // Modes 2 and 4 render without lighting; of these only mode 2 marks the main image as data, as
    // in mode 4 the values go to the extra framebuffer.
    settings.lit = use_file != 2 && use_file != 4;
    *data = use_file == 2;
    if (use_file == 3 || use_file == 4) settings.framebuffers.push_back("patinova");
    pv::mr::RenderResult result;
    const bool ok = mr.renderer->render(
        scene, settings, [cancel](double) { return !stop_asked(cancel); }, &result, error);
    // Tested before ok, so a stop is reported as cancelled and not as a failed render. A flag set
    // just as the frame finishes also discards the finished film.
    if (result.cancelled || stop_asked(cancel)) {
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
    static const int d[kPasses] = {8, 4, 1, 1};
    return pass >= 0 && pass < kPasses ? d[pass] : 1;
}

// Passes 2 and 3 (0-based) have the same full size and differ only in this count, so the last one
// refines the image already shown.
int PreviewRenderer::eye_samples(int pass) {
    return pass == kPasses - 1 ? kDefaultEyeSamples : 1;
}

// *out is written only after the render succeeded, so a failed or cancelled pass leaves the
// caller's previous image as it was. bridge is used on the mental ray path only.
bool PreviewRenderer::render_pass(const pv::SceneDescription& full, Texmap& map,
                                  patinova_maps::PluginBridge& bridge, RendererKind kind, int pass,
                                  const std::atomic<bool>* cancel, PreviewImage* out,
                                  bool* cancelled, std::string* error) {
    *cancelled = false;
    const auto t0 = std::chrono::steady_clock::now();
    pv::SceneDescription scene = full;
    const int d = divisor(pass);
    // The division rounds down and stops at 1: a width of 1000 gives 125 in the first pass, a
    // width of 5 gives 1 instead of 0.
    scene.width = std::max(1, full.width / d);
    scene.height = std::max(1, full.height / d);
    pv::Film film;
    bool data = false;
    if (kind == RendererKind::mentalray) {
        if (!render_mentalray(scene, map, bridge, threads_, eye_samples(pass), cancel, &film,
                              &data, cancelled, error))
            return false;
    } else {
        MapRenderSettings s;
        s.kind = kind;
        s.threads = threads_;
        s.samples = eye_samples(pass);
        // The mode numbers are treated as useFile is on the mental ray path: 2 and 4 unlit, 2 as
        // data.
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

// Renders one frame at the size of the scene as given, without a divisor, then fills *out from
// three sources: the weathering values from the film, the mask from the eye info buffer and the
// objects from the session's hits.
bool PreviewRenderer::render_layers(const pv::SceneDescription& scene, Texmap& map,
                                    patinova_maps::PluginBridge& bridge,
                                    const std::atomic<bool>* cancel, PreviewLayers* out,
                                    bool* cancelled, std::string* error) {
    *cancelled = false;
    MentalRayPreview mr;
    if (!prepare_mentalray(scene, map, bridge, threads_, &mr, error)) return false;
    const std::int32_t use_file = mr.use_file;
    // As `patinova render --layers ao,io,sill,mask`: the weathering values
    // are the shader's false colours, in the "patinova" framebuffer in
    // output mode 4 (colours as in mode 0), the image itself in mode 2.
    pv::mr::RenderSettings& settings = mr.settings;
    settings.eye_layers = true;
    const bool traced = use_file == 0 || use_file == 2 || use_file == 4;
    // Changes the shader in this call's own renderer. The local use_file keeps the mode from
    // before, so the tests below still have to name 0 beside 4.
    if (use_file == 0 && !mr.renderer->set_value(mr.shader, "useFile", "4", error)) return false;
    if (use_file == 0 || use_file == 3 || use_file == 4) settings.framebuffers.push_back("patinova");
    std::unique_ptr<pv::mr::Session> session = mr.renderer->begin(scene, settings, error);
    if (!session) return false;
    bool stopped = false;
    const bool ok =
        session->render_frame([cancel](double) { return !stop_asked(cancel); }, &stopped);
    if (stopped || stop_asked(cancel)) {
        *cancelled = true;
        *error = "cancelled";
        return false;
    }
    if (!ok) {
        *error = "the layers' render failed";
        return false;
    }
    const pv::Film& film = session->film();
    const int w = film.width(), h = film.height();
    const std::size_t n = std::size_t(w) * std::size_t(h);
    // buffer gives a pointer that is tested for null before use. In mode 3 the framebuffer is
    // fetched too, but traced is false and its content is not taken as weathering.
    const std::vector<pv::Color4f>* values =
        use_file == 2 ? &film.color() : film.buffer("patinova");
    const std::vector<pv::Color4f>* info = film.buffer(pv::kEyeInfoBuffer);
    *out = PreviewLayers();
    out->width = w;
    out->height = h;
    // When this is skipped the three vectors stay empty, which is how encode_layer_png and
    // probe_layers recognise values that are not there.
    if (traced && values != nullptr && values->size() == n) {
        out->ao.resize(n);
        out->io.resize(n);
        out->sill.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            out->ao[i] = (*values)[i].r;
            out->io[i] = (*values)[i].g;
            out->sill[i] = (*values)[i].b;
        }
    }
    // Unlike the weathering, mask and object always get the full size: without eye info the mask
    // is 0 everywhere.
    out->mask.assign(n, 0.0f);
    if (info != nullptr && info->size() == n)
        for (std::size_t i = 0; i < n; ++i) out->mask[i] = (*info)[i].b;
    // The object of each pixel's eye ray, from the session's own hits.
    out->object.assign(n, -1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            pv::Hit hit;
            // Both tests are needed: a hit without a geometry id stays -1, the same as a miss.
            if (session->eye_hit(x, y, 0, &hit) && hit.geom != pv::kNoId)
                out->object[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                    static_cast<std::int32_t>(hit.geom);
        }
    // Comes last because the eye hits above are asked of the session.
    session->finish();
    return true;
}

bool encode_preview_png(const PreviewImage& image, bool with_alpha, std::string* png,
                        std::string* error) {
    std::vector<pv::Color4f> opaque;
    const pv::Color4f* pixels = image.pixels.data();
    if (!with_alpha) {
        opaque = image.pixels;
        // Works on a copy, which is declared at function level because pixels points into it until
        // the encoder is done.
        for (pv::Color4f& c : opaque) c.a = 1.0f;
        pixels = opaque.data();
    }
    // What pv::write_srgb_image and pv::write_image hand the encoder.
    pv::PngImage p;
    p.width = image.width;
    p.height = image.height;
    p.channels = 4;
    // Hands the colours over as one run of floats, four per pixel from r on. An empty image gives
    // null, as there is no first element to take the address of.
    p.pixels = image.pixels.empty() ? nullptr : &pixels[0].r;
    // Curve and colour space must change together: data is written without the curve and marked
    // linear.
    p.srgb_curve = !image.data;
    p.color_space = image.data ? pv::PngColorSpace::linear : pv::PngColorSpace::srgb;
    std::vector<unsigned char> bytes;
    if (!pv::encode_png(p, pv::PngEncoding(), &bytes, error)) return false;
    png->assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace patinova_cli
