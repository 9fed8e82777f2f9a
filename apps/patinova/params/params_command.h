// `patinova params [--map|--shader] [NAME]`: the weathering map's parameters
// (internal name, label, type, unit, default, range, list items, tooltip,
// rollout), read from the plug-in's block description and string table, and
// the declared parameters of the shader library's "Patinova2" (name, type,
// default). With NAME only that parameter; an unknown name is an error that
// suggests the closest names.
//
// With --json the same listing as one JSON document on standard output, for
// programs that build their controls from it:
//   {"map": {"block", "version", "bare_length_rule", "params": [...]},
//    "shader": {"name", "version", "params": [...]}}
// Each map parameter: name, label, type, animatable, unit (the listing's
// text, "" when none), value_unit ("cm" for lengths, whose numbers are
// centimetres; "" otherwise), default (the declared value), start (what a new
// map starts with), default_text and range (the listing's texts), min and
// max (null without a range), items ([{index, text}] for lists), rollout,
// tooltip. Values are typed: numbers, true/false for bool, [r, g, b, a] for
// colours, [x, y, z] for points, strings, null for map slots. A value typed
// back with --map Name=value (lengths with "cm") gives the parameter that
// value. Shader parameters: name, type, default.
//
// Thread safety: main thread only.
#pragma once

#include <string>
#include <vector>

#include "command.h"

namespace CLI {
class App;
}

namespace patinova_cli {

struct ParamsOptions {
    bool map = false;     // --map: only the map's parameters
    bool shader = false;  // --shader: only the shader's
    bool json = false;    // --json: one JSON document instead of text
    std::string name;     // empty: all
    std::string plugin;   // empty: patinova2.dlt beside the renderer
};

// Returns the exit code: 0; 2 for an unknown name; 1 when the plug-in
// cannot be read (with a message on stderr).
int run_params(const ParamsOptions& options);

// `params` as a command: its own options record; *run lists with it.
CLI::App* register_params(CLI::App& app, CommandRun* run);

}  // namespace patinova_cli
