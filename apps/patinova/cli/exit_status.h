// Exit status of every `patinova` command and the one way its errors are
// reported.
//
//   0  the command did its work
//   1  the command failed: a file it could not read or write (scene, mesh,
//      image, plug-in, shader library, output), a scene with faults, a
//      render that did not finish
//   2  usage error: what was typed is wrong: an unknown command, option or
//      name (parameter, preset, layer, sub-map slot or kind), a missing
//      argument or option value, a value that is not of its kind or lies
//      outside its range, options that do not go together
//
// Thread safety: the functions may be called from any thread (one fprintf each).
#pragma once

#include <string>

namespace patinova_maps {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Prints "patinova: error: TEXT" on standard error; returns status.
int report_error(int status, const std::string& text);

// report_error for a failed command (1) and for a usage error (2).
int fail(const std::string& text);
int refuse(const std::string& text);

}  // namespace patinova_maps
