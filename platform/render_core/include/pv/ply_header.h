// A check of PLY files before they reach assimp.
//
// assimp's PLY importer (5.2) never returns on a file whose header has no
// "end_header" line: it keeps seeking past the end. Such a file is refused
// here with a message instead.
//
// Thread safety: may be called from any thread.
#pragma once

#include <string>

namespace pv {

// True unless `path` is a PLY file (extension ".ply" or the "ply" magic line)
// whose first 1 MiB holds no "end_header" line; false with the reason.
bool check_ply_header(const std::string& path, std::string* error);

}  // namespace pv
