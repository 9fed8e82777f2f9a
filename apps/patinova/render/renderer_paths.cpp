/*
 * Renders a scene by evaluating a texture map at the camera hits, through pv::vray or the scanline
 * loop kept here, and writes the image with its render element or layers. run_map_renderer checks
 * the options, loads the scene, prepares one map and plans the regions; for each region
 * run_map_render then calls render_map and write_map_images. The regions share the scene and the
 * map, so changes to the map's parameters come before the first one. The inner functions report
 * failure as false with a text, which the two run functions turn into messages and exit codes.
 */
#include "renderer_paths.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <filesystem>
#include <future>
#include <memory>

#include "max/core_interface.h"
#include "max/param_block2.h"
#include "max/render_global_context.h"
#include "max/shade_context.h"
#include "max/texmap.h"
#include "maxhost/param_text.h"
#include "map_scene.h"
#include "plugin_bridge.h"
#include "pv/camera.h"
#include "pv/camera_framing.h"
#include "pv/eye_layers.h"
#include "pv/facade_scene.h"
#include "pv/image_io.h"
#include "reuse_image_check.h"
#include "pv/ray_scene.h"
#include "pv/text.h"
#include "pv/tile_scheduler.h"
#include "exit_status.h"
#include "film_output.h"
#include "progress_bar.h"
#include "render_command.h"
#include "scene_setup.h"
#include "vray/render.h"

namespace patinova_cli {

namespace {

using pv::lower;

// The shade context of a renderer other than V-Ray: the hit point in the
// camera frame, its normals, the screen position and the frame size.
class ScanlineShadeContext final : public ShadeContext {
  public:
    // Both pointers are kept and not owned; they must outlive the context.
    ScanlineShadeContext(const pv::Camera* camera, RenderGlobalContext* global) : camera_(camera) {
        globContext = global;
    }
    // Must run before each evaluation at a new hit: the accessors below only return what was
    // stored here.
    void set(const pv::Hit& hit, pv::Vec3f dir, float rx, float ry) {
        pv::Normal3f n = hit.normal, ng = hit.normal_geom;
        // A positive product means that the ray meets the surface from behind. Both normals turn
        // on the geometric one's verdict, so they keep their relation to each other; separate
        // tests could turn just one of them at a grazing angle. With dir (0, 0, -1) and ng (0, 0,
        // -1) the product is 1 and ng becomes (0, 0, 1).
        if (dot(ng, dir) > 0.0f) {
            n = -n;
            ng = -ng;
        }
        p_ = camera_->world_to_camera(hit.point);
        n_ = vector_from_world(to_vec(n));
        ng_ = vector_from_world(to_vec(ng));
        v_ = vector_from_world(dir);
        // Image rows count down from the top while v counts up, hence the subtraction: in a frame
        // 480 high, ry = 120 gives v = 0.75.
        uv_ = Point2(rx / static_cast<float>(camera_->width()),
                     1.0f - ry / static_cast<float>(camera_->height()));
        node_ = static_cast<int>(hit.geom);
    }

    Class_ID ClassID() override { return Class_ID(0, 0); }
    int NodeID() override { return node_; }
    Point3 P() override { return Point3(p_.x, p_.y, p_.z); }
    Point3 Normal() override { return n_; }
    Point3 GNormal() override { return ng_; }
    Point3 V() override { return v_; }
    void ScreenUV(Point2& uv, Point2& duv) override {
        uv = uv_;
        // The step of one pixel in the same 0 to 1 coordinates.
        duv = Point2(1.0f / static_cast<float>(camera_->width()),
                     1.0f / static_cast<float>(camera_->height()));
    }

