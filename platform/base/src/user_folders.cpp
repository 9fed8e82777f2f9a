/*
 * Works out the configuration and temporary folders from environment values passed in as a struct,
 * so the rules can be applied to values other than the process's own. Paths are only composed; no
 * folder is created or checked.
 */
#include "pv/user_folders.h"

#include <cstdlib>

namespace pv {

namespace {

bool absolute(const char* path) { return path != nullptr && path[0] == '/'; }

// "/a/b/" -> "/a/b"; "/" stays.
std::string without_trailing_separators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

FolderEnvironment process_folder_environment() {
    FolderEnvironment env;
    env.xdg_config_home = std::getenv("XDG_CONFIG_HOME");
    env.home = std::getenv("HOME");
    env.tmpdir = std::getenv("TMPDIR");
    return env;
}

std::string config_folder(const FolderEnvironment& env, const std::string& app) {
    if (absolute(env.xdg_config_home))
        return without_trailing_separators(env.xdg_config_home) + "/" + app;
    if (absolute(env.home)) {
        const std::string home = without_trailing_separators(env.home);
        // Dropping a home of "/" gives "/.config/app" instead of "//.config/app".
        return (home == "/" ? "" : home) + "/.config/" + app;
    }
    // Empty means neither variable holds an absolute path; callers must test for it.
    return std::string();
}

std::string temp_folder(const FolderEnvironment& env) {
    if (env.tmpdir != nullptr && env.tmpdir[0] != '\0')
        return without_trailing_separators(env.tmpdir);
    return "/tmp";
}

}  // namespace pv
