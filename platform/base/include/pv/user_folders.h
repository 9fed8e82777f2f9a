// The folders a program of this system uses when it is told none: the
// configuration folder of an application and the temporary folder. The
// host stand-in's directory table and the Windows stand-in's temporary path
// both take theirs from here, so every program (the command line, the farm's
// submission and its tasks) resolves them alike.
//
//   configuration: $XDG_CONFIG_HOME/<app> when XDG_CONFIG_HOME is an absolute
//                  path, else $HOME/.config/<app> when HOME is an absolute
//                  path, else none ("": nothing is read or written). Empty or
//                  relative values count as unset, as the XDG base-directory
//                  rules ask (a relative one would change with the folder
//                  the program runs in).
//   temporary:     $TMPDIR when it is not empty, else "/tmp".
//
// Neither ends in a separator.
//
// Thread safety: reads the environment; may be called from any thread while
// no thread changes the environment.
#pragma once

#include <string>

namespace pv {

// The variables the folders are resolved from; null: unset.
struct FolderEnvironment {
    const char* xdg_config_home = nullptr;
    const char* home = nullptr;
    const char* tmpdir = nullptr;
};

// This process's environment.
FolderEnvironment process_folder_environment();

std::string config_folder(const FolderEnvironment& env, const std::string& app);
std::string temp_folder(const FolderEnvironment& env);

// The same from this process's environment.
inline std::string config_folder(const std::string& app) {
    return config_folder(process_folder_environment(), app);
}
inline std::string temp_folder() { return temp_folder(process_folder_environment()); }

}  // namespace pv
