// `patinova params [--map|--shader] [NAME]`: the weathering map's parameters
// (internal name, label, type, unit, default, range, list items, tooltip,
// rollout), read from the plug-in's block description and string table, and
// the declared parameters of the shader library's "Patinova2" (name, type,
// default). With NAME only that parameter; an unknown name is an error that
// suggests the closest names.
//
// Thread safety: main thread only.
#pragma once

#include <string>
#include <vector>

namespace patinova_cli {

struct ParamsOptions {
    bool map = false;     // --map: only the map's parameters
    bool shader = false;  // --shader: only the shader's
    std::string name;     // empty: all
    std::string plugin;   // empty: patinova2.dlt beside the renderer
};

// Returns the exit code: 0; 2 for an unknown name; 1 when the plug-in
// cannot be read (with a message on stderr).
int run_params(const ParamsOptions& options);

}  // namespace patinova_cli
