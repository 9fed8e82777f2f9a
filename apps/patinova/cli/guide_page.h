// The guide page a command's usage points to: every `patinova ... --help`
// and `patinova help` end with one line naming the page of the checkout's
// docs/ folder that explains the command.
//
// Thread safety: pure functions.
#pragma once

#include <string>

namespace patinova_maps {

// "Guide: docs/PAGE (in the source checkout)"; page is relative to docs/,
// e.g. "rendering.md".
std::string guide_line(const std::string& page);

// What `patinova --help` and the usage of render, params and info end with:
// the exit status (0, 1, 2 and what each means), then guide_line(page).
std::string usage_footer(const std::string& page);

}  // namespace patinova_maps
