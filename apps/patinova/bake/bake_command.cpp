/*
 * Turns a scene's weathering into texture files, one set per object, with a JSON manifest and an
 * optional GLB. register_bake only binds the options and stores a deferred call; run_bake does the
 * work. It checks the layers and the output folder, has Baker load the scene once, then settles
 * each object's size and texture coordinates before the first render. Baker::bake renders one
 * object at a time from a copy of that shared scene, so changes to a mesh have to be made before
 * it. The texels are then padded, split into layers and queued in PendingFiles, whose commit comes
 * last.
 */
#include "bake_command.h"

#include "enum_choice.h"
#include "exit_status.h"
#include "glb_writer.h"
#include "guide_page.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "map_scene.h"
#include "max/core_interface.h"
#include "plugin_bridge.h"
#include "pv/facade_scene.h"
#include "max/texmap.h"
#include "progress_bar.h"
#include "pv/layered_image.h"
#include "pv/mr_renderer.h"
#include "pv/png_file.h"
#include "pv/replacing_file.h"
#include "pv/ray_scene.h"
#include "pv/text.h"
#include "pv/texel_camera.h"
#include "pv/texture_padding.h"
#include "pv/units.h"
#include "pv/uv_atlas.h"
#include "pv/write_target.h"
#include "renderer_paths.h"
#include "scene_setup.h"
#include "vray/render.h"

