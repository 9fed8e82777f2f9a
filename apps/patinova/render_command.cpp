#include "render_command.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "pv/image_io.h"
#include "pv/mr_renderer.h"
#include "renderer_paths.h"
#include "scene_setup.h"

namespace patinova_cli {

namespace {

int fail(const std::string& text) {
    std::fprintf(stderr, "patinova: error: %s\n", text.c_str());
    return 1;
}

// A progress bar on stderr when it is a terminal; log lines clear it first.
class ProgressBar {
  public:
    explicit ProgressBar(bool enabled) : enabled_(enabled && ::isatty(2) == 1) {
        pv::mr::set_log_sink([this](pv::mr::LogLevel level, const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex_);
            clear();
            std::fprintf(stderr, "patinova: %s: %s\n",
                         level == pv::mr::LogLevel::error ? "error" : "info", text.c_str());
            draw();
        });
    }
    ~ProgressBar() {
        pv::mr::set_log_sink(nullptr);
        std::lock_guard<std::mutex> lock(mutex_);
        clear();
    }
    void update(double fraction) {
        std::lock_guard<std::mutex> lock(mutex_);
        fraction_ = fraction;
        draw();
    }

  private:
    void clear() {
        if (enabled_ && shown_) std::fprintf(stderr, "\r%60s\r", "");
        shown_ = false;
    }
    void draw() {
        if (!enabled_ || fraction_ < 0) return;
        const int width = 40, filled = int(fraction_ * width + 0.5);
        std::fprintf(stderr, "\rrendering [%.*s%*s] %3d%%", filled,
                     "########################################", width - filled, "",
                     int(fraction_ * 100.0 + 0.5));
        std::fflush(stderr);
        shown_ = true;
    }
    bool enabled_;
    bool shown_ = false;
    double fraction_ = -1;
    std::mutex mutex_;
};

}  // namespace

std::string framebuffer_path(const std::string& output, const std::string& buffer) {
    const std::filesystem::path p(output);
    return (p.parent_path() / (p.stem().string() + "." + buffer + p.extension().string())).string();
}

int run_render(const RenderOptions& o) {
    std::string error;
    // The output must be writable before any work is done.
    if (!pv::is_writable_image_path(o.output, &error)) return fail(error);
    {
        std::filesystem::path dir = std::filesystem::path(o.output).parent_path();
        if (dir.empty()) dir = ".";
        std::error_code ec;
        if (!std::filesystem::is_directory(dir, ec))
            return fail("cannot write '" + o.output + "': directory '" + dir.string() +
                        "' does not exist");
        if (::access(dir.c_str(), W_OK) != 0)
            return fail("cannot write '" + o.output + "': directory '" + dir.string() +
                        "' is not writable");
    }

    RendererKind kind = RendererKind::mentalray;
    if (!parse_renderer_kind(o.renderer, &kind, &error)) return fail(error);
    if (kind != RendererKind::mentalray) return run_map_renderer(o, o.maps, kind);

    auto renderer = pv::mr::Renderer::create(o.shader_library, &error);
    if (!renderer) return fail(error);
    PreparedRender prep;
    if (!prepare_render(o, *renderer, &prep, &error)) return fail(error);

    pv::mr::RenderSettings settings;
    settings.threads = o.threads;
    settings.samples = o.samples;
    settings.framebuffers = prep.framebuffers;
    settings.lit =
        o.shading == "lit" || (o.shading == "auto" && prep.use_file != 2 && prep.use_file != 4);
    pv::mr::RenderResult result;
    const auto t0 = std::chrono::steady_clock::now();
    {
        ProgressBar bar(o.progress);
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
        if (buf == nullptr) continue;
        if (!pv::write_image(path, film.width(), film.height(), buf->data(), &error))
            return fail(error);
        written.push_back(path);
    }
    if (!pv::write_image(o.output, film.width(), film.height(), film.color().data(), &error)) {
        for (const std::string& w : written) std::filesystem::remove(w);
        return fail(error);
    }
    std::printf("wrote %s (%dx%d, %d threads, %d samples, %.2f s)\n", o.output.c_str(),
                film.width(), film.height(), result.threads, settings.samples, seconds);
    for (const std::string& w : written)
        std::printf("wrote %s (framebuffer \"patinova\")\n", w.c_str());
    return 0;
}

}  // namespace patinova_cli
