// Command-line options of `patinova`.
//
// Thread safety: plain data and a pure parser.
#pragma once

#include <string>
#include <vector>

#include "edit_session.h"
#include "info_command.h"
#include "map_commands.h"
#include "params_command.h"

namespace patinova_cli {

struct RenderOptions {
    std::string scene;  // empty: the built-in facade
    std::string output = "patinova.png";
    std::vector<std::string> sets;  // "Name=value", applied in order
    int threads = 0;                // 0: all
    // Eye samples per pixel: at 8, thin sills and streaks come out whole
    // instead of dashed or hair-like (one sample per pixel aliases them).
    int samples = 8;
    int rain = 0;                // drops; 0: no rain shaders
    std::string rain_box;        // "X0,Y0,X1,Y1[,H]"; empty: fitted to the scene
    std::string rain_dir;        // "X,Y,Z"; empty: along the scene's up axis
    std::string shader_library;  // empty: next to the renderer library
    int width = 0, height = 0;   // 0: from the scene
    bool progress = true;
    bool progress_lines = false;  // --progress-lines: plain lines for a driving program
    std::string region;            // "x0,y0,x1,y1" (half-open pixel window); empty: whole frame
    bool preview = false;          // reduced size and sample counts
    std::string layers;            // --layers "ao,io,depth,..." (EXR only)
    std::string colorspace;        // "srgb", "linear"; empty: sRGB for PNG colours, else linear
    std::string shading = "auto";  // auto, lit, flat
    std::string renderer = "mentalray";  // vray, mentalray, scanline
    patinova_maps::MapOptions maps;      // --preset, --map, --submap, ...
    patinova_maps::MapCommand command;   // presets, defaults, preset: not a render
    ParamsOptions params;                // patinova params
    bool params_command = false;
    EditOptions edit;                    // patinova edit
    InfoOptions info;                    // patinova info
    bool info_command = false;
    bool editing = false;
};

// "patinova 2.0.0 (shader Patinova2 version 3)".
std::string version_text();

// Parses argv. Returns -1 when the command should run, otherwise the exit code
// (0 after --help, --version or `help`; 2 after a usage error, with the
// message printed). `help` lists every command with one line each, `help
// COMMAND...` is `COMMAND... --help`; an unknown command is answered with the
// closest ones.
int parse_command_line(int argc, char** argv, RenderOptions* options);

}  // namespace patinova_cli