namespace patinova_cli {

namespace {

using patinova_maps::fail;
using patinova_maps::refuse;

constexpr int kDefaultSize = 1024;
// Bounds both --size and the doubling for --texel. At 8192 a side there are 67,108,864 texels, so
// one four-float image takes 1 GiB; this is why the code below moves and strides over images
// rather than copying them.
constexpr int kMaxSize = 8192;

// Blank parts are kept: an empty text gives one empty part and "a,,b" gives an empty middle one.
// The callers look a blank up like any other name and report it when nothing matches.
std::vector<std::string> split_commas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        // For the last part comma is npos, and npos - start is merely a huge count that substr
        // cuts at the end of the text.
        const std::size_t comma = text.find(',', start);
        parts.push_back(pv::trim(text.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}


// The order must match kLayerNames: the parser casts a name's index to a BakeLayer, and run_bake
// casts the layer back to an index for file names and manifest keys. A new layer also needs the
// parser's loop bound of 5 raised and a case in run_bake's switch.
enum class BakeLayer { color, ao, io, sill, mask };
constexpr const char* kLayerNames[] = {"color", "ao", "io", "sill", "mask"};

// Keeps the order in which the layers were given, and run_bake writes them in that order. After a
// failure *out may hold the layers read so far, so it is meaningful only when the result is true.
bool parse_bake_layers(const std::string& text, std::vector<BakeLayer>* out, std::string* error) {
    out->clear();
    for (const std::string& part : split_commas(text)) {
        const std::string name = pv::lower(pv::trim(part));
        bool known = false;
        for (int i = 0; i < 5; ++i) {
            if (name != kLayerNames[i]) continue;
            known = true;
            // A layer given twice would queue the same file name twice in one bake. Names are
            // lowered first, so "ao,AO" is refused too.
            if (std::find(out->begin(), out->end(), BakeLayer(i)) != out->end()) {
                *error = "--layers: '" + name + "' is given twice";
                return false;
            }
            out->push_back(BakeLayer(i));
        }
        if (!known) {
            *error = "--layers: unknown layer '" + name + "' (color, ao, io, sill, mask)";
            return false;
        }
    }
    if (out->empty()) {
        *error = "--layers: no layer given (color, ao, io, sill, mask)";
        return false;
    }
    return true;
}

// "1cm", "0.5 m", "2": a length in scene units (a bare number is one).
bool parse_texel_length(const std::string& text, pv::Unit scene_unit, double* out,
                        std::string* error) {
    const std::string t = pv::trim(text);
    char* end = nullptr;
    // strtod stops at the first character that is not part of the number, and the rest is taken as
    // the unit: "0.5 m" gives 0.5 and, once trimmed, "m". A lone "cm" leaves end at the start of
    // the text, which the check further down rejects.
    const double v = std::strtod(t.c_str(), &end);
    std::string unit = pv::trim(std::string(end));
    double scale = 1.0;
    if (!unit.empty()) {
        pv::Unit u;
        if (!pv::parse_unit(unit, &u)) {
            *error = "--texel '" + text + "': unknown unit '" + unit + "' (mm, cm, m, in, ft)";
            return false;
        }
        // Goes through millimetres: 1cm in a scene measured in metres is 10 / 1000, a scale of
        // 0.01. Without a unit the scale stays 1.
        scale = pv::millimetres_per_unit(u) / pv::millimetres_per_unit(scene_unit);
    }
    // Written as !(v > 0.0) so that NaN fails as well as zero and negative numbers; isfinite then
    // stops "inf" and values too large for a double.
    if (end == t.c_str() || !(v > 0.0) || !std::isfinite(v)) {
        *error = "--texel '" + text + "': expected a positive length such as 1cm";
        return false;
    }
    *out = v * scale;
    return true;
}

// A file name part from an object name: letters, digits, '-', '.', '_'.
std::string file_stem(const std::string& name) {
    // Works byte by byte, so "Wall #1" becomes "Wall__1". The cast to unsigned char is needed
    // because isalnum is undefined for negative values. Different names can give the same stem,
    // which run_bake resolves with a numbered suffix.
    std::string s;
    for (char c : name)
        s += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_')
                 ? c
                 : '_';
    return s.empty() ? std::string("object") : s;
}

// The corners are transformed before the cross product, so the object's scale counts in the area.
// Half the length of the cross product is one triangle's area, and the sum is kept in double so
// that many small triangles are not lost to rounding.
double world_area(const pv::SceneObject& o) {
    double a = 0.0;
    const pv::TriangleMesh& m = o.mesh;
    for (std::size_t t = 0; t < m.triangle_count(); ++t) {
        const pv::Point3f p0 = pv::point_to_world(o.transform, m.positions[m.indices[3 * t]]);
        const pv::Point3f p1 = pv::point_to_world(o.transform, m.positions[m.indices[3 * t + 1]]);
        const pv::Point3f p2 = pv::point_to_world(o.transform, m.positions[m.indices[3 * t + 2]]);
        a += 0.5 * double(pv::length(pv::cross(p1 - p0, p2 - p0)));
    }
    return a;
}

// One object to bake.
struct BakeObject {
    // Index into the scene's object list, also handed to TexelCamera as the geometry to bake. The
    // list must keep its order from the selection to the last bake.
    std::uint32_t geom = 0;
    std::string name, stem;
    int size = 0;
    bool atlas = false;
    // Stays 0 unless an atlas is made.
    int gutter = 0;
    std::vector<float> uvs;  // the coordinates baked into, two per vertex
    pv::AtlasReport report;
    // Empty while the object's own coordinates are usable. Otherwise it holds the reason for the
    // atlas, shown in the info line and stored in bake.json.
    std::string why_atlas;
};

// What a texture-space render left: the colour and the false colours
// (ao, io, sill in r, g, b; empty when no layer needs them), texture-sized,
// taken over from the render's film rather than copied.
struct BakedTexels {
    std::vector<pv::Color4f> color, weathering;
    std::vector<std::uint8_t> hits;  // each texel's points on the surface (0 .. samples)
};

// The share of a texel's sample points that lie on the surface: with 5 points, 3 hits give 0.6.
// These are the values of the mask layer.
float texel_coverage(std::uint8_t hits) {
    return float(hits) / float(pv::TexelCamera::samples());
}

// Files written under temporary names (pv/replacing_file.h: each target
// checked, its temporary beside it), renamed together at the end; until then
// a failure leaves none of them.
class PendingFiles {
  public:
    // The file to write for `path` (a link is followed to its file): its
    // temporary by name or through its descriptor; null, with *error, when
    // the name cannot be written.
    pv::ReplacingFile* add(const std::string& path, std::string* error) {
        // Held by unique_ptr so that the pointer returned below stays valid when later calls make
        // the vector grow.
        files_.push_back(std::make_unique<pv::ReplacingFile>());
        if (!files_.back()->create(path, error)) {
            *error = "cannot write '" + path + "': " + *error;
            // The failed entry is dropped, so commit goes through only files that were really
            // created.
            files_.pop_back();
            return nullptr;
        }
        return files_.back().get();
    }
    // Commits in the order the files were added and stops at the first error. The target name is
    // copied beforehand, for the message.
    bool commit(std::string* error) {
        for (auto& f : files_) {
            const std::string target = f->target();
            if (!f->commit(pv::Durability::unsynced, error)) {
                *error = "cannot write '" + target + "': " + *error;
                return false;
            }
        }
        files_.clear();
        return true;
    }

  private:
    std::vector<std::unique_ptr<pv::ReplacingFile>> files_;
};

// One layer's values: `channels` floats per texel, `stride` floats from one
// texel to the next, size x size texels top row first.
struct LayerValues {
    // Not owned: points into the baked texels or the mask, which must outlive the write. For ao it
    // is the r of the first texel with a stride of 4, so first[4] is the ao of the second texel.
    const float* first = nullptr;
    int channels = 1, stride = 1;
};

// Only queues the texture under its temporary name; nothing appears at `path` until
// pending->commit. A PNG is 8-bit with the sRGB curve for colour and 16-bit linear grey for the
// other layers, while an EXR holds linear floats in both cases.
bool write_texture(const std::string& path, const std::string& format, bool colour, int size,
                   const LayerValues& values, PendingFiles* pending, std::string* error) {
    const pv::ReplacingFile* file = pending->add(path, error);
    if (file == nullptr) return false;
    const std::string& tmp = file->temp_path();
    if (format == "png") {
        pv::PngImage img;
        img.width = img.height = size;
        img.channels = colour ? 3 : 1;
        img.bits = colour ? 8 : 16;
        img.pixels = values.first;
        img.pixel_stride = values.stride;
        img.srgb_curve = colour;
        img.color_space = colour ? pv::PngColorSpace::srgb : pv::PngColorSpace::linear;
        if (!pv::write_png_file(tmp, img, error)) {
            *error = "cannot write '" + path + "': " + *error;
            return false;
        }
        return true;
    }
    pv::LayeredImage img;
    img.frame_width = img.frame_height = size;
    img.window = pv::PixelWindow{0, 0, size, size};
    img.channels = colour ? std::vector<std::string>{"R", "G", "B"} : std::vector<std::string>{"Y"};
    const std::size_t n = std::size_t(size) * std::size_t(size);
    // The EXR image is filled tightly packed, without the gaps of `stride`, so the values are
    // copied over one by one. The PNG branch passes the stride on and needs no copy.
    img.pixels.resize(n * std::size_t(values.channels));
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < values.channels; ++c)
            img.pixels[i * std::size_t(values.channels) + std::size_t(c)] =
                values.first[i * std::size_t(values.stride) + std::size_t(c)];
    return pv::write_layered_image(tmp, img, pv::Transfer::linear, error);
}

// The weathering of one object into texels, on the chosen path.
struct Baker {
    // A reference, so the options must outlive the Baker. prepare has to succeed once before
    // description or bake is used; after that bake can run for one object after another.
    const BakeOptions& o;
    RendererKind kind = RendererKind::mentalray;
    // Set by run_bake before prepare, which then makes sure that the ao, io and sill values will
    // exist. With it off, bake leaves BakedTexels::weathering empty.
    bool weathering_layers = false;
    // mentalray
    std::unique_ptr<pv::mr::Renderer> renderer;
    PreparedRender prep;
    // vray
    patinova_maps::MapSession maps;
    pv::SceneDescription scene;

