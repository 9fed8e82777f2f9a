// A check of OFF files before they reach assimp.
//
// assimp's OFF importer (5.2) reads past its buffer on files whose face
// lines do not match the counts in the header (a segmentation fault on a
// 110-byte file). An OFF file is therefore read through once here and only
// handed on when its structure holds: the counts line, that many vertex
// lines of at least three numbers, and that many face lines, each a corner
// count of 3 to 9 followed by that many vertex indices below the vertex
// count (colours or other trailing values are allowed). '#' starts a comment.
//
// Thread safety: may be called from any thread.
#pragma once

#include <string>

namespace pv {

// True unless `path` is an OFF file (extension ".off", or any file that
// begins with the keyword "OFF") that breaks the rules above; false with the
// line and the reason.
bool check_off_file(const std::string& path, std::string* error);

}  // namespace pv