  private:
    // The camera offers a transform for points only. Subtracting the transformed origin cancels
    // its translation: with a pure shift by (0, 0, -5), the vector (1, 0, 0) maps to (1, 0, -5)
    // minus (0, 0, -5), which is (1, 0, 0) again.
    Point3 vector_from_world(pv::Vec3f v) const {
        const pv::Point3f a = camera_->world_to_camera(pv::Point3f{v.x, v.y, v.z});
        const pv::Point3f o = camera_->world_to_camera(pv::Point3f{0, 0, 0});
        return Point3(a.x - o.x, a.y - o.y, a.z - o.z);
    }
    const pv::Camera* camera_;
    pv::Point3f p_;
    Point3 n_, ng_, v_;
    Point2 uv_;
    // Stays -1 until the first set.
    int node_ = -1;
};

// Casts spp eye rays per pixel on a pool of threads and averages the map's colours. It writes
// *error without a test and adds to the counts in *out, so the caller passes a real string and a
// freshly reset result, as render_map does.
bool render_scanline(const pv::RayScene& scene, Texmap& map, const MapRenderSettings& s,
                     MapRenderResult* out, std::string* error) {
    const pv::SceneDescription& desc = scene.description();
    pv::Camera camera;
    const char* why = nullptr;
    if (!pv::Camera::create(desc.camera, desc.width, desc.height, &camera, &why)) {
        *error = std::string("camera: ") + (why ? why : "not valid");
        return false;
    }
    Interval valid = FOREVER;
    // All maps are updated here on one thread, before the tiles evaluate them from several threads
    // at once.
    map.Update(0, valid);
    // The list may hold nulls, for objects without a map of their own, and the main map, which is
    // already updated. A map shared by several objects is updated once for each entry.
    for (Texmap* m : s.objectMaps)
        if (m != nullptr && m != &map) m->Update(0, valid);
    RenderGlobalContext global;
    global.devWidth = desc.width;
    global.devHeight = desc.height;
    // The size is checked, with the extra buffers counted in, before reset allocates the film.
    if (!pv::check_film_size(desc.width, desc.height, s.eyeLayers ? pv::kEyeLayerBuffers : 0, error)) return false;
    out->film.reset(desc.width, desc.height);
    if (s.eyeLayers) pv::add_eye_layer_buffers(&out->film);
    const int spp = s.samples > 0 ? s.samples : 1;
    // The side of the smallest square grid that holds all samples. For 8 samples the root is 2.83
    // and the side 3; the samples fill the cells row by row and the ninth stays empty.
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(spp))));
    const int threads = pv::resolve_thread_count(s.threads);
    // Each thread's counter on a cache line of its own (written on every hit).
    struct alignas(64) HitCounter {
        std::uint64_t n = 0;
    };
    // Sized by the resolved thread count, because tile.thread indexes it.
    std::vector<HitCounter> hits(static_cast<std::size_t>(threads));
    // An empty window stands for the whole frame and needs no test; any other must lie inside it,
    // since the tiles write the film at the window's coordinates.
    if (!s.window.empty() && !pv::check_window_in_frame(s.window, desc.width, desc.height, error))
        return false;
    const pv::PixelWindow window = pv::window_or_full(s.window, desc.width, desc.height);
    // The tile size has to equal the one given to run_tiles, or the progress would not end at 1.
    const int tiles = pv::tile_count(window, 16);
    std::atomic<int> tiles_done{0};
    std::mutex progress_mutex;
    auto cancelled = [&s] {
        // Relaxed order is enough, as the flag announces no other data.
        return s.cancel != nullptr && s.cancel->load(std::memory_order_relaxed);
    };
    const bool finished = pv::run_tiles(window, 16, threads, [&](const pv::Tile& tile) {
        // The context changes with every sample, so each tile has its own; the camera and the
        // global context are shared by the threads.
        ScanlineShadeContext sc(&camera, &global);
        for (int y = tile.y0; y < tile.y1; ++y) {
            // Asked once per row, so after a cancel a thread finishes at most the row of the tile
            // it is in.
            if (cancelled()) return false;
            for (int x = tile.x0; x < tile.x1; ++x) {
                pv::Color4f sum{0, 0, 0, 0};
                pv::EyeLayerPixel eye;
                for (int i = 0; i < spp; ++i) {
                    // Stratified positions inside the pixel; the centre for one sample.
                    const float rx = x + (spp == 1 ? 0.5f : ((i % side) + 0.5f) / side);
                    // With 4 samples the side is 2, and sample 3 falls in column 1, row 1: (1 +
                    // 0.5) / 2 = 0.75 of the pixel both ways.
                    const float ry = y + (spp == 1 ? 0.5f : ((i / side) % side + 0.5f) / side);
                    const pv::Vec3f dir = camera.ray_direction(rx, ry);
                    pv::Hit hit;
                    const bool hit_any =
                        scene.intersect(camera.position(), dir, 0.0f, 3.0e38f, nullptr, &hit);
                    // Misses are passed on as well, as a null hit, because coverage is the share
                    // of all samples. This has to stay ahead of the continue below.
                    if (s.eyeLayers)
                        eye.add(camera, hit_any ? &hit : nullptr, dir,
                                hit_any ? scene.object(hit.geom).label : 0u);
                    // A miss adds nothing to the sum but still counts in the division by spp: a
                    // pixel where 2 of 8 samples hit gets a quarter of the surface's colour.
                    if (!hit_any) continue;
                    ++hits[static_cast<std::size_t>(tile.thread)].n;
                    sc.set(hit, dir, rx, ry);
                    // An index past the end of the list, or a null entry, falls back to the main
                    // map.
                    Texmap& hit_map = hit.geom < s.objectMaps.size() && s.objectMaps[hit.geom]
                                          ? *s.objectMaps[hit.geom]
                                          : map;
                    AColor c;
                    // The repeats overwrite c, so the last evaluation alone reaches the image; a
                    // higher count adds work and no brightness.
                    for (int e = 0; e < (s.evalsPerHit > 0 ? s.evalsPerHit : 1); ++e)
                        c = hit_map.EvalColor(sc);
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                    sum.a += c.a;
                }
                const float inv = 1.0f / static_cast<float>(spp);
                out->film.at(x, y) =
                    pv::Color4f{sum.r * inv, sum.g * inv, sum.b * inv, sum.a * inv};
                if (s.eyeLayers) eye.store(&out->film, x, y);
            }
        }
        // fetch_add returns the count before the addition, hence the + 1.
        const int done = tiles_done.fetch_add(1) + 1;
        if (s.progress) {
            // Calls to the callback come one at a time. The count was taken before the lock, so a
            // thread with a smaller fraction can still report after one with a larger.
            std::lock_guard<std::mutex> lock(progress_mutex);
            s.progress(double(done) / double(tiles));
        }
        return true;
    });
    // The flag is read again because it may have been set after the last row was tested; such a
    // late cancel also counts as cancelled.
    if (!finished || cancelled()) {
        out->cancelled = true;
        *error = "cancelled";
        return false;
    }
    out->threads = threads;
    // Summed once the tiles are done, when no thread writes its counter any more.
    for (const HitCounter& h : hits) out->cameraHits += h.n;
    out->evalCalls =
        out->cameraHits * static_cast<std::uint64_t>(s.evalsPerHit > 0 ? s.evalsPerHit : 1);
    return true;
}

}  // namespace

