#include "plugin/presets/config_path.h"

#include "max/core_interface.h"

namespace patinova {

std::string BuildConfigPath(const char* file_name) {
    Interface* core = GetCOREInterface();
    const char* dir = core != nullptr ? core->GetDir(APP_PLUGCFG_DIR) : nullptr;
    if (dir == nullptr || *dir == '\0') return std::string();
    std::string path = dir;
#ifdef _WIN32
    if (path.back() != '\\' && path.back() != '/') path += '\\';
#else
    // The stand-in's directories are POSIX paths: "\" would become part of
    // the file name.
    if (path.back() != '/') path += '/';
#endif
    path += file_name != nullptr ? file_name : "";
    return path;
}

}  // namespace patinova
