#include "render_command.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include <tbb/global_control.h>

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

bool tile_renders(const RenderOptions& o, std::vector<RenderOptions>* renders,
                  std::string* error) {
    renders->assign(1, o);
    renders->front().next_regions.clear();
    if (o.next_regions.empty()) return true;
    if (o.preview) {
        *error = "--next-region: regions are pixels of the whole frame; --preview is refused with it";
        return false;
    }
    for (const std::string& text : o.next_regions) {
        const std::size_t eq = text.find('=');
        pv::PixelWindow window;
        std::string why;
        if (eq == std::string::npos || eq + 1 == text.size()) {
            *error = "--next-region '" + text + "': expected x0,y0,x1,y1=OUTPUT";
            return false;
        }
        if (!pv::parse_pixel_window(text.substr(0, eq), &window, &why)) {
            *error = "--next-region '" + text + "': " + why;
            return false;
        }
        RenderOptions r = renders->front();
        r.region = text.substr(0, eq);
        r.output = text.substr(eq + 1);
        renders->push_back(std::move(r));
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
    const std::string ext = pv::extension_lower(o.output);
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

namespace {

// A step of the render that can end it: done, or the exit status and the
// text that says why.
struct Step {
    int status = 0;
    std::string error;
    bool done() const { return status == 0; }
};

Step failed(const std::string& text) {
    return {kExitFailed, text};
}

Step refused(const std::string& text) {
    return {kExitUsage, text};
}

// The layers asked for, checked against the output and the renderer.
struct LayerPlan {
    std::vector<Layer> layers;
    bool weathering = false;  // ao, io, sill or mask: the shader's false colours
    bool rain = false;        // the drop marks: the colour before and after rain_out
};

// The renderer with the scene loaded and the weathering shader built.
struct LoadedScene {
    std::unique_ptr<pv::mr::Renderer> renderer;
    PreparedRender prep;
};

// What the render needs beyond the scene: the frame, the framebuffers, the
// samples, the light.
struct FrameSetup {
    pv::PixelWindow window;
    pv::mr::RenderSettings settings;
};

struct RenderedFrame {
    pv::Film film;
    std::vector<pv::Color4f> before_rain;  // the colour before rain_out marks the drops
    int threads = 0;
    double seconds = 0.0;
};

// The files the command writes must be writable before any work is done:
// the image and the scene of --save-scene (the framebuffers beside the image
// once the shader's outputs are known); the layers must suit the image.
Step check_outputs(const RenderOptions& o, LayerPlan* plan) {
    std::string error;
    if (!pv::is_writable_image_path(o.output, &error)) return refused("-o " + error);
    if (!check_output_file(o.output, nullptr, &error)) return failed(error);
    if (!o.maps.save_scene.empty() && !check_output_file(o.maps.save_scene, nullptr, &error))
        return failed("--save-scene: " + error);
    if (!check_output_options(o, o.renderer, &plan->layers, &error)) return refused(error);
    plan->weathering = std::any_of(plan->layers.begin(), plan->layers.end(), is_weathering_layer);
    plan->rain = std::find(plan->layers.begin(), plan->layers.end(), Layer::rain) !=
                 plan->layers.end();
    return {};
}

Step load_scene(const RenderOptions& o, LoadedScene* loaded) {
    std::string error;
    loaded->renderer = pv::mr::Renderer::create(o.shader_library, &error);
    if (!loaded->renderer) return failed(error);
    bool usage = false;
    if (!prepare_render(o, *loaded->renderer, &loaded->prep, &error, &usage))
        return {usage ? kExitUsage : kExitFailed, error};
    return {};
}

// --preview: fewer probe directions, the weathering's "Samples" as rendered.
Step reduce_probe_samples(pv::mr::Renderer& renderer, miTag weathering) {
    std::int32_t probes = 0;
    std::string error;
    if (renderer.integer_value(weathering, "Samples", &probes) &&
        !renderer.set_value(weathering, "Samples", std::to_string(preview_probe_samples(probes)),
                            &error))
        return failed(error);
    return {};
}

Step set_up_frame(const RenderOptions& o, const LayerPlan& plan, LoadedScene* loaded,
                  FrameSetup* setup) {
    std::string error;
    PreparedRender& prep = loaded->prep;
    if (!plan_frame(o, &prep.scene, &setup->window, &error)) return refused(error);
    if (o.preview) {
        const Step reduced = reduce_probe_samples(*loaded->renderer, prep.weathering);
        if (!reduced.done()) return reduced;
    }

    // The weathering layers are the shader's false colours, which it puts in
    // the "patinova" framebuffer in output mode 4 while it renders colours
    // as in mode 0; in mode 2 they are the image itself.
    std::vector<std::string> framebuffers = prep.framebuffers;
    if (plan.weathering) {
        if (prep.use_file == 0) {
            if (!loaded->renderer->set_value(prep.weathering, "useFile", "4", &error))
                return failed(error);
            framebuffers.push_back("patinova");  // for the layers, not written beside
        } else if (prep.use_file == 1 || prep.use_file == 3) {
            return refused("--layers: useFile " + std::to_string(prep.use_file) +
                           (prep.use_file == 1 ? " reads the occlusion from an image and traces "
                                                 "no ao, io or sill values"
                                               : " puts colours in the framebuffer; ao, io and "
                                                 "sill come with useFile 0, 2 or 4"));
        }
    }

    for (const std::string& name : prep.framebuffers)
        if (!check_output_file(framebuffer_path(o.output, name), nullptr, &error))
            return failed("framebuffer \"" + name + "\": " + error);

    pv::mr::RenderSettings& settings = setup->settings;
    settings.threads = o.threads;
    settings.samples = eye_samples(o);
    settings.window = setup->window;
    settings.framebuffers = framebuffers;
    settings.eye_layers = std::any_of(plan.layers.begin(), plan.layers.end(), is_eye_layer);
    settings.shader_spaces = prep.shader_spaces;
    settings.lit = lit_shading(o.shading, prep.use_file);
    return {};
}

Step render_frame(const RenderOptions& o, const LayerPlan& plan, const LoadedScene& loaded,
                  const FrameSetup& setup, RenderedFrame* frame) {
    std::string error;
    int render_errors = 0;
    const auto t0 = std::chrono::steady_clock::now();
    {
        ProgressBar bar(progress_style(o.progress, o.progress_lines), o.rain);
        std::unique_ptr<pv::mr::Session> session =
            loaded.renderer->begin(loaded.prep.scene, setup.settings, &error);
        if (!session) return failed(error);
        bool cancelled = false;
        session->render_frame(
            [&bar](double f) {
                bar.update(f);
                return true;
            },
            &cancelled);
        if (plan.rain) frame->before_rain = session->film().color();
        if (!cancelled) session->finish();
        frame->film = std::move(session->film());
        frame->threads = pv::resolve_thread_count(setup.settings.threads);
        render_errors = bar.errors();
    }
    // A shader that failed (the rain emitter's particle file, an output
    // shader) has said why above; the command fails without writing images.
    if (render_errors > 0)
        return failed("the render reported " + std::to_string(render_errors) +
                      (render_errors == 1 ? " error" : " errors") + "; no image was written");
    frame->seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return {};
}

// The framebuffer images first, then the image (with its layers). If one
// fails, the files written before it are removed again so a failed run
// leaves nothing behind; a link named on the command line stays, only the
// file it led to goes. written: the framebuffer images.
Step write_outputs(const RenderOptions& o, const LayerPlan& plan, const PreparedRender& prep,
                   const FrameSetup& setup, const RenderedFrame& frame,
                   std::vector<std::string>* written) {
    std::string error;
    const pv::Film& film = frame.film;
    std::vector<std::string> written_files;
    auto remove_written = [&] {
        for (const std::string& w : written_files) {
            std::error_code ec;
            std::filesystem::remove(w, ec);
        }
    };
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
            !write_film_image(path, film, *buf, setup.window, transfer, &error, exr_camera)) {
            remove_written();
            return failed(error);
        }
        written->push_back(path);
        written_files.push_back(file);
    }
    bool ok = true;
    if (!plan.layers.empty()) {
        LayerSources sources;
        sources.weathering = prep.use_file == 2 ? &film.color() : film.buffer("patinova");
        const SceneNames names = scene_names(prep.scene);
        sources.object_names = &names.objects;
        sources.material_names = &names.materials;
        if (plan.rain) {
            sources.before_rain = &frame.before_rain;
            sources.after_rain = &film.color();
        }
        pv::LayeredImage image;
        ok = compose_layers(film, setup.window, plan.layers, sources, &image, &error);
        if (ok && exr_camera != nullptr) {
            image.has_camera = true;
            image.camera = camera;
        }
        ok = ok && pv::write_layered_image(o.output, image, pv::Transfer::linear, &error);
    } else {
        pv::Transfer transfer;
        ok = output_transfer(o.output, o.colorspace, prep.use_file == 2, &transfer, &error) &&
             write_film_image(o.output, film, film.color(), setup.window, transfer, &error,
                              exr_camera);
    }
    if (!ok) {
        remove_written();
        return failed(error);
    }
    return {};
}

void print_written(const RenderOptions& o, const LayerPlan& plan, const FrameSetup& setup,
                   const RenderedFrame& frame, const std::vector<std::string>& framebuffers) {
    std::printf("wrote %s (%s, %d threads, %d samples, %.2f s%s%s)\n", o.output.c_str(),
                describe_frame(frame.film.width(), frame.film.height(), setup.window).c_str(),
                frame.threads, setup.settings.samples, frame.seconds,
                o.preview ? ", preview" : "", describe_layers(plan.layers).c_str());
    for (const std::string& w : framebuffers)
        std::printf("wrote %s (framebuffer \"patinova\")\n", w.c_str());
}

int report(const Step& step) {
    return report_error(step.status, step.error);
}

}  // namespace