// Case is ignored, and *kind keeps its value when the word is unknown.
bool parse_renderer_kind(const std::string& text, RendererKind* kind, std::string* error) {
    const std::string t = lower(text);
    if (t == "vray") {
        *kind = RendererKind::vray;
    } else if (t == "mentalray") {
        *kind = RendererKind::mentalray;
    } else if (t == "scanline") {
        *kind = RendererKind::scanline;
    } else {
        if (error) *error = "--renderer '" + text + "': expected vray, mentalray or scanline";
        return false;
    }
    return true;
}

const char* renderer_name(RendererKind kind) {
    switch (kind) {
        case RendererKind::vray:
            return "vray";
        case RendererKind::mentalray:
            return "mentalray";
        case RendererKind::scanline:
            return "scanline";
    }
    return "";
}

// Looks the parameter up by name in the map's first block. A map without the block or the
// parameter counts as mode 0. The lookup gives a position, while GetInt wants an ID, so IndextoID
// converts between them.
int map_reuse_mode(Texmap& map) {
    IParamBlock2* block = map.NumParamBlocks() > 0 ? map.GetParamBlock(0) : nullptr;
    if (block == nullptr) return 0;
    const int index = maxhost::FindParamIndex(block, "ReuseMode");
    if (index < 0) return 0;
    return block->GetInt(block->IndextoID(index), 0);
}

// Same lookup as for the mode. A missing parameter and a null string both become "", which
// run_map_render takes as no file to read.
std::string map_reuse_file(Texmap& map) {
    IParamBlock2* block = map.NumParamBlocks() > 0 ? map.GetParamBlock(0) : nullptr;
    if (block == nullptr) return "";
    const int index = maxhost::FindParamIndex(block, "PatinovaFilename");
    if (index < 0) return "";
    const char* name = block->GetStr(block->IndextoID(index), 0);
    return name != nullptr ? name : "";
}

