// `patinova edit` as the page sees it, on the built-in facade at the command
// line's default settings (640 x 480, one sample per pixel, all threads):
//   - a parameter change posted by the page until its reply, which carries
//     the new state of all six rollouts, is parsed (what the page redraws);
//   - a change until the first coarse preview, and until the full-size one,
//     as the page's change feed reports them (manual time per change);
//   - `patinova render` of the same image as a separate process: its wall
//     time and the render time it prints.
#include <httplib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "edit_session.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

const fs::path& work_dir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("pv_editor_bench_" + std::to_string(::getpid()));
        fs::create_directories(d / "cfg");
        return d;
    }();
    return dir;
}

class Editor {
  public:
    explicit Editor(const std::string& renderer) {
        patinova_cli::EditOptions o;
        o.config_dir = (work_dir() / "cfg").string();
        o.renderer = renderer;
        std::string error;
        if (!session_.open(o, &error)) {
            std::fprintf(stderr, "editor_bench: %s\n", error.c_str());
            std::exit(1);
        }
        thread_ = std::thread([this] { session_.run(); });
        client_ = std::make_unique<httplib::Client>("127.0.0.1", session_.port());
        client_->set_keep_alive(true);
        client_->set_tcp_nodelay(true);
        client_->set_read_timeout(120, 0);
        headers_ = {{"X-Patinova-Token", session_.token()}};
    }
    ~Editor() {
        session_.stop();
        thread_.join();
    }
    // A request on the kept-alive connection, once more on a new one when the
    // server had closed it.
    json act(const json& body) {
        for (int attempt = 0; attempt < 2; ++attempt)
            if (auto r = client_->Post("/api/action", headers_, body.dump(), "application/json"))
                return json::parse(r->body);
        std::fprintf(stderr, "editor_bench: the editor does not answer\n");
        std::exit(1);
    }
    json events(const std::string& seen) {
        for (int attempt = 0; attempt < 2; ++attempt)
            if (auto r = client_->Get(("/api/events?" + seen).c_str(), headers_))
                return json::parse(r->body);
        std::fprintf(stderr, "editor_bench: the editor does not answer\n");
        std::exit(1);
    }
    // Waits until the preview of a generation after `after` reaches `pass`.
    json wait_preview(std::uint64_t after, int pass) {
        std::string seen = "state=-1&preview=-1";
        for (;;) {
            json ev = events(seen);
            const json& p = ev["preview"];
            if (p["generation"].get<std::uint64_t>() > after && p["pass"].get<int>() >= pass)
                return p;
            seen = "state=" + ev["state"].dump() + "&preview=" + p["serial"].dump();
        }
    }

  private:
    patinova_cli::EditSession session_;
    std::thread thread_;
    std::unique_ptr<httplib::Client> client_;
    httplib::Headers headers_;
};

std::unique_ptr<Editor> g_editor;
std::string g_renderer;

// One editor at a time, on the renderer path asked for.
Editor& editor(const std::string& renderer) {
    if (!g_editor || g_renderer != renderer) {
        g_editor.reset();
        g_editor = std::make_unique<Editor>(renderer);
        g_renderer = renderer;
    }
    return *g_editor;
}

const char* kRenderers[] = {"mentalray", "vray"};

void BM_ChangeReachesModelAndPage(benchmark::State& state) {
    Editor& ed = editor(kRenderers[state.range(0)]);
    ed.wait_preview(0, 3);
    int i = 0;
    for (auto _ : state) {
        const double falloff = (i++ % 2) ? 1.5 : 1.25;
        json reply =
            ed.act({{"action", "spinner"}, {"rollout", 3}, {"control", 1078}, {"value", falloff}});
        // What the page reads back: the spinner's value in the new state.
        const json& main = reply["state"]["rollouts"][0]["controls"];
        bool seen = false;
        for (const json& c : main)
            if (c["id"] == 1078) seen = std::abs(c["value"].get<double>() - falloff) < 1e-6;
        if (!seen) state.SkipWithError("the reply does not show the change");
    }
    state.SetLabel(kRenderers[state.range(0)]);
}
BENCHMARK(BM_ChangeReachesModelAndPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A radius change until the preview pass `range(1)` (1 coarse, 3 full size).
void BM_PreviewAfterChange(benchmark::State& state) {
    Editor& ed = editor(kRenderers[state.range(0)]);
    const int pass = int(state.range(1));
    std::uint64_t generation = ed.wait_preview(0, 3)["generation"].get<std::uint64_t>();
    static int i = 0;  // the framework calls this function several times
    for (auto _ : state) {
        // A radius no change before had (consecutive values always differ).
        const std::string radius = std::to_string(120.5 + (i++ % 50)) + "cm";
        const auto t0 = Clock::now();
        const json reply = ed.act(
            {{"action", "spinner_text"}, {"rollout", 3}, {"control", 1072}, {"text", radius}});
        if (reply.contains("error")) {
            state.SkipWithError(reply["error"].get<std::string>().c_str());
            break;
        }
        const json p = ed.wait_preview(generation, pass);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        generation = p["generation"].get<std::uint64_t>();
        // Let the remaining passes finish outside the timing.
        if (pass < 3) ed.wait_preview(generation - 1, 3);
    }
    state.SetLabel(std::string(kRenderers[state.range(0)]) + (pass == 1 ? " coarse" : " full"));
}
BENCHMARK(BM_PreviewAfterChange)
    ->Args({0, 1})
    ->Args({0, 3})
    ->Args({1, 1})
    ->Args({1, 3})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// `patinova render` of the same image: process wall time; the counter
// render_ms is the render time the command prints.
void BM_RenderCommand(benchmark::State& state) {
    const std::string out = (work_dir() / "cli.png").string();
    const std::string cmd = std::string(PATINOVA_BIN) + " render --renderer " +
                            kRenderers[state.range(0)] + " --map Radius=150cm --config-dir " +
                            (work_dir() / "cfg").string() + " -o " + out +
                            " --no-progress 2>/dev/null";
    double render_s = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        FILE* p = ::popen(cmd.c_str(), "r");
        char line[512];
        while (p != nullptr && std::fgets(line, sizeof line, p) != nullptr) {
            // "wrote X (640x480, N threads, S samples, 0.21 s)" or "..., 0.21 s, renderer vray)"
            const std::string l(line);
            std::size_t s = l.find(" s)");
            if (s == std::string::npos) s = l.find(" s,");
            const std::size_t c = s == std::string::npos ? s : l.rfind(", ", s);
            if (l.rfind("wrote ", 0) == 0 && c != std::string::npos)
                render_s += std::atof(l.substr(c + 2, s - c - 2).c_str());
        }
        if (p == nullptr || ::pclose(p) != 0) state.SkipWithError("patinova render failed");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    state.counters["render_ms"] =
        benchmark::Counter(render_s * 1000.0 / double(state.iterations()));
    state.SetLabel(kRenderers[state.range(0)]);
}
BENCHMARK(BM_RenderCommand)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_editor.reset();
    std::error_code ec;
    fs::remove_all(work_dir(), ec);
    return 0;
}
