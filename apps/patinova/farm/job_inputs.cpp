/*
 * Gathers the files a render needs under the job's inputs folder and rewrites the texts that name
 * them. copy_scene walks the strings of a scene and passes each through rewrite_text, which has
 * copy bring in every file it recognizes; copy in turn has copy_companions fetch what a mesh file
 * refers to. The maps copied_ and folders_ last as long as the InputCopier, so the scenes and
 * options of one job must go through the same object to share copies. The scene itself is written
 * last, once its files are in place.
 */
#include "job_inputs.h"

#include <cctype>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "job_folder.h"
#include "job_manifest.h"
#include "plugin/presets/config_path.h"
#include "pv/json_text.h"
#include "pv/regular_file.h"
#include "pv/scene_file.h"
#include "pv/text.h"

namespace patinova_farm {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using pv::fail;

// A word without "." or "/" is left alone even if a file of that name exists, so that plain option
// values are not taken for files. The result is absolute and normalized, so "tex/../a.png" and
// "a.png" give copy() the same key.
bool names_file(const std::string& piece, const fs::path& base, fs::path* file) {
    if (piece.empty() || piece.find_first_of("./") == std::string::npos) return false;
    if (piece.rfind("builtin:", 0) == 0) return false;
    fs::path p(piece);
    if (p.is_relative()) p = base / p;
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return false;
    *file = fs::absolute(p, ec).lexically_normal();
    return !ec;
}

std::string trim(const std::string& s, std::size_t* lead) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    *lead = a;
    return s.substr(a, b - a);
}

// A relative reference inside a mesh file that stays inside its folder (and
// is no URI or drive path).
bool plain_relative(const std::string& ref) {
    // The reference is appended to the copy's folder as it stands, so one with ".." or a leading
    // "/" would land outside that folder.
    return ref.find(':') == std::string::npos && inside_folder(ref);
}

// References an OBJ or MTL file makes to other files: "mtllib a.mtl",
// "map_Kd tex.png" (the last word of the line).
std::vector<std::string> text_mesh_references(const fs::path& file) {
    std::vector<std::string> refs;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, last, w;
        // Options may stand between the key and the name: "map_Kd -s 2 2 2 wood.png" yields
        // "wood.png". A line with a key alone leaves last empty and is skipped.
        words >> key;
        while (words >> w) last = w;
        if (last.empty()) continue;
        if (key == "mtllib" || key.rfind("map_", 0) == 0 || key == "bump" || key == "disp" ||
            key == "decal" || key == "refl" || key == "norm")
            refs.push_back(last);
    }
    return refs;
}

std::vector<std::string> gltf_references(const fs::path& file) {
    std::vector<std::string> refs;
    std::string text, why;
    if (!pv::read_regular_file(file.string(), pv::kTextFileLimit, &text, &why)) return refs;
    json j;
    // A file that does not parse names nothing here; the loader reports it.
    if (!pv::parse_json_text(text, file.string(), &j, &why) || !j.is_object()) return refs;
    for (const char* key : {"buffers", "images"}) {
        if (!j.contains(key) || !j[key].is_array()) continue;
        for (const json& item : j[key])
            if (item.is_object() && item.contains("uri") && item["uri"].is_string()) {
                const std::string uri = item["uri"].get<std::string>();
                // A "data:" URI carries its bytes in the glTF file itself, so there is nothing to
                // copy.
                if (uri.rfind("data:", 0) != 0) refs.push_back(uri);
            }
    }
    return refs;
}


}  // namespace