    // The scene of the chosen path, by reference: run_bake changes meshes through it, and the
    // later calls of bake pick those changes up.
    pv::SceneDescription& description() { return kind == RendererKind::mentalray ? prep.scene : scene; }

    // Loads the scene and readies the chosen path's shader or map. It also settles the reuse mode,
    // so a mode without false colours is refused before any texel is rendered.
    bool prepare(std::string* error) {
        RenderOptions ro;
        ro.scene = o.scene;
        ro.sets = o.sets;
        ro.shader_library = o.shader_library;
        ro.maps = o.maps;
        ro.renderer = o.renderer;
        if (kind == RendererKind::mentalray) {
            renderer = pv::mr::Renderer::create(o.shader_library, error);
            if (!renderer) return false;
            if (!prepare_render(ro, *renderer, &prep, error)) return false;
            // Texels are laid out per object: instances get meshes of their own.
            pv::own_shared_meshes(&prep.scene);
            if (weathering_layers) {
                if (prep.use_file == 1 || prep.use_file == 3) {
                    *error = "--layers: useFile " + std::to_string(prep.use_file) +
                             " gives no ao, io or sill values (useFile 0, 2 or 4 does)";
                    return false;
                }
                // Mode 0 is raised to 4 so that the false colours are produced beside the colour.
                // prep.use_file itself still reads 0 afterwards, which is why bake tests only for
                // 2.
                if (prep.use_file == 0 &&
                    !renderer->set_value(prep.weathering, "useFile", "4", error))
                    return false;
            }
            return true;
        }
        if (!o.sets.empty()) {
            *error = "--set names parameters of the shader library's \"Patinova2\"; with "
                     "--renderer vray set map parameters with --map Name=value";
            return false;
        }
        nlohmann::json scene_maps;
        if (o.scene.empty()) {
            scene = pv::make_facade_scene();
        } else if (!patinova_maps::load_scene_with_maps(o.scene, &scene, &scene_maps, error)) {
            return false;
        }
        // Done before the maps are prepared and for the same reason as on the other path: an atlas
        // made for one instance must not alter the mesh of another.
        pv::own_shared_meshes(&scene);
        // Takes the command line's map options together with the maps the scene file brought
        // along; for the built-in facade scene_maps stays null.
        if (!maps.prepare(o.maps, scene, scene_maps, error, VRAY_RENDERER_CLASS_ID)) return false;
        if (weathering_layers) {
            const int mode = map_reuse_mode(*maps.map());
            if (mode == 1 || mode == 3) {
                *error = "--layers: ReuseMode " + std::to_string(mode) +
                         " gives no ao, io or sill values (ReuseMode 0, 2 or 4 does)";
                return false;
            }
            // As with useFile above, 0 becomes 4. This changes the map itself, so bake can read
            // the mode in force back from it.
            if (mode == 0 && !maps.bridge().set_parameter(maps.map(), "ReuseMode=4", error))
                return false;
        }
        return true;
    }

