// A check of PLY files before they reach assimp.
//
// assimp's PLY importer (5.2) never returns on a file whose header has no
// "end_header" line: it keeps seeking past the end. And it believes the
// header's element counts: a 327-byte file claiming 100,000,000 vertices
// keeps it busy for minutes and over a gigabyte. Both are refused here with
// a message instead: the header must end, and its elements must fit in the
// bytes after it (at least a digit and a separator per value in a text
// file, the values' sizes in a binary one).
//
// Thread safety: may be called from any thread.
#pragma once

#include <string>

namespace pv {

// True unless `path` is a PLY file (extension ".ply" or the "ply" magic line)
// whose first 1 MiB holds no "end_header" line, or whose elements need more
// bytes than the file has after the header; false with the reason.
bool check_ply_header(const std::string& path, std::string* error);

}  // namespace pv