std::string default_config_dir() {
    // The plug-in's own resolution: the folder with a separator after it, or "".
    std::string dir = patinova::BuildConfigPath("");
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

bool read_scene_json(const std::string& scene, json* j, std::string* error) {
    nlohmann::ordered_json root;
    // The request is filled only for the checks that go with it and is then dropped. *j is set
    // after both steps have passed, so a refused scene leaves it untouched.
    pv::SceneRequest request;
    // Read and checked as a render reads it, so that a scene a task would
    // refuse is refused here, with the same message; its meshes are the
    // tasks' to load.
    if (!pv::read_scene_json_file(scene, &root, error) ||
        !pv::read_scene_request(root, scene, &request, error, {"maps"}))
        return false;
    *j = json(root);
    return true;
}

// Companions keep their place relative to the file that names them, so its references need no
// rewriting. When wall.obj is copied to inputs/files/0, its wall.mtl goes to the same folder, and
// a tex/brick.png named in that to inputs/files/0/tex.
bool InputCopier::copy_companions(const fs::path& source, const fs::path& dest,
                                  std::string* error) {
    const std::string ext = pv::extension_lower(source.string());
    std::vector<std::string> refs;
    if (ext == ".obj" || ext == ".mtl") refs = text_mesh_references(source);
    if (ext == ".gltf") refs = gltf_references(source);
    for (const std::string& ref : refs) {
        if (!plain_relative(ref)) continue;
        const fs::path from = source.parent_path() / ref;
        std::error_code ec;
        if (!fs::is_regular_file(from, ec)) continue;  // the loader reports what is missing
        const fs::path to = (dest.parent_path() / ref).lexically_normal();
        // This also ends the recursion: a file is written before its own references are followed,
        // so two files that name each other find the copies already there.
        if (fs::exists(to, ec)) continue;
        std::string target;
        if (!inside_job_folder(job_.string(), to.parent_path().string(), error)) return false;
        fs::create_directories(to.parent_path(), ec);
        if (!job_write_target(job_.string(), to.lexically_relative(job_).string(), &target,
                              error) ||
            !copy_file_atomically(from.string(), target, error))
            return fail(error, "cannot copy '" + from.string() + "' into the job: " + *error);
        if (!copy_companions(from, to, error)) return false;
    }
    return true;
}

bool InputCopier::copy(const fs::path& source, std::string* copied, std::string* error) {
    const std::string key = source.string();
    auto found = copied_.find(key);
    if (found != copied_.end()) {
        *copied = found->second;
        return true;
    }
    const std::string folder = source.parent_path().string();
    auto f = folders_.find(folder);
    // Each source folder gets the next free number, and its files share it. /a/wall.png becomes
    // inputs/files/0/wall.png and /b/wall.png inputs/files/1/wall.png, so equal names from
    // different folders do not collide.
    const int n = f != folders_.end() ? f->second : int(folders_.size());
    folders_[folder] = n;
    const fs::path rel = fs::path("inputs") / "files" / std::to_string(n) / source.filename();
    const fs::path dest = job_ / rel;
    std::error_code ec;
    std::string why;
    if (!pv::check_regular_file(source.string(), 0, &why))
        return fail(error, "cannot copy '" + source.string() + "' into the job: " + why);
    if (!inside_job_folder(job_.string(), dest.parent_path().string(), error)) return false;
    fs::create_directories(dest.parent_path(), ec);
    std::string target;
    // The copy may already exist as the companion of a mesh copied earlier from the same folder.
    if (!fs::exists(dest, ec) && (!job_write_target(job_.string(), rel.string(), &target, &why) ||
                                  !copy_file_atomically(source.string(), target, &why)))
        return fail(error, "cannot copy '" + source.string() + "' into the job: " + why);
    if (!copy_companions(source, dest, error)) return false;
    // Recorded only after the companions are in, so a copy that failed halfway is not taken for
    // done on a later call.
    copied_[key] = rel.string();
    *copied = rel.string();
    return true;
}

bool InputCopier::rewrite_text(const std::string& text, const fs::path& base_dir,
                               const fs::path& relative_to, std::string* out, std::string* error) {
    std::string result;
    std::size_t start = 0;
    // "Bitmap(Filename=wall.png)" splits into "Bitmap", "Filename", "wall.png" and an empty last
    // piece, with the separators put back in between. The last piece ends at text.size(), which
    // sets start one past it and ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("=,()", start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(start, end - start);
        std::size_t lead = 0;
        const std::string name = trim(piece, &lead);
        fs::path file;
        if (names_file(name, base_dir, &file)) {
            std::string copied;
            if (!copy(file, &copied, error)) return false;
            // Both paths are under the job folder: seen from inputs, the copy
            // inputs/files/0/wall.png becomes "files/0/wall.png".
            const std::string local =
                (job_ / copied).lexically_relative(job_ / relative_to).string();
            result += piece.substr(0, lead) + local + piece.substr(lead + name.size());
        } else {
            result += piece;
        }
        if (end < text.size()) result += text[end];
        start = end + 1;
    }
    *out = result;
    return true;
}

bool InputCopier::copy_scene(const std::string& scene, json j, const std::string& name,
                             std::string* copied, std::string* error) {
    std::error_code ec;
    const fs::path base = fs::absolute(scene, ec).parent_path();
    bool ok = true;
    // Every string of the scene that names a file is rewritten (the reader
    // bounds the depth of this walk).
    std::function<void(json&)> walk = [&](json& node) {
        // After the first failure the walk does nothing more, so that the message in *error stays
        // that of the first file that failed.
        if (!ok) return;
        if (node.is_string()) {
            std::string out;
            // Names are looked up from the folder of the original scene but written relative to
            // inputs, where the copied scene will lie. Only values are rewritten, not the keys of
            // objects.
            if (!rewrite_text(node.get<std::string>(), base, "inputs", &out, error)) ok = false;
            node = out;
        } else if (node.is_array() || node.is_object()) {
            for (auto& child : node) walk(child);
        }
    };
    walk(j);
    if (!ok) return false;
    const fs::path rel = fs::path("inputs") / name;
    std::string target;
    if (!job_write_target(job_.string(), rel.string(), &target, error) ||
        !write_file_atomically(target, j.dump(2) + "\n", error))
        return false;
    *copied = rel.string();
    return true;
}

bool InputCopier::copy_config(const fs::path& config_dir, std::string* error) {
    const fs::path dest = job_ / "inputs" / "config";
    std::error_code ec;
    fs::create_directories(dest, ec);
    if (ec) return fail(error, "cannot create '" + dest.string() + "': " + ec.message());
    // A config_dir that is empty or does not exist is no error; the job then has an inputs/config
    // folder into which nothing was copied.
    if (!fs::is_directory(config_dir, ec)) return true;
    for (const auto& entry : fs::directory_iterator(config_dir, ec)) {
        // The extension is compared in lower case, so "A.INI" is taken too. Subfolders are not
        // entered.
        if (!entry.is_regular_file(ec) || pv::extension_lower(entry.path().string()) != ".ini") continue;
        std::string target, why;
        const fs::path rel = fs::path("inputs") / "config" / entry.path().filename();
        if (!job_write_target(job_.string(), rel.string(), &target, &why) ||
            !copy_file_atomically(entry.path().string(), target, &why))
            return fail(error, "cannot copy '" + entry.path().string() + "': " + why);
    }
    return true;
}

}  // namespace patinova_farm