// Renders one frame or window into *out. The steps depend on each other: the scene unit and the
// current renderer are set before the map is updated, and the map is updated before the clock
// starts.
bool render_map(const pv::SceneDescription& scene, Texmap& map, const MapRenderSettings& s,
                MapRenderResult* out, std::string* error) {
    std::string why;
    // A caller may pass no error text; the local string stands in, so the code below can write
    // *error without asking.
    if (error == nullptr) error = &why;
    if (s.kind == RendererKind::mentalray) {
        *error = "the mentalray renderer renders the translated shader, not the map itself";
        return false;
    }
    *out = MapRenderResult();
    // The host's units for the scene's, so that the map's "1mm" matches the scene.
    patinova_maps::PluginBridge::set_scene_unit(scene.unit);
    // This is a setting of the host as a whole, and it stays in force after the call.
    GetCOREInterface()->SetCurrentRendererClassID(
        s.kind == RendererKind::vray ? VRAY_RENDERER_CLASS_ID : SCANLINE_RENDERER_CLASS_ID);
    out->reuseMode = map_reuse_mode(map);

    pv::RayScene rays;
    if (!rays.build(scene, error)) return false;
    // The map is prepared before the frame, as the host prepares it when a
    // render starts: its Update reads the reuse image of mode 1, which then
    // is not read again by the renderer's own Update (the file name is the
    // same), so the frame's time is the lookups' alone.
    {
        Interval valid = FOREVER;
        map.Update(0, valid);
    }
    const auto t0 = std::chrono::steady_clock::now();
    if (s.kind == RendererKind::scanline) {
        if (!render_scanline(rays, map, s, out, error)) return false;
    } else {
        pv::vray::RenderOptions opt;
        opt.threads = s.threads;
        opt.pixelSamples = s.samples > 0 ? s.samples : 1;
        opt.evalsPerHit = s.evalsPerHit > 0 ? s.evalsPerHit : 1;
        // Only in these two modes does the map hand a second result to the render element, so only
        // then is the V-Ray path asked for its buffer.
        opt.extraTexElement = out->reuseMode == 3 || out->reuseMode == 4;
        opt.lit = s.lit;
        opt.window = s.window;
        opt.eyeLayers = s.eyeLayers;
        opt.progress = s.progress;
        opt.cancel = s.cancel;
        opt.objectMaps = s.objectMaps;
        pv::vray::RenderStats stats;
        // On failure just the cancelled flag is copied, so that the caller can tell a cancel from
        // an error; the other statistics keep their reset values.
        if (!pv::vray::render(rays, map, opt, &out->film, &stats, error)) {
            out->cancelled = stats.cancelled;
            return false;
        }
        out->threads = stats.threads;
        out->cameraHits = stats.cameraHits;
        out->evalCalls = stats.evalCalls;
        // These two figures exist for V-Ray alone and stay at their reset values after a scanline
        // render.
        out->probeRays = stats.probeRays;
        out->samples = stats.samples;
    }
    out->invalidRays = rays.invalid_rays();
    out->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return true;
}

std::string describe_map_render(RendererKind kind, const MapRenderResult& r) {
    std::string text = std::string("renderer ") + renderer_name(kind) + ": " +
                       std::to_string(r.cameraHits) + " camera hits, " +
                       std::to_string(r.evalCalls) + " map evaluations";
    if (kind == RendererKind::vray)
        text += ", " + std::to_string(r.probeRays) + " probe rays, " + std::to_string(r.samples) +
                " sampler directions (reuse mode " + std::to_string(r.reuseMode) + ")";
    return text;
}

