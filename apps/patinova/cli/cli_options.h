// The command line of `patinova`: every command's sub-command (command.h),
// `help`, `--version`, and the closest names for an unknown command.
//
// Thread safety: main thread only.
#pragma once

#include <string>

#include "command.h"
#include "render_options.h"

namespace patinova_cli {

// "patinova 2.0.0 (shader Patinova2 version 3)".
std::string version_text();

// Parses argv. Returns -1 when *run (set by the command given) should run,
// otherwise the exit code (0 after --help, --version or `help`; 2 after a
// usage error, with the message printed). `help` lists every command with
// one line each, `help COMMAND...` is `COMMAND... --help`; an unknown
// command is answered with the closest ones.
int parse_command_line(int argc, char** argv, CommandRun* run);

// The same for a render's command line ("patinova render ..."), read into
// options without rendering: what `farm submit` checks before it submits.
int parse_command_line(int argc, char** argv, RenderOptions* options);

}  // namespace patinova_cli