int run_render(const RenderOptions& o) {
    // --threads holds for the whole command, the scene's build (mesh reading,
    // Embree's BVH on TBB) included, not only for the render's tiles.
    std::optional<tbb::global_control> thread_limit;
    if (o.threads > 0)
        thread_limit.emplace(tbb::global_control::max_allowed_parallelism, std::size_t(o.threads));
    patinova_maps::show_mesh_load_progress(o.progress);
    std::vector<RenderOptions> renders;
    std::string error;
    if (!tile_renders(o, &renders, &error)) return report(refused(error));
    LayerPlan plan;
    Step step;
    for (const RenderOptions& r : renders)
        if (!(step = check_outputs(r, &plan)).done()) return report(step);
    if (o.renderer != RendererKind::mentalray) return run_map_renderer(o, o.maps, o.renderer);

    // The scene is loaded and the shader built once. A pixel does not depend
    // on the window it is rendered in, so the smallest window holding every
    // region is rendered once (the rain emitted once) and each region's
    // images are cut from it.
    LoadedScene loaded;
    FrameSetup setup;
    RenderedFrame frame;
    if (!(step = load_scene(o, &loaded)).done() ||
        !(step = set_up_frame(o, plan, &loaded, &setup)).done())
        return report(step);
    std::vector<pv::PixelWindow> windows{setup.window};
    pv::PixelWindow all = setup.window;
    for (std::size_t i = 1; i < renders.size(); ++i) {
        pv::PixelWindow w;
        if (!plan_frame(renders[i], &loaded.prep.scene, &w, &error)) return report(refused(error));
        for (const std::string& name : loaded.prep.framebuffers)
            if (!check_output_file(framebuffer_path(renders[i].output, name), nullptr, &error))
                return report(failed("framebuffer \"" + name + "\": " + error));
        windows.push_back(w);
        if (w.empty() || all.empty()) {
            all = pv::PixelWindow();  // the whole frame
        } else {
            all = {std::min(all.x0, w.x0), std::min(all.y0, w.y0), std::max(all.x1, w.x1),
                   std::max(all.y1, w.y1)};
        }
    }
    setup.window = setup.settings.window = all;
    if (!(step = render_frame(o, plan, loaded, setup, &frame)).done()) return report(step);
    for (std::size_t i = 0; i < renders.size(); ++i) {
        setup.window = windows[i];
        std::vector<std::string> framebuffers;
        if (!(step = write_outputs(renders[i], plan, loaded.prep, setup, frame, &framebuffers))
                 .done())
            return report(step);
        print_written(renders[i], plan, setup, frame, framebuffers);
    }
    print_camera_note(loaded.prep.scene);
    return 0;
}

}  // namespace patinova_cli
