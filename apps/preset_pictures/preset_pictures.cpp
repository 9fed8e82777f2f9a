// patinova_preset_pictures: renders the preview pictures of the 41 main
// presets (and resource 222) with this project's own renderer and writes
// them as bitmap files, the files the plug-in's build turns into its bitmap
// resources.
//
//   patinova_preset_pictures [--out DIR] [--plugin FILE] [--threads N] [--only ID,...]
//
// Each entry of the main preset list is applied to a new map as the main
// rollout applies it, and the map is rendered through its mental ray
// translation with the shader library, sun-lit, on a small sample scene where
// the preset's effect shows: the facade's window sills, stairs, balcony edge,
// sidewalk and street, a bench in front of a wall, a brick wall or a field
// of thin tiles. The pictures are 278 x 132 pixels, 24 bits per pixel,
// stored bottom-up; each file is "picture_<id>.bmp", id being the resource
// number of the entry's picture. Files are written under a temporary name
// and renamed, so an interrupted run leaves complete files. --only renders
// the pictures of the resource ids listed. The renders do not depend on the
// thread count.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "max/param_block2.h"
#include "max/texmap.h"
#include "maxhost/param_text.h"
#include "plugin_bridge.h"
#include "pv/facade_scene.h"
#include "pv/mr_renderer.h"
#include "pv/replacing_file.h"
#include "pv/scene_description.h"
#include "pv/transform.h"
#include "pv/triangle_mesh.h"
#include "pv/write_target.h"

