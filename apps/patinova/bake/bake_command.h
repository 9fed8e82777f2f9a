// `patinova bake`: the weathering baked into textures, per object.
//
// Every texel of an object's texture is shaded at the points of the texel
// camera (pv/texel_camera.h: the centre and four jittered points) on the
// chosen renderer path, as a camera render shades its hits, unlit. The
// texture coordinates are the object's own, or an atlas
// (pv/uv_atlas.h) where they are missing, overlap or leave the unit
// square. Texels outside the charts are padded (pv/texture_padding.h).
// With --gltf the baked objects also go into one GLB (glb_writer.h).
// Outputs in the folder: <object>_<layer>.png|.exr and bake.json, written
// under temporary names and renamed only once every file of the bake is
// complete, so a failed bake leaves none of them.
//
// Thread safety: main thread only (the renderers use their own threads).
#pragma once

#include <string>
#include <vector>

#include "command.h"
#include "map_commands.h"
#include "render_options.h"

namespace CLI {
class App;
}

namespace patinova_cli {

struct BakeOptions {
    std::string scene;       // empty: the built-in facade
    std::string output_dir;  // -o
    std::string objects;     // "NAME,..."; empty: every object
    int size = 0;            // texels a side; 0: --texel or 1024
    std::string texel;       // a length ("1cm"); empty: --size
    int uv = 0;              // texture coordinate set
    std::string layers = "color";
    std::string format = "png";
    int padding = -1;  // texels; -1: pv::default_padding
    std::string gltf;  // --gltf out.glb; empty: none
    RendererKind renderer = RendererKind::mentalray;  // vray or mentalray
    int threads = 0;
    std::vector<std::string> sets;
    std::string shader_library;
    patinova_maps::MapOptions maps;
    bool progress = true;
    bool progress_lines = false;  // --progress-lines
    std::string command_line;  // as given, for bake.json
};

// `bake` as a command: its own options record; *run bakes with it.
// command_line is the whole command as typed, kept in bake.json.
CLI::App* register_bake(CLI::App& app, CommandRun* run, const std::string& command_line);

// The bake itself, from parsed options.
int run_bake(const BakeOptions& options);

}  // namespace patinova_cli
