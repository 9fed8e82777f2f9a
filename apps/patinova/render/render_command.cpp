#include "render_command.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "exit_status.h"
#include "film_output.h"
#include "progress_bar.h"
#include "pv/text.h"
#include "pv/tile_scheduler.h"
#include "render_layers.h"
#include "pv/image_io.h"
#include "pv/mr_declaration.h"
#include "pv/mr_renderer.h"
#include "map_scene.h"
#include "renderer_paths.h"
#include "scene_setup.h"

namespace patinova_cli {

namespace {

using patinova_maps::kExitFailed;
using patinova_maps::kExitUsage;
using patinova_maps::report_error;

int fail(const std::string& text) {
    return report_error(kExitFailed, text);
}

int refuse(const std::string& text) {
    return report_error(kExitUsage, text);
}

}  // namespace

std::string framebuffer_path(const std::string& output, const std::string& buffer) {
    const std::filesystem::path p(output);
    return (p.parent_path() / (p.stem().string() + "." + buffer + p.extension().string())).string();
}

bool plan_frame(const RenderOptions& o, pv::SceneDescription* scene, pv::PixelWindow* window,
                std::string* error) {
    *window = pv::PixelWindow();
    if (!o.region.empty() && !pv::parse_pixel_window(o.region, window, error)) {
        *error = "--" + *error;
        return false;
    }
    if (!window->empty() &&
        !pv::check_window_in_frame(*window, scene->width, scene->height, error)) {
        *error = "--" + *error;
        return false;
    }
    if (o.preview) {
        scene->width = std::max(1, scene->width / 2);
        scene->height = std::max(1, scene->height / 2);
        if (!window->empty()) {
            window->x0 /= 2;
            window->y0 /= 2;
            window->x1 = std::min(scene->width, (window->x1 + 1) / 2);
            window->y1 = std::min(scene->height, (window->y1 + 1) / 2);
        }
    }
    return true;
}

int preview_probe_samples(int samples) {
    return std::min(samples, std::max(4, samples / 4));
}

int eye_samples(const RenderOptions& o) {
    return o.preview ? 1 : o.samples;
}

bool check_output_options(const RenderOptions& o, RendererKind kind, std::vector<Layer>* layers,
                          std::string* error) {
    layers->clear();
    pv::Transfer transfer;
    if (!output_transfer(o.output, o.colorspace, false, &transfer, error)) return false;
    if (o.layers.empty()) return true;
    if (!parse_layers(o.layers, layers, error)) return false;
    const std::string ext = pv::lower(std::filesystem::path(o.output).extension().string());
    if (ext != ".exr") {
        *error = "--layers: '" + o.output + "' must be an .exr image (a PNG holds only R, G, B, A)";
        return false;
    }
    for (Layer l : *layers) {
        if (l == Layer::rain && (kind != RendererKind::mentalray || o.rain <= 0)) {
            *error = "--layers rain: the drop marks need --rain N (renderer mentalray)";
            return false;
        }
        if (is_weathering_layer(l) && kind == RendererKind::scanline) {
            *error = std::string("--layers ") + layer_name(l) +
                     ": the scanline renderer traces nothing and has no weathering values";
            return false;
        }
    }
    return true;
}

int run_render(const RenderOptions& o) {
    std::string error;
    patinova_maps::show_mesh_load_progress(o.progress);
    // The files the command writes must be writable before any work is done:
    // the image and the scene of --save-scene (the framebuffers beside the
    // image once the shader's outputs are known).
    if (!pv::is_writable_image_path(o.output, &error)) return refuse("-o " + error);
    if (!check_output_file(o.output, nullptr, &error)) return fail(error);
    if (!o.maps.save_scene.empty() && !check_output_file(o.maps.save_scene, nullptr, &error))
        return fail("--save-scene: " + error);

    RendererKind kind = RendererKind::mentalray;
    if (!parse_renderer_kind(o.renderer, &kind, &error)) return refuse(error);
    std::vector<Layer> layers;
    if (!check_output_options(o, kind, &layers, &error)) return refuse(error);
    if (kind != RendererKind::mentalray) return run_map_renderer(o, o.maps, kind);
    const bool weathering_layers = std::any_of(layers.begin(), layers.end(), is_weathering_layer);
    const bool rain_layer = std::find(layers.begin(), layers.end(), Layer::rain) != layers.end();

    auto renderer = pv::mr::Renderer::create(o.shader_library, &error);
    if (!renderer) return fail(error);
    PreparedRender prep;
    bool usage = false;
    if (!prepare_render(o, *renderer, &prep, &error, &usage))
        return report_error(usage ? kExitUsage : kExitFailed, error);
    pv::PixelWindow window;
    if (!plan_frame(o, &prep.scene, &window, &error)) return refuse(error);
    if (o.preview) {
        // Fewer probe directions: the weathering's "Samples" as rendered.
        std::int32_t probes = 0;
        if (renderer->integer_value(prep.weathering, "Samples", &probes)) {
            if (!renderer->set_value(prep.weathering, "Samples",
                                     std::to_string(preview_probe_samples(probes)), &error))
                return fail(error);
        }
    }

    // The weathering layers are the shader's false colours, which it puts in
    // the "patinova" framebuffer in output mode 4 while it renders colours
    // as in mode 0; in mode 2 they are the image itself.
    std::vector<std::string> framebuffers = prep.framebuffers;
    if (weathering_layers) {
        if (prep.use_file == 0) {
            if (!renderer->set_value(prep.weathering, "useFile", "4", &error)) return fail(error);
            framebuffers.push_back("patinova");  // for the layers, not written beside
        } else if (prep.use_file == 1 || prep.use_file == 3) {
            return refuse("--layers: useFile " + std::to_string(prep.use_file) +
                        (prep.use_file == 1 ? " reads the occlusion from an image and traces no "
                                              "ao, io or sill values"
                                            : " puts colours in the framebuffer; ao, io and sill "
                                              "come with useFile 0, 2 or 4"));
        }
    }

    for (const std::string& name : prep.framebuffers)
        if (!check_output_file(framebuffer_path(o.output, name), nullptr, &error))
            return fail("framebuffer \"" + name + "\": " + error);

    pv::mr::RenderSettings settings;
    settings.threads = o.threads;
    settings.samples = eye_samples(o);
    settings.window = window;
    settings.framebuffers = framebuffers;
    settings.eye_layers = std::any_of(layers.begin(), layers.end(), is_eye_layer);
    settings.shader_spaces = prep.shader_spaces;
    settings.lit =
        o.shading == "lit" || (o.shading == "auto" && prep.use_file != 2 && prep.use_file != 4);
    pv::Film film;
    std::vector<pv::Color4f> before_output;  // the colour before rain_out marks the drops
    int threads = 0;
    int render_errors = 0;
    const auto t0 = std::chrono::steady_clock::now();
    {
        ProgressBar bar(progress_style(o.progress, o.progress_lines), o.rain);
        std::unique_ptr<pv::mr::Session> session = renderer->begin(prep.scene, settings, &error);
        if (!session) return fail(error);
        bool cancelled = false;
        session->render_frame(
            [&bar](double f) {
                bar.update(f);
                return true;
            },
            &cancelled);
        if (rain_layer) before_output = session->film().color();
        if (!cancelled) session->finish();
        film = std::move(session->film());
        threads = pv::resolve_thread_count(settings.threads);
        render_errors = bar.errors();
    }
    // A shader that failed (the rain emitter's particle file, an output
    // shader) has said why above; the command fails without writing images.
    if (render_errors > 0)
        return fail("the render reported " + std::to_string(render_errors) +
                    (render_errors == 1 ? " error" : " errors") + "; no image was written");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::vector<std::string> written, written_files;
    // Removes the files written so far; a link named on the command line
    // stays, only the file it led to goes.
    auto remove_written = [&] {
        for (const std::string& w : written_files) {
            std::error_code ec;
            std::filesystem::remove(w, ec);
        }
    };
    // The framebuffer image first: if the main image then fails, it is removed
    // again so a failed run leaves nothing behind.
    // EXRs record the camera, so compositors can place things in the frame.
    pv::ImageCamera camera;
    const pv::ImageCamera* exr_camera =
        scene_image_camera(prep.scene, film.width(), film.height(), &camera) ? &camera : nullptr;
    for (const std::string& name : prep.framebuffers) {
        const std::vector<pv::Color4f>* buf = film.buffer(name);
        const std::string path = framebuffer_path(o.output, name);
        if (buf == nullptr) continue;
        pv::Transfer transfer;
        std::string file;
        if (!output_transfer(path, o.colorspace, prep.use_file == 4, &transfer, &error) ||
            !check_output_file(path, &file, &error) ||
            !write_film_image(path, film, *buf, window, transfer, &error, exr_camera)) {
            remove_written();
            return fail(error);
        }
        written.push_back(path);
        written_files.push_back(file);
    }
    bool ok = true;
    if (!layers.empty()) {
        LayerSources sources;
        sources.weathering = prep.use_file == 2 ? &film.color() : film.buffer("patinova");
        const SceneNames names = scene_names(prep.scene);
        sources.object_names = &names.objects;
        sources.material_names = &names.materials;
        if (rain_layer) {
            sources.before_rain = &before_output;
            sources.after_rain = &film.color();
        }
        pv::LayeredImage image;
        ok = compose_layers(film, window, layers, sources, &image, &error);
        if (ok && exr_camera != nullptr) {
            image.has_camera = true;
            image.camera = camera;
        }
        ok = ok && pv::write_layered_image(o.output, image, pv::Transfer::linear, &error);
    } else {
        pv::Transfer transfer;
        ok = output_transfer(o.output, o.colorspace, prep.use_file == 2, &transfer, &error) &&
             write_film_image(o.output, film, film.color(), window, transfer, &error, exr_camera);
    }
    if (!ok) {
        remove_written();
        return fail(error);
    }
    std::printf("wrote %s (%s, %d threads, %d samples, %.2f s%s%s)\n", o.output.c_str(),
                describe_frame(film.width(), film.height(), window).c_str(), threads,
                settings.samples, seconds, o.preview ? ", preview" : "",
                describe_layers(layers).c_str());
    for (const std::string& w : written)
        std::printf("wrote %s (framebuffer \"patinova\")\n", w.c_str());
    print_camera_note(prep.scene);
    return 0;
}

}  // namespace patinova_cli
