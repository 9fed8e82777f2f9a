// The guide page a command's usage points to: every `patinova ... --help`
// and `patinova help` end with one line naming the page of the checkout's
// docs/ folder that explains the command.
//
// Thread safety: guide_line is a pure function.
#pragma once

#include <string>

namespace patinova_maps {

// "Guide: docs/PAGE (in the source checkout)"; page is relative to docs/,
// e.g. "rendering.md".
std::string guide_line(const std::string& page);

}  // namespace patinova_maps
