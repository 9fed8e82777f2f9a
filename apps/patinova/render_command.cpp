/*
 * Carries one render command from its options to the written files. Cheap checks of the output
 * path come first, so a bad path costs no scene loading. Then the renderer kind decides whether
 * the work is handed to run_map_renderer or stays here. For work that stays, prepare_render fills
 * the scene and shader, plan_frame settles frame size and pixel window, and preview changes are
 * applied before the settings are built. Errors travel as text in one string, which fail prints
 * while giving exit code 1.
 */
#include "render_command.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "film_output.h"
#include "progress_bar.h"
#include "pv/image_io.h"
#include "pv/mr_declaration.h"
#include "pv/mr_renderer.h"
#include "map_scene.h"
#include "renderer_paths.h"
#include "scene_setup.h"

namespace patinova_cli {

namespace {

int fail(const std::string& text) {
    std::fprintf(stderr, "patinova: error: %s\n", text.c_str());
    return 1;
}

}  // namespace

// The suffix goes before the last extension only: "a.b.exr" becomes "a.b.patinova.exr", and "img"
// without an extension becomes "img.patinova".
std::string framebuffer_path(const std::string& output, const std::string& buffer) {
    const std::filesystem::path p(output);
    return (p.parent_path() / (p.stem().string() + "." + buffer + p.extension().string())).string();
}

// Changes scene in place when previewing, so it must run after the scene has its full size and
// before the render reads it. An empty window on return means no region was asked for.
bool plan_frame(const RenderOptions& o, pv::SceneDescription* scene, pv::PixelWindow* window,
                std::string* error) {
    *window = pv::PixelWindow();
    if (!o.region.empty() && !pv::parse_pixel_window(o.region, window, error)) {
        *error = "--" + *error;
        return false;
    }
    // The region is given in pixels of the full frame, so this check has to come before the
    // preview halves the size.
    if (!window->empty() &&
        !pv::check_window_in_frame(*window, scene->width, scene->height, error)) {
        *error = "--" + *error;
        return false;
    }
    // The start rounds down and the end rounds up, so a region of 5 to 8 becomes 2 to 4, with the
    // end capped at the halved frame. The frame itself rounds down, but not below one pixel.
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

// A quarter of the samples, but at least 4 unless fewer were asked for: 64 gives 16, 8 gives 4,
// and 3 stays 3.
int preview_probe_samples(int samples) {
    return std::min(samples, std::max(4, samples / 4));
}

int eye_samples(const RenderOptions& o) {
    return o.preview ? 1 : o.samples;
}

int run_render(const RenderOptions& o) {
    std::string error;
    patinova_maps::show_mesh_load_progress(o.progress);
    // The output must be writable before any work is done.
    if (!pv::is_writable_image_path(o.output, &error)) return fail(error);
    {
        std::filesystem::path dir = std::filesystem::path(o.output).parent_path();
        if (dir.empty()) dir = ".";
        std::error_code ec;
        // The error_code overload makes a failed lookup count as "not a directory" instead of
        // throwing.
        if (!std::filesystem::is_directory(dir, ec))
            return fail("cannot write '" + o.output + "': directory '" + dir.string() +
                        "' does not exist");
        if (::access(dir.c_str(), W_OK) != 0)
            return fail("cannot write '" + o.output + "': directory '" + dir.string() +
                        "' is not writable");
    }

    RendererKind kind = RendererKind::mentalray;
    if (!parse_renderer_kind(o.renderer, &kind, &error)) return fail(error);
    // Other renderer kinds leave here, before the shader library is loaded.
    if (kind != RendererKind::mentalray) return run_map_renderer(o, o.maps, kind);

    auto renderer = pv::mr::Renderer::create(o.shader_library, &error);
    if (!renderer) return fail(error);
    PreparedRender prep;
    if (!prepare_render(o, *renderer, &prep, &error)) return fail(error);
    pv::PixelWindow window;
    if (!plan_frame(o, &prep.scene, &window, &error)) return fail(error);
    if (o.preview) {
        // Fewer probe directions: the weathering's "Samples" as rendered.
        std::size_t size = 0;
        const auto* rec =
            static_cast<const unsigned char*>(renderer->record(prep.weathering, &size));
        const pv::mr::ParamDecl* p = pv::mr::find_declaration("Patinova2")->find("Samples");
        std::int32_t probes = 0;
        // The value is read from the raw parameter record, so its four bytes must lie inside the
        // record before they are copied.
        if (rec != nullptr && p != nullptr && p->offset + 4 <= size) {
            std::memcpy(&probes, rec + p->offset, 4);
            if (!renderer->set_value(prep.weathering, "Samples",
                                     std::to_string(preview_probe_samples(probes)), &error))
                return fail(error);
        }
    }

    pv::mr::RenderSettings settings;
    settings.threads = o.threads;
    settings.samples = eye_samples(o);
    settings.window = window;
    settings.framebuffers = prep.framebuffers;
    // With "auto", the picture is lit unless the final useFile is 2 or 4; prep holds that value
    // after all parameter sources are applied.
    settings.lit =
        o.shading == "lit" || (o.shading == "auto" && prep.use_file != 2 && prep.use_file != 4);
    pv::mr::RenderResult result;
    const auto t0 = std::chrono::steady_clock::now();
    {
        // The inner block ends the bar's life before the result lines are printed.
        ProgressBar bar(o.progress, o.rain);
        if (!renderer->render(
                prep.scene, settings,
                [&bar](double f) {
                    bar.update(f);
                    return true;
                },
                &result, &error))
            return fail(error);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    const pv::Film& film = result.film;
    std::vector<std::string> written;
    // The framebuffer image first: if the main image then fails, it is removed
    // again so a failed run leaves nothing behind.
    for (const std::string& name : prep.framebuffers) {
        const std::vector<pv::Color4f>* buf = film.buffer(name);
        const std::string path = framebuffer_path(o.output, name);
        // A buffer the film does not hold is skipped, so it is neither written nor reported.
        if (buf == nullptr) continue;
        if (!write_film_image(path, film, *buf, window, pv::Transfer::linear, &error))
            return fail(error);
        written.push_back(path);
    }
    if (!write_film_image(o.output, film, film.color(), window, pv::Transfer::linear, &error)) {
        for (const std::string& w : written) std::filesystem::remove(w);
        return fail(error);
    }
    std::printf("wrote %s (%s, %d threads, %d samples, %.2f s)\n", o.output.c_str(),
                describe_frame(film.width(), film.height(), window).c_str(), result.threads,
                settings.samples, seconds);
    for (const std::string& w : written)
        std::printf("wrote %s (framebuffer \"patinova\")\n", w.c_str());
    return 0;
}

}  // namespace patinova_cli