namespace {

constexpr int kWidth = 278, kHeight = 132;

// ---------------------------------------------------------------------------
// Sample scenes

pv::SceneObject box(const char* name, pv::Point3f lo, pv::Point3f hi, std::uint32_t label) {
    pv::SceneObject o;
    o.name = name;
    const pv::Vec3f c{0.5f * (lo.x + hi.x), 0.5f * (lo.y + hi.y), 0.5f * (lo.z + hi.z)};
    o.mesh = pv::make_box(lo - c, hi - c);
    o.label = label;
    pv::make_transform(pv::translate(c), &o.transform);
    return o;
}

void camera(pv::SceneDescription* s, pv::Point3f from, pv::Point3f at, float fov) {
    s->camera.position = from;
    s->camera.look_at = at;
    s->camera.up = {0.0f, 0.0f, 1.0f};
    s->camera.fov_degrees = fov;
}

// The built-in facade seen from `from` towards `at`.
pv::SceneDescription facade(pv::Point3f from, pv::Point3f at, float fov) {
    pv::SceneDescription s = pv::make_facade_scene();
    camera(&s, from, at, fov);
    return s;
}

// A garden bench (seat and two legs) on a paved floor in front of a wall.
pv::SceneDescription bench() {
    pv::SceneDescription s;
    s.unit = pv::Unit::centimetre;
    s.objects.push_back(box("floor", {-400, -60, -10}, {400, 400, 0}, 1));
    s.objects.push_back(box("wall", {-400, -100, 0}, {400, -60, 300}, 2));
    s.objects.push_back(box("seat", {-100, -30, 42}, {100, 15, 48}, 3));
    s.objects.push_back(box("leg", {-92, -26, 0}, {-84, 11, 42}, 4));
    s.objects.push_back(box("leg", {84, -26, 0}, {92, 11, 42}, 5));
    s.objects.push_back(box("back", {-100, -34, 52}, {100, -28, 90}, 6));
    camera(&s, {150, 260, 120}, {0, -20, 30}, 62.0f);
    return s;
}

// A brick wall of real-world bricks (24 x 7.1 cm faces, 1 cm joints set
// back 1 cm) on a plinth, seen at an angle; every brick has its own id.
pv::SceneDescription bricks() {
    pv::SceneDescription s;
    s.unit = pv::Unit::centimetre;
    s.objects.push_back(box("mortar", {-150, -20, 0}, {150, -1, 120}, 1));
    s.objects.push_back(box("ground", {-300, -20, -10}, {300, 300, 0}, 2));
    std::uint32_t label = 100;
    for (int row = 0; row * 8.1f < 120.0f; ++row) {
        const float z0 = row * 8.1f + 0.5f;
        const float shift = (row % 2 == 0) ? 0.0f : 12.5f;
        for (float x0 = -150.0f - shift; x0 < 150.0f; x0 += 25.0f) {
            const float a = std::max(x0 + 0.5f, -150.0f), b = std::min(x0 + 24.5f, 150.0f);
            if (b - a < 2.0f) continue;
            s.objects.push_back(
                box("brick", {a, -11.5f, z0}, {b, 0.0f, std::min(z0 + 7.1f, 120.0f)}, label++));
        }
    }
    camera(&s, {70, 95, 75}, {-10, -5, 55}, 58.0f);
    return s;
}

// A wall clad with thin square tiles (39 cm, 1 cm thick, 1 cm joints) on
// their bed, which lies 2 cm deeper in the joints, above a paved floor.
pv::SceneDescription tiles() {
    pv::SceneDescription s;
    s.unit = pv::Unit::centimetre;
    s.objects.push_back(box("wall", {-300, -14, 0}, {300, -2, 300}, 1));
    s.objects.push_back(box("ground", {-400, -14, -10}, {400, 400, 0}, 3));
    std::uint32_t label = 100;
    for (int i = -7; i < 7; ++i) {
        for (int k = 0; k < 7; ++k) {
            const float x = i * 40.0f + 0.5f, z = k * 40.0f + 0.5f;
            s.objects.push_back(box("tile", {x, 0.0f, z}, {x + 39.0f, 1.0f, z + 39.0f}, label++));
            s.objects.push_back(box("bed", {x, -2.0f, z}, {x + 39.0f, -0.2f, z + 39.0f}, 2));
        }
    }
    camera(&s, {110, 200, 110}, {-20, 0, 95}, 62.0f);
    return s;
}

enum class View {
    overview,
    window,
    stair,
    balcony,
    sill_end,
    wall_base,
    street,
    bench,
    bricks,
    tiles
};

pv::SceneDescription scene_for(View v) {
    switch (v) {
        case View::overview:
            return facade({0, 1150, 380}, {0, -100, 360}, 60.0f);
        case View::window:  // a first-floor window, its sill and the wall below
            return facade({-420, 330, 560}, {-560, -100, 520}, 64.0f);
        case View::stair:
            return facade({190, 300, 170}, {0, -60, 45}, 62.0f);
        case View::balcony:  // the balcony slab's edge and underside, the wall below
            return facade({260, 380, 260}, {60, -80, 390}, 64.0f);
        case View::sill_end:  // below the end of a ground-floor window sill
            return facade({-420, 130, 95}, {-470, -100, 70}, 62.0f);
        case View::wall_base:  // where the wall meets the sidewalk
            return facade({560, 230, 90}, {400, -100, 40}, 62.0f);
        case View::street:  // sidewalk, kerb and street
            return facade({380, 720, 170}, {150, 150, 0}, 64.0f);
        case View::bench:
            return bench();
        case View::bricks:
            return bricks();
        case View::tiles:
            return tiles();
    }
    return pv::make_facade_scene();
}

// ---------------------------------------------------------------------------
// The pictures: entry of the main preset list, its picture resource, view.

struct Picture {
    int entry;  // applied preset entry
    int id;     // bitmap resource
    View view;
};

const Picture kPictures[] = {
    // "(Select a preset)" shows what a preset does to the facade; "Reset To
    // Default" the start values.
    {6, 246, View::overview},
    {1, 248, View::overview},
    {2, 141, View::tiles},
    {3, 148, View::tiles},
    {4, 143, View::window},
    {5, 144, View::window},
    {6, 161, View::window},
    {7, 162, View::window},
    {8, 149, View::stair},
    {9, 150, View::stair},
    {10, 151, View::stair},
    {11, 163, View::stair},
    {12, 164, View::stair},
    {13, 165, View::balcony},
    {14, 152, View::bench},
    {15, 173, View::bench},
    {16, 174, View::bench},
    {17, 203, View::wall_base},
    {18, 204, View::wall_base},
    {19, 241, View::street},
    {20, 242, View::street},
    {21, 245, View::overview},
    {22, 224, View::window},
    {23, 223, View::window},
    {24, 226, View::window},
    {25, 227, View::window},
    {26, 228, View::window},
    {27, 237, View::sill_end},
    {28, 229, View::sill_end},
    {29, 239, View::window},
    {30, 240, View::window},
    // The separator line between the streak styles and the extreme presets
    // shows what follows it, close up.
    {37, 247, View::window},
    {32, 236, View::balcony},
    {33, 230, View::overview},
    {34, 231, View::overview},
    {35, 232, View::overview},
    {36, 233, View::overview},
    {37, 234, View::overview},
    {38, 235, View::overview},
    {39, 243, View::bricks},
    {40, 244, View::bricks},
    // Not shown by the plug-in; kept in the same format.
    {1, 222, View::stair},
};

// ---------------------------------------------------------------------------
// Bitmap file

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xffff);
    put16(b, at + 2, v >> 16);
}