    // Renders one object's texture and fills *out. The camera is built from the render's own scene
    // data, then used a second time after the render to count each texel's hits.
    bool bake(const BakeObject& b, const std::function<bool(double)>& progress, BakedTexels* out,
              std::string* error) {
        // A copy, so that the square film size of this object does not stay behind in the shared
        // scene. It is taken after run_bake made its atlases and so contains their meshes.
        pv::SceneDescription desc = description();
        desc.width = desc.height = b.size;
        pv::Film film;
        std::vector<pv::Color4f>* fb = nullptr;
        pv::TexelCamera texels;
        if (kind == RendererKind::mentalray) {
            pv::mr::RenderSettings settings;
            settings.threads = o.threads;
            settings.lit = false;
            // With useFile 2 the colour output already is the false colours, so the extra
            // framebuffer is requested only for the other modes.
            if (weathering_layers && prep.use_file != 2) settings.framebuffers = {"patinova"};
            std::unique_ptr<pv::mr::Session> session = renderer->begin(desc, settings, error);
            if (!session) return false;
            if (!pv::TexelCamera::create(session->scene(), b.geom, &b.uvs, b.size, b.size,
                                         &texels, error))
                return false;
            bool cancelled = false;
            if (!session->render_texels(texels, progress, &cancelled)) {
                *error = cancelled ? "cancelled" : "the texture-space render failed";
                return false;
            }
            session->finish();
            // The film is taken over before fb is set, so that fb points into the local film and
            // not into the session, which ends with this block.
            film = std::move(session->film());
            fb = weathering_layers ? (prep.use_file == 2 ? &film.color() : film.buffer("patinova"))
                                   : nullptr;
        } else {
            // This call and the next set state that lives outside the Baker, so they are repeated
            // before each object's render.
            patinova_maps::PluginBridge::set_scene_unit(desc.unit);
            GetCOREInterface()->SetCurrentRendererClassID(VRAY_RENDERER_CLASS_ID);
            pv::RayScene rays;
            if (!rays.build(desc, error)) return false;
            if (!pv::TexelCamera::create(rays, b.geom, &b.uvs, b.size, b.size, &texels, error))
                return false;
            pv::vray::RenderOptions opt;
            opt.threads = o.threads;
            opt.extraTexElement = weathering_layers;
            opt.objectMaps = maps.object_maps(desc);  // objects of the scene's further maps
            opt.progress = [&progress](double f) { progress(f); };
            pv::vray::RenderStats stats;
            if (!pv::vray::render_texels(rays, *maps.map(), texels, opt, &film, &stats, error))
                return false;
            // The mode is read from the map rather than remembered, because prepare may have
            // raised it from 0 to 4. In mode 2 the colour buffer doubles as the weathering;
            // otherwise the extra texture buffer holds it.
            fb = weathering_layers ? (map_reuse_mode(*maps.map()) == 2
                                          ? &film.color()
                                          : film.buffer(pv::vray::kExtraTexBuffer))
                                   : nullptr;
        }
        const std::size_t n = std::size_t(b.size) * std::size_t(b.size);
        // The weathering buffer is the colour itself for useFile / ReuseMode 2.
        if (fb == &film.color()) out->weathering = film.color();
        else if (fb != nullptr) out->weathering = std::move(*fb);
        // Must come after the weathering is taken: when both are the same buffer, the copy above
        // needs the colour still in place. A separate buffer is moved, which saves an image the
        // size of the whole texture.
        out->color = std::move(film.color());
        out->hits.assign(n, 0);
        for (int y = 0; y < b.size; ++y)
            for (int x = 0; x < b.size; ++x) {
                // Asks the camera again for each sample point of the texel, this time only whether
                // it meets the surface. The count, from 0 to samples(), drives both the padding
                // and the mask.
                int hits = 0;
                pv::TexelHit th;
                for (int s = 0; s < pv::TexelCamera::samples(); ++s)
                    hits += texels.sample(x, y, s, &th) ? 1 : 0;
                out->hits[std::size_t(y) * b.size + x] = std::uint8_t(hits);
            }
        return true;
    }
};

}  // namespace

// Parsing only fills the options and sets *run; the bake starts when the caller invokes *run.
// `run` must therefore stay valid until the command line has been parsed.
CLI::App* register_bake(CLI::App& app, CommandRun* run, const std::string& command_line) {
    // Shared because CLI11 writes into these fields during parsing, after this function has
    // returned. The callback at the end holds a reference and so keeps the record alive with the
    // subcommand.
    auto o = std::make_shared<BakeOptions>();
    o->command_line = command_line;
    CLI::App* bake = app.add_subcommand(
        "bake",
        "Bake the weathering into textures per object: <object>_<layer>.png|.exr and bake.json "
        "in the output folder. Each texel is shaded at 5 points (its centre and one jittered "
        "point in each quarter), seen head-on along the surface normal, unlit.");
    bake->add_option("scene", o->scene, "Scene file (JSON); omit for the built-in facade");
    bake->add_option("-o,--output", o->output_dir, "Output folder (made when missing)")
        ->required();
    bake->add_option("--objects", o->objects,
                     "Objects to bake, by name, separated by commas (default: all)")
        ->type_name("NAME,...");
    // Left at 0 when not given; run_bake then applies the default. Together with --texel it is a
    // usage error, through the excludes below.
    auto* size = bake->add_option("--size", o->size, "Texture size per object (texels a side, "
                                                     "default 1024)")
                     ->check(CLI::Range(16, kMaxSize));
    bake->add_option("--texel", o->texel,
                     "Texel size on the surface instead of --size (e.g. 1cm; a bare number is "
                     "in scene units); the size is chosen per object, at most 8192")
        ->excludes(size);
    bake->add_option("--uv", o->uv,
                     "Texture coordinate set to bake in: 0 the object's own, 1 its second set "
                     "(glTF TEXCOORD_1); an atlas where the set is missing or unusable")
        ->check(CLI::Range(0, 1));
    bake->add_option("--layers", o->layers,
                     "Layers: color (8-bit sRGB PNG or float EXR), ao, io, sill, mask (16-bit "
                     "grey PNG or float EXR)")
        ->type_name("LAYER,...")
        ->capture_default_str();
    bake->add_option("--format", o->format, "png or exr")
        ->check(CLI::IsMember({"png", "exr"}))
        ->capture_default_str();
    bake->add_option("--padding", o->padding,
                     "Texels filled around the charts from the nearest chart texels (default: "
                     "size / 64, at least 2)")
        ->check(CLI::Range(0, 4096));
    bake->add_option("--gltf", o->gltf,
                     "Also write the baked objects as one GLB: meshes with the baking texture "
                     "coordinates, base colour = baked colour, occlusion = baked ao, embedded")
        ->type_name("out.glb");
    // The transform turns the typed name into the enum value. default_str only sets the text shown
    // in the help; the real default is the initialiser in BakeOptions.
    bake->add_option("--renderer", o->renderer,
                     "mentalray: the shader library's Patinova2; vray: the map evaluates itself")
        ->transform(enum_choice<RendererKind>(
            {{"vray", RendererKind::vray}, {"mentalray", RendererKind::mentalray}}))
        ->type_name("TEXT")
        ->default_str("mentalray");
    bake->add_option("--threads", o->threads, "Render threads (0: all)")->check(CLI::Range(0, 4096));
    bake->add_option("--set", o->sets, "Shader parameter \"Name=value\" (repeatable; mentalray)");
    bake->add_option("--shader-lib", o->shader_library, "Shader library file");
    patinova_maps::add_map_options(bake, &o->maps, false);
    bake->add_flag("--no-progress", [o](std::int64_t) { o->progress = false; }, "No progress bar");
    bake->add_flag("--progress-lines", o->progress_lines,
                   "Progress as plain lines on standard error (\"patinova: progress: rendering "
                   "42%\"), for programs that run patinova");
    bake->footer(
        "Exit status: 0 when every texture was written, 1 when the bake failed (nothing is "
        "written then), 2 for a usage error.\n" +
        patinova_maps::guide_line("reuse-and-bake.md"));
    // The inner lambda copies the shared pointer, so the options survive even if the CLI objects
    // are gone when the bake runs.
    bake->callback([o, run] { *run = [o] { return run_bake(*o); }; });
    return bake;
}

// Mistakes in the options' text go through refuse and failures of the bake through fail, which
// give the exit statuses 2 and 1 named in the command's help. Cheap checks come before the scene
// is loaded, and the whole selection is settled before the first render.
int run_bake(const BakeOptions& o) {
    std::string error;
    patinova_maps::show_mesh_load_progress(o.progress);
    std::vector<BakeLayer> layers;
    if (!parse_bake_layers(o.layers, &layers, &error)) return refuse(error);
    Baker baker{o};
    baker.kind = o.renderer;
    // A GLB needs the baked ao for its occlusion texture, so --gltf asks for the false colours
    // even with --layers color. The mask does not, since it is made from the hit counts.
    baker.weathering_layers =
        !o.gltf.empty() || std::any_of(layers.begin(), layers.end(), [](BakeLayer l) {
            return l == BakeLayer::ao || l == BakeLayer::io || l == BakeLayer::sill;
        });
    // The output folder first: made when missing, before any work, and
    // removed again when the bake fails (it is empty then).
    struct MadeFolder {
        // Set only when the folder did not exist before. It is declared ahead of the pending
        // files, so on an early return those are destroyed first and the folder is empty by the
        // time it is removed; remove does not delete a folder that still has files in it.
        std::string path;
        ~MadeFolder() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove(path, ec);
        }
    } made;
    {
        std::error_code ec;
        if (!std::filesystem::exists(o.output_dir, ec)) made.path = o.output_dir;
        std::filesystem::create_directories(o.output_dir, ec);
        if (ec || !std::filesystem::is_directory(o.output_dir, ec))
            return fail("cannot make the output folder '" + o.output_dir + "'" +
                        (ec ? ": " + ec.message() : std::string(": it is not a folder")));
        // Checked now because the first texture is written only after a full render.
        if (::access(o.output_dir.c_str(), W_OK) != 0)
            return fail("the output folder '" + o.output_dir + "' is not writable");
    }
    std::string glb_target;
    if (!o.gltf.empty()) {
        // The GLB path is checked here for the same reason, though the file itself is created
        // after the last object.
        const std::string ext = pv::extension_lower(o.gltf);
        if (ext != ".glb") return refuse("--gltf '" + o.gltf + "': the file must end in .glb");
        if (!pv::check_write_target(o.gltf, &glb_target, &error))
            return fail("cannot write '" + o.gltf + "': " + error);
    }

