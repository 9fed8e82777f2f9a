// The one shape of a `patinova` command. Each command folder offers
//
//   CLI::App* register_<command>(CLI::App& app, CommandRun* run);
//
// which adds the command's CLI11 sub-command to app, with an options record
// of its own (declared beside the function). When the command line names
// that sub-command, its callback sets *run to the function that carries the
// command out with the parsed options; main() calls it once parsing is done.
//
// Thread safety: main thread only (CLI11 parsing and the command it picks).
#pragma once

#include <functional>

namespace patinova_cli {

// Runs the parsed command; returns the process exit code.
using CommandRun = std::function<int()>;

}  // namespace patinova_cli
