// The renderers a weathering map can be rendered with from the command line
// (`--renderer`):
//   vray       the map evaluates itself: the V-Ray-side renderer calls the
//              map's EvalColor at every camera hit with its own ray context
//              (probe passes, adaptive sampler, result cache, reuse image);
//   mentalray  the map is translated into the shader library's "Patinova2"
//              and rendered by the shader-library renderer (the default;
//              rendered elsewhere, see scene_setup.h);
//   scanline   any other renderer: EvalColor without a V-Ray context, the
//              fixed blend 0.7 x unoccluded + 0.3 x occluded, alpha 0.
//
// render_map() renders a map made by the plug-in for the vray and scanline
// paths. The host is told which renderer is current and which system unit
// the scene has; the map's Update runs before the frame. In reuse modes 3 and
// 4 the V-Ray path also fills the "vrayextratex" render element, which
// write_map_images() saves beside the main image.
//
// Thread safety: main thread only (the renderers use their own threads).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "pv/film.h"
#include "pv/pixel_window.h"
#include "pv/scene_description.h"

#include "map_commands.h"
#include "render_layers.h"
#include "render_options.h"

class Texmap;

namespace patinova_cli {

// "vray", "mentalray" or "scanline" (case ignored); false with a text
// naming the accepted values otherwise.
bool parse_renderer_kind(const std::string& text, RendererKind* kind, std::string* error);
const char* renderer_name(RendererKind kind);

// Name of the render element image (`framebuffer_path(output, name)`).
constexpr const char* kExtraTexElement = "vrayextratex";

struct MapRenderSettings {
    RendererKind kind = RendererKind::vray;
    int threads = 0;   // 0: all hardware threads
    int samples = 1;   // camera samples per pixel (1: through the pixel centre)
    bool lit = false;  // sun-lit image (see pv::vray::RenderOptions::lit)
    // EvalColor calls per camera hit; V-Ray asks a texture several times per
    // hit, the map's result cache answers the repeats.
    int evalsPerHit = 1;
    // The pixels to shade (empty: the whole frame), as a whole-frame render
    // shades them; the film keeps the frame's size.
    pv::PixelWindow window;
    // Eye-ray layers (pv/eye_layers.h) in the film.
    bool eyeLayers = false;
    // The finished fraction of the window's tiles, after each tile.
    std::function<void(double)> progress;
    // When given and set (from any thread), the render stops before its next
    // pixel row and render_map() returns false with "cancelled".
    const std::atomic<bool>* cancel = nullptr;
    // Per object: its own map instead of the one render_map() is given
    // (null or beyond the end: that one).
    std::vector<Texmap*> objectMaps;
};

struct MapRenderResult {
    pv::Film film;      // colour, plus the "vrayextratex" buffer in modes 3 and 4
    int reuseMode = 0;  // the map's ReuseMode
    int threads = 0;
    std::uint64_t cameraHits = 0;
    std::uint64_t evalCalls = 0;
    std::uint64_t probeRays = 0;    // nearest-hit queries of the map's passes
    std::uint64_t samples = 0;      // directions taken by the adaptive sampler
    std::uint64_t invalidRays = 0;  // rays the ray core refused (treated as misses)
    double seconds = 0.0;
    bool cancelled = false;  // stopped through MapRenderSettings::cancel
};

// The map's "ReuseMode" parameter at time 0; 0 when the map has none.
int map_reuse_mode(Texmap& map);
// The map's "PatinovaFilename" (the reuse image); "" when none.
std::string map_reuse_file(Texmap& map);

// Renders scene with map on every object (but those of settings.objectMaps).
// kind must be vray or scanline. False with a text when the scene cannot be
// prepared (Embree, camera) or the kind is mentalray.
bool render_map(const pv::SceneDescription& scene, Texmap& map, const MapRenderSettings& settings,
                MapRenderResult* result, std::string* error);

// One log line: renderer, hits, evaluations, probe rays and samples.
std::string describe_map_render(RendererKind kind, const MapRenderResult& result);

// How write_map_images() writes a render.
struct MapImageOutput {
    pv::PixelWindow window;     // empty: the whole frame
    Colorspace colorspace = Colorspace::automatic;
    bool element = true;        // the render element beside the image, when the film has it
    std::vector<Layer> layers;  // --layers: one EXR with the beauty and these
    bool has_camera = false;    // EXRs record `camera`
    pv::ImageCamera camera{};
    SceneNames names;  // the names the ID mattes hash
};

// Writes the "vrayextratex" element (when the film has it and out.element)
// beside output, then the main image to output (with out.layers when given),
// each cut to out.window. PNG colour images get sRGB by default, false
// colours (the image in reuse mode 2, the element in mode 4) stay linear.
// When the main image fails, the element written before is removed again.
// written receives the paths written.
bool write_map_images(const std::string& output, const MapRenderResult& result,
                      const MapImageOutput& out, std::vector<std::string>* written,
                      std::string* error);

// The whole `patinova render --renderer vray|scanline` after the map is made:
// renders, writes the images, prints "wrote ..." for each file and the log
// line with the probe count on standard error. Returns the exit code.
struct MapRenderJob {
    RendererKind kind = RendererKind::vray;
    std::string output;
    int threads = 0;
    int samples = 1;
    // Automatic: lit unless the map outputs false colours (reuse modes 2
    // and 4), as for the shader-library path.
    Shading shading = Shading::automatic;
    pv::PixelWindow window;     // --region; empty: the whole frame
    bool progress = true;       // the progress bar on a terminal
    bool progress_lines = false;  // progress as plain lines instead
    bool preview = false;       // --preview (said in the "wrote" line)
    Colorspace colorspace = Colorspace::automatic;
    std::vector<Layer> layers;  // --layers
    // The map's reuse mode as the user left it, when the render changed it
    // for the layers (mode 4 hands the false colours to the element); -1:
    // not changed. Shading and the element image follow the user's mode.
    int userReuseMode = -1;
    std::vector<Texmap*> objectMaps;  // as MapRenderSettings::objectMaps
};
int run_map_render(const MapRenderJob& job, const pv::SceneDescription& scene, Texmap& map);

// `patinova render --renderer vray|scanline` from the command line: loads the
// scene (with its maps) or takes the built-in facade, makes the map through
// the plug-in under that renderer (maps: --preset, --map, --submap, ...) and
// runs run_map_render. --set (shader-library parameters) and --rain (rain
// shaders of the shader library) are refused with a text naming them.
int run_map_renderer(const RenderOptions& options, const patinova_maps::MapOptions& maps,
                     RendererKind kind);

}  // namespace patinova_cli