// Writes the render element first and the main image second, so that a failure of the main image
// can take the element's file away again. With layers asked for, the main image is the layered
// one, made by compose_layers.
bool write_map_images(const std::string& output, const MapRenderResult& r,
                      const MapImageOutput& how, std::vector<std::string>* written,
                      std::string* error) {
    std::vector<std::string> done, done_files;
    const pv::Film& film = r.film;
    const pv::ImageCamera* camera = how.has_camera ? &how.camera : nullptr;
    // Null when the renderer recorded no element.
    const std::vector<pv::Color4f>* element = film.buffer(kExtraTexElement);
    if (element != nullptr && how.element) {
        const std::string path = framebuffer_path(output, kExtraTexElement);
        pv::Transfer transfer;
        std::string file;
        // In mode 4 the element carries false-colour values, which the flag tells output_transfer.
        // The tests run in order and stop at the first failure, so nothing is written unless a
        // transfer was found and the file was accepted.
        if (!output_transfer(path, how.colorspace, r.reuseMode == 4, &transfer, error) ||
            !check_output_file(path, &file, error) ||
            !write_film_image(path, film, *element, how.window, transfer, error, camera))
            return false;
        done.push_back(path);
        done_files.push_back(file);
    }
    bool ok = true;
    if (!how.layers.empty()) {
        LayerSources sources;
        // In mode 2 the film itself holds the false colours; otherwise they can only be in the
        // element, even if that is not written to a file of its own. A null element makes
        // compose_layers refuse ao, io and sill. The rain sources stay null, so it refuses rain as
        // well.
        sources.weathering = r.reuseMode == 2 ? &film.color() : element;
        sources.object_names = &how.names.objects;
        sources.material_names = &how.names.materials;
        pv::LayeredImage image;
        ok = compose_layers(film, how.window, how.layers, sources, &image, error);
        image.has_camera = how.has_camera;
        image.camera = how.camera;
        ok = ok && pv::write_layered_image(output, image, pv::Transfer::linear, error);
    } else {
        pv::Transfer transfer;
        // For the main image the false-colour case is mode 2, where the element's was mode 4.
        ok = output_transfer(output, how.colorspace, r.reuseMode == 2, &transfer, error) &&
             write_film_image(output, film, film.color(), how.window, transfer, error, camera);
    }
    if (!ok) {
        // The element's file goes again; a link named for it stays.
        for (const std::string& w : done_files) {
            std::error_code ec;
            std::filesystem::remove(w, ec);
        }
        return false;
    }
    // The main image goes to the front although it was written last: run_map_render reports the
    // entries from index 1 on as render elements.
    done.insert(done.begin(), output);
    if (written != nullptr) *written = done;
    return true;
}

