#include "map_scene.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "pv/regular_file.h"
#include "pv/replacing_file.h"
#include "pv/facade_scene.h"
#include "pv/scene_file.h"
#include "pv/text.h"

namespace patinova_maps {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace {

using pv::fail;

// What loading dropped or repaired, one line each, after a successful load.
bool report(bool ok, const pv::SceneDescription& scene) {
    if (ok)
        for (const std::string& w : scene.warnings)
            std::fprintf(stderr, "patinova: warning: %s\n", w.c_str());
    return ok;
}

// The scene's object identifiers into the file's object entries: an entry
// with a mesh file is one object of the scene (an entry split into its
// file's nodes is several, whose identifiers the format cannot list one by
// one: such files are left as they are); "builtin:facade" places all of
// the facade's objects and keeps its own entry (its objects carry their own
// identifiers). Labels are written where they differ from the file's, e.g.
// after the object-ID pass of the editor gave objects without one theirs.
void write_object_labels(const pv::SceneDescription& scene, ojson* j) {
    if (!j->contains("objects") || !(*j)["objects"].is_array()) return;
    const std::size_t facade_parts = pv::make_facade_scene().objects.size();
    std::size_t k = 0;
    for (const ojson& o : (*j)["objects"]) {
        const bool facade = o.is_object() && o.contains("mesh") && o["mesh"] == "builtin:facade";
        k += facade ? facade_parts : 1;
    }
    if (k != scene.objects.size()) return;  // not the scene this file describes
    k = 0;
    for (ojson& o : (*j)["objects"]) {
        if (!o.is_object()) {
            ++k;
            continue;
        }
        if (o.contains("mesh") && o["mesh"] == "builtin:facade") {
            k += facade_parts;
            continue;
        }
        const std::uint32_t label = scene.objects[k++].label;
        const bool has = o.contains("label") && o["label"].is_number_unsigned();
        if ((has ? o["label"].get<std::uint32_t>() : 0u) != label) o["label"] = label;
    }
}

// The "maps" of a scene file as a list in file order, and their names: the
// keys of map records by name, the records' own "name" for a list. Each
// record must be a JSON object.
bool take_map_records(const ojson& m, const std::string& path, nlohmann::json* records,
                      std::vector<std::string>* names, std::string* error) {
    *records = nlohmann::json::array();
    names->clear();
    std::size_t i = 0;
    for (auto it = m.begin(); it != m.end(); ++it, ++i) {
        const bool by_name = m.is_object();
        if (!it->is_object())
            return fail(error,
                        path + ": \"maps\"" +
                            (by_name ? ".\"" + it.key() + "\"" : "[" + std::to_string(i) + "]") +
                            ": expected a map record (an object), not " + it->dump());
        records->push_back(nlohmann::json(*it));
        names->push_back(by_name ? it.key()
                         : it->contains("name") && (*it)["name"].is_string()
                             ? (*it)["name"].get<std::string>()
                             : std::string());
    }
    return true;
}

// Every map an object names is one of the scene's.
bool check_object_maps(const pv::SceneDescription& scene, const std::string& path,
                       std::string* error) {
    for (const pv::SceneObject& o : scene.objects) {
        const std::string& want = o.source.map;
        if (want.empty()) continue;
        bool known = false;
        for (const std::string& n : scene.map_names) known = known || n == want;
        if (known) continue;
        std::string list;
        for (const std::string& n : scene.map_names)
            list += (list.empty() ? "" : ", ") + ("\"" + n + "\"");
        return fail(error, path + ": objects[" + std::to_string(o.source.entry) + "] ('" + o.name +
                               "'): unknown map \"" + want + "\" (" +
                               (list.empty() ? std::string("the scene has no \"maps\"")
                                             : "the scene's maps: " + list) +
                               ")");
    }
    return true;
}

}  // namespace

std::size_t object_map_index(const pv::SceneDescription& scene, const pv::SceneObject& object) {
    for (std::size_t i = 0; i < scene.map_names.size() && !object.source.map.empty(); ++i)
        if (scene.map_names[i] == object.source.map) return i;
    return 0;
}

void show_mesh_load_progress(bool on) {
    if (!on || ::isatty(2) != 1) {
        pv::set_mesh_load_progress(nullptr);
        return;
    }
    using clock = std::chrono::steady_clock;
    struct State {
        std::string mesh;
        clock::time_point start;
        bool drawn = false;
    };
    auto st = std::make_shared<State>();
    pv::set_mesh_load_progress([st](const std::string& mesh, double f) {
        if (mesh != st->mesh) {
            st->mesh = mesh;
            st->start = clock::now();
            st->drawn = false;
        }
        if (!st->drawn && std::chrono::duration<double>(clock::now() - st->start).count() < 0.5)
            return;
        const std::string name = fs::path(mesh).filename().string();
        if (f >= 1.0) {
            if (st->drawn) std::fprintf(stderr, "\r%*s\r", int(name.size()) + 48, "");
            st->drawn = false;
            std::fflush(stderr);
            return;
        }
        st->drawn = true;
        const int width = 30, filled = int(f * width + 0.5);
        std::fprintf(stderr, "\rloading %s [%.*s%*s] %3d%%", name.c_str(), filled,
                     "##############################", width - filled, "", int(f * 100 + 0.5));
        std::fflush(stderr);
    });
}

bool load_scene_with_maps(const std::string& path, pv::SceneDescription* scene,
                          nlohmann::json* maps, std::string* error) {
    *maps = nullptr;
    if (pv::extension_lower(path) != ".json") {
        // A mesh file alone: the scene of its one object.
        const fs::path mesh(path);
        const ojson j = {{"objects", ojson::array({{{"mesh", mesh.filename().string()}}})}};
        return report(pv::parse_scene_json(j, path, mesh.parent_path().string(), scene, error),
                      *scene);
    }
    ojson j;
    if (!pv::read_scene_json_file(path, &j, error)) return false;
    if (j.is_object() && j.contains("maps")) {
        const ojson& m = j["maps"];
        if (!(m.is_array() || m.is_object()) || m.empty())
            return fail(error, path +
                                   ": \"maps\": expected map records by name (or a list of "
                                   "map records)");
    }
    const std::string dir = fs::path(path).parent_path().string();
    if (!report(pv::parse_scene_json(j, path, dir, scene, error, {"maps"}), *scene)) return false;
    if (j.contains("maps") && !take_map_records(j["maps"], path, maps, &scene->map_names, error))
        return false;
    return check_object_maps(*scene, path, error);
}

bool save_scene_with_maps(const std::string& path, const std::string& source_path,
                          const pv::SceneDescription& scene,
                          const std::vector<std::pair<std::string, std::string>>& extra_parameters,
                          const nlohmann::json& maps, std::string* error) {
    ojson j = ojson::object();
    const fs::path out_dir = fs::absolute(fs::path(path)).parent_path();
    if (!source_path.empty()) {
        if (!pv::read_scene_json_file(source_path, &j, error)) return false;
        if (!j.is_object())
            return fail(error, "scene file '" + source_path + "' is not a JSON object");
        // Mesh paths are relative to the scene file's folder.
        const fs::path src_dir = fs::absolute(fs::path(source_path)).parent_path();
        write_object_labels(scene, &j);
        // Parameters taken out of the scene since it was read (the editor
        // clears overrides) are left out of the copy.
        if (j.contains("parameters") && j["parameters"].is_object()) {
            ojson kept = ojson::object();
            for (auto it = j["parameters"].begin(); it != j["parameters"].end(); ++it)
                for (const auto& p : scene.parameters)
                    if (p.first == it.key()) kept[it.key()] = it.value();
            if (kept.empty())
                j.erase("parameters");
            else
                j["parameters"] = std::move(kept);
        }
        if (j.contains("objects") && j["objects"].is_array() && src_dir != out_dir) {
            for (ojson& o : j["objects"]) {
                if (!o.is_object() || !o.contains("mesh") || !o["mesh"].is_string()) continue;
                const std::string mesh = o["mesh"].get<std::string>();
                if (mesh.rfind("builtin:", 0) == 0 || fs::path(mesh).is_absolute()) continue;
                o["mesh"] = (src_dir / mesh).lexically_normal().string();
            }
        }
    } else {
        const pv::CameraDesc& c = scene.camera;
        j["camera"] = {{"position", {c.position.x, c.position.y, c.position.z}},
                       {"look_at", {c.look_at.x, c.look_at.y, c.look_at.z}},
                       {"up", {c.up.x, c.up.y, c.up.z}},
                       {"fov", c.fov_degrees}};
        j["objects"] = ojson::array({{{"mesh", "builtin:facade"}}});
    }
    j["unit"] = pv::unit_name(scene.unit);
    j["image"] = {{"width", scene.width}, {"height", scene.height}};
    if (!extra_parameters.empty()) {
        if (!j.contains("parameters") || !j["parameters"].is_object())
            j["parameters"] = ojson::object();
        for (const auto& [name, value] : extra_parameters) j["parameters"][name] = value;
    }
    if (j.contains("maps") && j["maps"].is_object() && maps.is_array()) {
        // The source names its maps (objects refer to them): same names, in
        // the same order, the given maps in place of the first ones.
        std::size_t i = 0;
        for (auto& kv : j["maps"].items())
            if (i < maps.size()) kv.value() = ojson(maps[i++]);
    } else {
        j["maps"] = ojson(maps);
    }

    // A link is followed to its file; a folder, device or pipe is refused
    // before anything is written; the file is replaced whole or not at all.
    const std::string text = j.dump(2) + "\n";
    pv::ReplacingFile file;
    std::string why;
    if (!file.create(path, &why) || !pv::write_all(file.fd(), text.data(), text.size(), &why) ||
        !file.commit(pv::Durability::unsynced, &why))
        return fail(error, "cannot write scene file '" + path + "': " + why);
    return true;
}

}  // namespace patinova_maps
