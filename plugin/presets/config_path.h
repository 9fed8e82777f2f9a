// Location of the plug-in's defaults and preset files.
//
// Thread safety: main thread (reads the host's directory table).
#pragma once

#include <string>

namespace patinova {

// The host's plug-in configuration directory, a separator when the directory
// does not already end in one, and file_name. Empty when the host knows no
// configuration directory (a file is then neither read nor written).
std::string BuildConfigPath(const char* file_name);

}  // namespace patinova