std::uint8_t to8(float v) {
    const float c = std::min(std::max(v, 0.0f), 1.0f);
    return static_cast<std::uint8_t>(std::lround(c * 255.0f));
}

// 24-bit bottom-up bitmap file of the film: file header, 40-byte info header,
// rows padded to 4 bytes. Pixels without a hit show the sky.
std::vector<std::uint8_t> bitmap_file(const pv::Film& film) {
    const int w = film.width(), h = film.height();
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> b(54 + stride * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(w));
    put32(b, 22, static_cast<std::uint32_t>(h));
    put16(b, 26, 1);
    put16(b, 28, 24);
    put32(b, 30, 0);  // uncompressed
    put32(b, 34, static_cast<std::uint32_t>(stride * h));
    put32(b, 38, 2835);  // 72 dots per inch
    put32(b, 42, 2835);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b.data() + 54 + stride * static_cast<std::size_t>(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            pv::Color4f c = film.at(x, y);
            if (c.a == 0.0f) {
                // Sky: lighter towards the horizon.
                const float t = static_cast<float>(y) / static_cast<float>(h);
                c = {0.55f + 0.3f * t, 0.68f + 0.22f * t, 0.86f + 0.1f * t, 1.0f};
            }
            row[x * 3 + 0] = to8(c.b);
            row[x * 3 + 1] = to8(c.g);
            row[x * 3 + 2] = to8(c.r);
        }
    }
    return b;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes,
                std::string* error) {
    // The temporary goes beside the file that is replaced: a link stays and
    // its file gets the picture; a folder, a device or a FIFO is refused.
    pv::ReplacingFile file;
    std::string why;
    if (!file.create(path, &why) || !pv::write_all(file.fd(), bytes.data(), bytes.size(), &why) ||
        !file.commit(pv::Durability::unsynced, &why)) {
        *error = path + ": cannot be written (" + why + ")";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

int fail(const std::string& text) {
    std::fprintf(stderr, "patinova_preset_pictures: error: %s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out = "plugin/resources/pictures", plugin;
    int threads = 0;
    std::vector<int> only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--out" || a == "--plugin" || a == "--threads" || a == "--only") &&
            i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--out") out = v;
            if (a == "--plugin") plugin = v;
            if (a == "--threads") threads = std::atoi(v.c_str());
            if (a == "--only") {
                for (std::size_t at = 0; at < v.size();) {
                    std::size_t end = v.find(',', at);
                    if (end == std::string::npos) end = v.size();
                    const int id = std::atoi(v.substr(at, end - at).c_str());
                    const bool known = std::any_of(std::begin(kPictures), std::end(kPictures),
                                                   [id](const Picture& p) { return p.id == id; });
                    if (!known)
                        return fail("--only: " + v.substr(at, end - at) +
                                    " is not the id of a preset picture");
                    only.push_back(id);
                    at = end + 1;
                }
            }
        } else {
            std::fprintf(stderr,
                         "usage: patinova_preset_pictures [--out DIR] [--plugin FILE] "
                         "[--threads N] [--only ID,...]\n");
            return 2;
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (!std::filesystem::is_directory(out)) return fail(out + ": not a directory");
    const auto picture_path = [&out](const Picture& p) {
        return (std::filesystem::path(out) / ("picture_" + std::to_string(p.id) + ".bmp")).string();
    };
    // Every picture's file must be writable before the first is rendered.
    for (const Picture& p : kPictures) {
        if (!only.empty() && std::find(only.begin(), only.end(), p.id) == only.end()) continue;
        std::string why;
        if (!pv::check_write_target(picture_path(p), nullptr, &why))
            return fail(picture_path(p) + ": cannot be written (" + why + ")");
    }

    // A fresh configuration directory: the user's saved defaults and preset
    // files must not change the pictures. mkdtemp makes a new private folder,
    // never one another user prepared under the same name.
    std::string config_name =
        (std::filesystem::temp_directory_path(ec) / "patinova_preset_pictures_XXXXXX").string();
    if (::mkdtemp(config_name.data()) == nullptr)
        return fail("cannot create a configuration folder '" + config_name +
                    "': " + std::strerror(errno));
    const std::filesystem::path config = config_name;
    struct Cleanup {
        std::filesystem::path dir;
        ~Cleanup() {
            std::error_code e;
            std::filesystem::remove_all(dir, e);
        }
    } cleanup{config};

    std::string error;
    patinova_maps::PluginBridge bridge;
    if (!bridge.load(plugin, config.string(), &error)) return fail(error);
    patinova_maps::PluginBridge::set_scene_unit(pv::Unit::centimetre);

    for (const Picture& p : kPictures) {
        if (!only.empty() && std::find(only.begin(), only.end(), p.id) == only.end()) continue;
        Texmap* map = bridge.new_map(&error);
        if (map == nullptr) return fail(error);
        if (!bridge.apply_preset(map, std::to_string(p.entry), &error)) return fail(error);
        // Enough probe directions for a smooth small picture.
        IParamBlock2* block = map->GetParamBlock(0);
        const int index = block != nullptr ? maxhost::FindParamIndex(block, "Samples") : -1;
        if (index < 0) return fail("the map has no parameter Samples");
        if (block->GetInt(block->IndextoID(index), 0) < 32 &&
            !bridge.set_parameter(map, "Samples=32", &error))
            return fail(error);

        std::unique_ptr<pv::mr::Renderer> renderer = pv::mr::Renderer::create("", &error);
        if (!renderer) return fail(error);
        const miTag root = bridge.translate(map, *renderer, &error);
        if (root == 0) return fail(error);
        renderer->set_material(root);

        pv::SceneDescription scene = scene_for(p.view);
        scene.width = kWidth;
        scene.height = kHeight;
        pv::mr::RenderSettings settings;
        settings.threads = threads;
        settings.samples = 4;  // smooth edges
        settings.lit = true;
        pv::mr::RenderResult result;
        if (!renderer->render(scene, settings, nullptr, &result, &error))
            return fail("entry " + std::to_string(p.entry) + ": " + error);

        const std::string path = picture_path(p);
        if (!write_file(path, bitmap_file(result.film), &error)) return fail(error);
        std::printf("wrote %s (entry %d)\n", path.c_str(), p.entry);
    }
    return 0;
}
