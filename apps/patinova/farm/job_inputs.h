// Copying a job's inputs into its folder, so that every node renders from the
// same files whatever its own file system holds: the scene files, the meshes
// and images they name (with the files a mesh names in turn: an OBJ's
// material libraries and their textures, a glTF file's buffers and images),
// the files named in the render options, and the defaults and preset files.
//
// A text names a file when it, or a piece of it between "=", ",", "(" and
// ")" (as in "valuesInFile=bake.exr" or "Bitmap(Filename=wall.png)"), is the
// name of an existing regular file and contains a "." or "/". Such pieces are
// rewritten to the copy's path.
//
// Every copy is written through job_write_target (job_folder.h).
//
// Thread safety: one InputCopier per job; main thread only.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace patinova_farm {

// Reads a scene file as JSON (comments allowed) through the renderer's
// scene reader (pv/scene_file.h, pv/scene_request.h): a scene nested too deep
// is refused with its file, line and column before anything walks it, and a
// scene the render would refuse is refused with the render's message.
bool read_scene_json(const std::string& scene, nlohmann::json* j, std::string* error);

class InputCopier {
  public:
    // job_dir: the job folder; files go to job_dir/inputs/files/N/.
    explicit InputCopier(std::filesystem::path job_dir) : job_(std::move(job_dir)) {}

    // Copies the file (once) and returns its copy's path relative to the job
    // folder ("inputs/files/0/wall.obj").
    bool copy(const std::filesystem::path& source, std::string* copied, std::string* error);

    // Rewrites every piece of text that names a file relative to base_dir into
    // the copy's path relative to relative_to (a folder inside the job).
    bool rewrite_text(const std::string& text, const std::filesystem::path& base_dir,
                      const std::filesystem::path& relative_to, std::string* out,
                      std::string* error);

    // Copies a scene file, read by read_scene_json as j, as DIR/inputs/<name>,
    // with every file it references copied and renamed in it.
    bool copy_scene(const std::string& scene, nlohmann::json j, const std::string& name,
                    std::string* copied, std::string* error);

    // Copies the regular files *.ini of config_dir (when it exists) to
    // DIR/inputs/config.
    bool copy_config(const std::filesystem::path& config_dir, std::string* error);

  private:
    bool copy_companions(const std::filesystem::path& source, const std::filesystem::path& dest,
                         std::string* error);
    std::filesystem::path job_;
    std::map<std::string, std::string> copied_;  // source (absolute) -> copy (relative to job)
    std::map<std::string, int> folders_;         // source folder -> N
};

// The configuration folder a render uses when none is given, as the host
// resolves it for the plug-in (pv/user_folders.h: $XDG_CONFIG_HOME/patinova,
// else $HOME/.config/patinova); empty when there is none (neither is an
// absolute path), and then no configuration file is read.
std::string default_config_dir();

}  // namespace patinova_farm
