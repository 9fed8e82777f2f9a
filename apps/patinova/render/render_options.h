// `patinova render [scene] [options]`: its options record and sub-command.
//
// --renderer, --shading and --colorspace are parsed once, into enums, by the
// sub-command itself; everything after parsing works with the enums.
//
// Thread safety: plain data; registration and parsing on the main thread.
#pragma once

#include <string>
#include <vector>

#include "command.h"
#include "map_commands.h"
#include "render_choices.h"

namespace CLI {
class App;
}

namespace patinova_cli {

// Eye samples per pixel by default: at 8, thin sills and streaks come out
// whole instead of dashed or hair-like (one sample per pixel aliases them).
constexpr int kDefaultEyeSamples = 8;

struct RenderOptions {
    std::string scene;  // empty: the built-in facade
    std::string output = "patinova.png";
    std::vector<std::string> sets;  // "Name=value", applied in order
    int threads = 0;                // 0: all
    int samples = kDefaultEyeSamples;
    int rain = 0;                // drops; 0: no rain shaders
    std::string rain_box;        // "X0,Y0,X1,Y1[,H]"; empty: fitted to the scene
    std::string rain_dir;        // "X,Y,Z"; empty: along the scene's up axis
    std::string shader_library;  // empty: next to the renderer library
    int width = 0, height = 0;   // 0: from the scene
    bool progress = true;
    bool progress_lines = false;  // --progress-lines: plain lines for a driving program
    std::string region;    // "x0,y0,x1,y1" (half-open pixel window); empty: whole frame
    // --next-region "x0,y0,x1,y1=OUTPUT": further regions rendered after the
    // first, one after another, from the same loaded scene (see tile_renders).
    std::vector<std::string> next_regions;
    bool preview = false;  // reduced size and sample counts
    std::string layers;    // --layers "ao,io,depth,..." (EXR only)
    Colorspace colorspace = Colorspace::automatic;
    Shading shading = Shading::automatic;
    RendererKind renderer = RendererKind::mentalray;
    patinova_maps::MapOptions maps;  // --preset, --map, --submap, ...
};

// Adds `render` with its options, parsed into *options (which must outlive
// the parse).
CLI::App* add_render_options(CLI::App& app, RenderOptions* options);

// `render` as a command: its own options record; *run renders with it.
CLI::App* register_render(CLI::App& app, CommandRun* run);

}  // namespace patinova_cli