    if (!baker.prepare(&error)) return fail(error);
    pv::SceneDescription& scene = baker.description();
    // The loader reports such coordinates only as a warning, but a bake cannot place texels with
    // them. The test looks for the warning's wording, so the two texts have to change together.
    for (const std::string& w : scene.warnings)
        if (w.find("non-finite texture coordinates") != std::string::npos)
            return fail("texture coordinates that are not numbers: " + w);

    // The objects, by name.
    std::vector<BakeObject> objects;
    // Empty means all objects. Names are compared exactly after trimming. The loop below runs over
    // the scene and not over this list, so a name given twice is baked once, and objects sharing a
    // name are all baked.
    std::vector<std::string> wanted;
    if (!o.objects.empty())
        for (const std::string& n : split_commas(o.objects)) wanted.push_back(pv::trim(n));
    for (const std::string& n : wanted) {
        const bool found = std::any_of(scene.objects.begin(), scene.objects.end(),
                                       [&](const pv::SceneObject& so) { return so.name == n; });
        if (!found) {
            std::string names;
            for (const pv::SceneObject& so : scene.objects)
                if (names.find("'" + so.name + "'") == std::string::npos)
                    names += (names.empty() ? "'" : ", '") + so.name + "'";
            return fail("--objects: the scene has no object '" + n + "' (objects: " + names + ")");
        }
    }
    // Stays 0 when --texel is not given, which selects the fixed size below. It can be parsed only
    // now because a bare number is in the scene's unit, known after loading.
    double texel = 0.0;
    if (!o.texel.empty() && !parse_texel_length(o.texel, scene.unit, &texel, &error))
        return refuse(error);
    std::map<std::string, int> stems;
    for (std::size_t g = 0; g < scene.objects.size(); ++g) {
        pv::SceneObject& so = scene.objects[g];
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), so.name) == wanted.end())
            continue;
        BakeObject b;
        b.geom = std::uint32_t(g);
        b.name = so.name;
        // Counts the stems already used among the selected objects: if "a b" and "a_b" are both
        // baked, their files start with "a_b" and "a_b_2".
        const int seen = stems[file_stem(so.name)]++;
        b.stem = file_stem(so.name) + (seen > 0 ? "_" + std::to_string(seen + 1) : "");
        if (so.mesh.triangle_count() == 0)
            return fail("object '" + so.name + "' has no triangles to bake");
        if (texel > 0.0) {
            // The texture's side for that texel size, with room for the
            // charts' gutters, a power of two, at most kMaxSize.
            const double side = std::sqrt(world_area(so) / 0.5) / texel;
            // The division by 0.5 plans for charts filling half the texture. An area of 2 square
            // metres with 1cm texels gives sqrt(4) / 0.01 = 200, so the side doubles from 16 up to
            // 256. Above the maximum the texels simply become larger than asked for.
            b.size = 16;
            while (b.size < kMaxSize && b.size < side) b.size *= 2;
        } else {
            b.size = o.size > 0 ? o.size : kDefaultSize;
        }
        // A reference into the mesh, so it is copied to b.uvs before make_uv_atlas gets to work on
        // that mesh.
        const std::vector<float>& own = o.uv == 0 ? so.mesh.uvs : so.mesh.uvs1;
        b.why_atlas = own.empty() && o.uv > 0
                          ? "it has no texture coordinate set " + std::to_string(o.uv)
                          : pv::bake_uv_problem(so.mesh, own, b.size);
        if (b.why_atlas.empty()) b.uvs = own;
        if (!b.why_atlas.empty()) {
            // Half the padding between charts on either side of a gutter.
            b.gutter = o.padding >= 0 ? std::max(1, o.padding / 2)
                                      : std::max(1, pv::default_padding(b.size) / 2);
            // Works on the scene's own mesh through a pointer. From here on b.uvs belongs to that
            // mesh as it stands after the call, and both bake and the GLB export rely on the two
            // matching.
            if (!pv::make_uv_atlas(&so.mesh, so.transform, b.size, b.gutter, &b.uvs, &b.report,
                                   &error))
                return fail("object '" + so.name + "': " + error);
            b.atlas = true;
            std::fprintf(stderr,
                         "patinova: info: bake: object '%s': %s; baking into an atlas of %zu "
                         "charts (fill %.0f%%, one texel density)\n",
                         so.name.c_str(), b.why_atlas.c_str(), b.report.charts,
                         100.0 * b.report.fill);
        }
        objects.push_back(b);
    }
    if (objects.empty()) return fail("the scene has no objects to bake");

    // Collects the files of the whole bake. Returning before commit drops them all, whichever
    // object failed.
    PendingFiles pending;
    std::vector<GlbObject> glb;
    nlohmann::json manifest;
    manifest["command"] = o.command_line;
    manifest["renderer"] = renderer_name(o.renderer);
    manifest["format"] = o.format;
    manifest["texel_samples"] = pv::TexelCamera::samples();
    manifest["settings"] = {{"preset", o.maps.preset}, {"map", o.maps.params},
                            {"submap", o.maps.submaps}, {"set", o.sets}};
    manifest["objects"] = nlohmann::json::array();
    const std::string ext = "." + o.format;
    for (std::size_t k = 0; k < objects.size(); ++k) {
        const BakeObject& b = objects[k];
        BakedTexels t;
        {
            ProgressBar bar(progress_style(o.progress, o.progress_lines));
            // Spreads the objects evenly over one bar: halfway through the second of four objects
            // it shows (1 + 0.5) / 4, or 37.5%. Returning true lets the render go on.
            auto progress = [&](double f) {
                bar.update((double(k) + f) / double(objects.size()));
                return true;
            };
            if (!baker.bake(b, progress, &t, &error))
                return fail("object '" + b.name + "': " + error);
        }
        const std::size_t n = std::size_t(b.size) * std::size_t(b.size);
        std::vector<std::uint8_t> filled(n);
        // A single hit is enough to count as chart, so partly covered texels at a chart's edge
        // keep their rendered value and only those without a hit are filled.
        for (std::size_t i = 0; i < n; ++i) filled[i] = t.hits[i] > 0 ? 1 : 0;
        const int padding = o.padding >= 0 ? o.padding : pv::default_padding(b.size);
        // Both images are padded from the same flags, so their borders agree. t.hits is left
        // alone, so the mask still shows the true coverage without padding.
        std::vector<std::vector<pv::Color4f>*> padded{&t.color};
        if (!t.weathering.empty()) padded.push_back(&t.weathering);
        pv::pad_texture(b.size, b.size, padding, &filled, padded);
        // Swapping with an empty vector frees the memory at once, before the layers are encoded;
        // clear would keep the capacity.
        std::vector<std::uint8_t>().swap(filled);
        nlohmann::json entry{{"name", b.name},
                             {"size", b.size},
                             {"uv", b.atlas ? std::string("atlas") : std::to_string(o.uv)},
                             {"padding", padding}};
        if (b.atlas)
            entry["atlas"] = {{"reason", b.why_atlas},
                              {"charts", b.report.charts},
                              {"gutter", b.gutter},
                              {"fill", b.report.fill},
                              {"texels_per_unit", b.report.texels_per_unit}};
        nlohmann::json files = nlohmann::json::object();
        for (BakeLayer l : layers) {
            const bool colour = l == BakeLayer::color;
            // Colour and the false colours are written from the texels in
            // place (one channel of four); only the mask is made here.
            std::vector<float> mask;
            // The default suits the three false colours: one value per texel, four floats apart.
            // Their cases then only choose the starting channel.
            LayerValues values{nullptr, 1, 4};
            switch (l) {
                case BakeLayer::color:
                    values = {&t.color[0].r, 3, 4};
                    break;
                case BakeLayer::ao:
                    values.first = &t.weathering[0].r;
                    break;
                case BakeLayer::io:
                    values.first = &t.weathering[0].g;
                    break;
                case BakeLayer::sill:
                    values.first = &t.weathering[0].b;
                    break;
                case BakeLayer::mask:
                    // The mask lives in this pass of the loop, which is long enough because
                    // write_texture has finished with the values when it returns.
                    mask.resize(n);
                    for (std::size_t i = 0; i < n; ++i) mask[i] = texel_coverage(t.hits[i]);
                    values = {mask.data(), 1, 1};
                    break;
            }
            const std::string file = b.stem + "_" + kLayerNames[int(l)] + ext;
            const std::string path = (std::filesystem::path(o.output_dir) / file).string();
            if (!write_texture(path, o.format, colour, b.size, values, &pending, &error))
                return fail(error);
            files[kLayerNames[int(l)]] = file;
        }
        entry["files"] = files;
        manifest["objects"].push_back(entry);
        if (!o.gltf.empty()) {
            // Taken after the padding, so the embedded textures have filled borders as well.
            GlbObject g;
            g.name = b.name;
            g.size = b.size;
            const pv::SceneObject& so = scene.objects[b.geom];
            g.mesh = so.mesh;
            // The mesh goes out with the coordinates it was baked with as its first set, whether
            // they came from set 0, set 1 or an atlas. The second set is cleared.
            g.mesh.uvs = b.uvs;
            g.mesh.uvs1.clear();
            pv::sanitize_mesh(&g.mesh);
            // Positions are put into world space because encode_glb writes nodes without a
            // transform. Normals need their own rule and are normalised again, as scaling changes
            // their length.
            for (pv::Point3f& p : g.mesh.positions) p = pv::point_to_world(so.transform, p);
            for (pv::Normal3f& nn : g.mesh.normals)
                nn = pv::normalize(pv::normal_to_world(so.transform, nn));
            // Drops the alpha: the GLB writer expects three packed floats per texel for colour and
            // one for ao.
            g.color.resize(3 * n);
            g.ao.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                g.color[3 * i] = t.color[i].r;
                g.color[3 * i + 1] = t.color[i].g;
                g.color[3 * i + 2] = t.color[i].b;
                g.ao[i] = t.weathering[i].r;
            }
            glb.push_back(std::move(g));
        }
    }
    if (!o.gltf.empty()) {
        std::vector<unsigned char> bytes;
        // All objects go into one GLB, so it can be encoded only after the last bake. The colours
        // and ao of all objects stay in memory until then.
        if (!encode_glb(glb, scene.unit, &bytes, &error))
            return fail("--gltf '" + o.gltf + "': " + error);
        pv::ReplacingFile* file = pending.add(o.gltf, &error);
        if (file == nullptr) return fail(error);
        if (!pv::write_all(file->fd(), bytes.data(), bytes.size(), &error))
            return fail("cannot write '" + o.gltf + "': " + error);
        manifest["gltf"] = o.gltf;
    }
    const std::string json_path = (std::filesystem::path(o.output_dir) / "bake.json").string();
    {
        // The manifest is written after the GLB, so that it can name it. Being added last, it is
        // also the last file that commit puts in place.
        const std::string text = manifest.dump(2) + "\n";
        pv::ReplacingFile* file = pending.add(json_path, &error);
        if (file == nullptr) return fail(error);
        if (!pv::write_all(file->fd(), text.data(), text.size(), &error))
            return fail("cannot write '" + json_path + "': " + error);
    }
    if (!pending.commit(&error)) return fail(error);
    // Disarms MadeFolder, since the folder now holds the result.
    made.path.clear();
    // Reported only after the commit, so standard output does not name files of a failed bake.
    for (const BakeObject& b : objects)
        std::printf("baked %s (%dx%d, %s)\n", b.name.c_str(), b.size, b.size,
                    b.atlas ? "atlas" : ("uv " + std::to_string(o.uv)).c_str());
    std::printf("wrote %s\n", json_path.c_str());
    if (!o.gltf.empty()) std::printf("wrote %s\n", o.gltf.c_str());
    return 0;
}

}  // namespace patinova_cli