// Renders and writes one region and returns the process exit code, 0 or 1. The messages go to
// standard error and the "wrote" lines to standard output.
int run_map_render(const MapRenderJob& job, const pv::SceneDescription& scene, Texmap& map) {
    std::string error;
    const int mode = map_reuse_mode(map);
    MapRenderSettings settings;
    settings.kind = job.kind;
    settings.threads = job.threads;
    settings.samples = job.samples;
    // mode is what the map is set to, look what the user asked for. They differ when
    // run_map_renderer switched a mode 0 map to 4 for the weathering layers: userReuseMode is then
    // 0, and shading and output follow mode 0.
    const int look = job.userReuseMode >= 0 ? job.userReuseMode : mode;
    settings.lit = lit_shading(job.shading, look);
    settings.window = job.window;
    // The extra film buffers cost memory, so they are requested only if some layer reads them.
    settings.eyeLayers = std::any_of(job.layers.begin(), job.layers.end(), is_eye_layer);
    settings.objectMaps = job.objectMaps;
    // The render element beside the image must be writable before the render.
    if (job.kind == RendererKind::vray && job.userReuseMode < 0 && (mode == 3 || mode == 4) &&
        !check_output_file(framebuffer_path(job.output, kExtraTexElement), nullptr, &error)) {
        std::fprintf(stderr, "patinova: error: render element \"%s\": %s\n", kExtraTexElement,
                     error.c_str());
        return 1;
    }
    MapRenderResult result;
    // The reuse image of mode 1 is read for the check below while the frame
    // renders (a 1920 x 1440 EXR takes about 0.15 s, as long as the frame).
    const std::string reuseFile =
        job.kind == RendererKind::vray && mode == 1 ? map_reuse_file(map) : std::string();
    // A future from std::async waits in its destructor, so an early return below still lasts until
    // the file has been read.
    std::future<ReuseImageRead> reuseRead;
    if (!reuseFile.empty()) reuseRead = std::async(std::launch::async, read_reuse_image, reuseFile);
    bool rendered = false;
    {
        // The bar lives in this block so that it is gone before the messages below are printed.
        // settings.progress refers to it and must not be called after the block.
        ProgressBar bar(progress_style(job.progress, job.progress_lines));
        settings.progress = [&bar](double f) { bar.update(f); };
        rendered = render_map(scene, map, settings, &result, &error);
    }
    if (!rendered) {
        std::fprintf(stderr, "patinova: error: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "patinova: info: %s\n", describe_map_render(job.kind, result).c_str());
    if (result.invalidRays > 0)
        std::fprintf(stderr,
                     "patinova: warning: %llu rays with a non-finite or out-of-range origin, "
                     "direction or distance were treated as misses\n",
                     static_cast<unsigned long long>(result.invalidRays));
    // The future is valid only if a read was started, and get waits for it to end. Without a
    // camera hit the image is not compared at all.
    if (reuseRead.valid() && result.cameraHits > 0) {
        const std::string warning =
            reuse_image_warning(reuseRead.get(), result.film, result.probeRays);
        if (!warning.empty()) std::fprintf(stderr, "patinova: warning: %s\n", warning.c_str());
    }
    if (job.kind == RendererKind::scanline && result.cameraHits > 0)
        std::fprintf(stderr,
                     "patinova: info: renderer scanline: every hit has alpha 0 (the map's "
                     "fixed blend for renderers other than V-Ray), so viewers that show alpha "
                     "draw the image empty; its colours are in R, G, B\n");
    MapImageOutput how;
    how.window = job.window;
    how.colorspace = job.colorspace;
    how.layers = job.layers;
    how.element = job.userReuseMode < 0;  // not when the element was only for the layers
    how.names = scene_names(scene);
    how.has_camera =
        scene_image_camera(scene, result.film.width(), result.film.height(), &how.camera);
    // Replaced only now: the information line above reports the mode the map really ran in, while
    // write_map_images chooses its transfer curves and the source of the weathering by the user's
    // mode.
    result.reuseMode = look;
    std::vector<std::string> written;
    if (!write_map_images(job.output, result, how, &written, &error)) {
        std::fprintf(stderr, "patinova: error: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s (%s, %d threads, %d samples, %.2f s, renderer %s%s%s)\n",
                job.output.c_str(),
                describe_frame(result.film.width(), result.film.height(), job.window).c_str(),
                result.threads, settings.samples, result.seconds, renderer_name(job.kind),
                job.preview ? ", preview" : "", describe_layers(job.layers).c_str());
    for (std::size_t i = 1; i < written.size(); ++i)
        std::printf("wrote %s (render element \"%s\")\n", written[i].c_str(), kExtraTexElement);
    print_camera_note(scene);
    return 0;
}

// Runs the whole command for a renderer that evaluates the map. Requests that do not fit end in
// refuse, failures of the work itself in fail. The option checks that need no scene come first,
// before anything is loaded.
int run_map_renderer(const RenderOptions& o, const patinova_maps::MapOptions& maps,
                     RendererKind kind) {
    using patinova_maps::fail;
    using patinova_maps::kExitFailed;
    using patinova_maps::kExitUsage;
    using patinova_maps::refuse;
    using patinova_maps::report_error;
    const std::string name = renderer_name(kind);
    if (kind == RendererKind::mentalray) return fail("--renderer mentalray renders the shader");
    if (!o.sets.empty())
        return refuse(
            "--set names parameters of the shader library's \"Patinova2\"; with "
            "--renderer " +
            name + " set map parameters with --map Name=value");
    if (o.rain > 0 || !o.rain_box.empty() || !o.rain_dir.empty())
        return refuse("--rain uses the shader library's rain shaders; it needs --renderer mentalray");
    std::string error;
    pv::SceneDescription scene;
    nlohmann::json sceneMaps;
    if (o.scene.empty()) {
        scene = pv::make_facade_scene();
    } else if (!patinova_maps::load_scene_with_maps(o.scene, &scene, &sceneMaps, &error)) {
        return fail(error);
    }
    pv::set_image_size(&scene, o.width, o.height);
    // Only a notice: it appears when the scene has shader parameters but brings no map, so that
    // the user learns why they have no effect.
    if (!scene.parameters.empty() && !(sceneMaps.is_array() && !sceneMaps.empty()))
        std::fprintf(stderr,
                     "patinova: info: the scene's \"parameters\" are shader-library parameters; "
                     "--renderer %s renders the scene's map or a new one\n",
                     name.c_str());
    patinova_maps::MapSession session;
    const Class_ID renderer =
        kind == RendererKind::vray ? VRAY_RENDERER_CLASS_ID : SCANLINE_RENDERER_CLASS_ID;
    bool usage = false;
    // The usage flag separates a wrong option from a failed preparation, and the exit code follows
    // it.
    if (!session.prepare(maps, scene, sceneMaps, &error, renderer, &usage))
        return report_error(usage ? kExitUsage : kExitFailed, error);
    // Saved before the preview lowers "Samples" and before the layers may switch ReuseMode to 4,
    // so neither temporary change gets into the saved scene.
    if (!maps.save_scene.empty() &&
        !session.save_scene(maps.save_scene, o.scene, scene, {}, &error))
        return fail(error);
    std::vector<RenderOptions> renders;
    if (!tile_renders(o, &renders, &error)) return refuse(error);
    MapRenderJob job;
    // Every further region must lie in the frame before the first is rendered.
    for (std::size_t i = 1; i < renders.size(); ++i)
        if (!plan_frame(renders[i], &scene, &job.window, &error)) return refuse(error);
    // The first region is planned last on purpose: the checks above wrote their windows into
    // job.window too, and the render loop below uses what this call leaves there.
    if (!plan_frame(o, &scene, &job.window, &error)) return refuse(error);
    if (o.preview) {
        // Fewer probe directions: the map's "Samples".
        Texmap* map = session.map();
        IParamBlock2* block = map->NumParamBlocks() > 0 ? map->GetParamBlock(0) : nullptr;
        const int index = block != nullptr ? maxhost::FindParamIndex(block, "Samples") : -1;
        // A map without a "Samples" parameter, or without a parameter block, is previewed
        // unchanged.
        if (index >= 0) {
            const int probes = block->GetInt(block->IndextoID(index), 0);
            if (!session.bridge().set_parameter(
                    map, "Samples=" + std::to_string(preview_probe_samples(probes)), &error))
                return fail(error);
        }
    }
    job.kind = kind;
    job.output = o.output;
    job.threads = o.threads;
    job.samples = eye_samples(o);
    job.shading = o.shading;
    job.progress = o.progress;
    job.progress_lines = o.progress_lines;
    job.preview = o.preview;
    job.colorspace = o.colorspace;
    // Fills job.layers, which the weathering test right below reads.
    if (!check_output_options(o, kind, &job.layers, &error)) return refuse(error);
    if (std::any_of(job.layers.begin(), job.layers.end(), is_weathering_layer)) {
        // The map hands its false colours to the render element in reuse
        // mode 4 and renders its colours as in mode 0.
        const int mode = map_reuse_mode(*session.map());
        // Mode 0 computes no false colours to store, so the map is switched to 4 and the user's
        // mode is remembered for shading and output. Modes 2 and 4 already deliver the values and
        // pass through unchanged.
        if (mode == 0) {
            job.userReuseMode = 0;
            if (!session.bridge().set_parameter(session.map(), "ReuseMode=4", &error))
                return fail(error);
        } else if (mode == 1 || mode == 3) {
            return refuse("--layers: ReuseMode " + std::to_string(mode) +
                        (mode == 1 ? " reads the occlusion from an image and traces no ao, io or "
                                     "sill values"
                                   : " hands colours to the render element; ao, io and sill come "
                                     "with ReuseMode 0, 2 or 4"));
        }
    }
    // Taken once, since all regions show the same objects with the same maps.
    job.objectMaps = session.object_maps(scene);
    // Each region from the one prepared map, in turn (the first was planned
    // above; no --next-region comes with --preview, which scales the scene).
    for (std::size_t i = 0; i < renders.size(); ++i) {
        const RenderOptions& r = renders[i];
        if (i > 0 && !plan_frame(r, &scene, &job.window, &error)) return refuse(error);
        job.output = r.output;
        const int code = run_map_render(job, scene, *session.map());
        // The first failing region ends the run; the images of earlier regions stay on disk.
        if (code != 0) return code;
    }
    return 0;
}

}  // namespace patinova_cli
