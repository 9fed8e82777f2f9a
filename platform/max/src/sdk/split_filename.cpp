/*
 * Splits a file name at its last slash, backslash or colon; "maps/a.b.tga" gives "maps/", "a.b"
 * and ".tga", and null outputs are skipped.
 */
#include "max/split_filename.h"

void SplitFilename(const MSTR& name, MSTR* path, MSTR* file, MSTR* ext) {
    std::size_t slash = name.find_last_of("/\\:");
    std::size_t start = slash == MSTR::npos ? 0 : slash + 1;
    MSTR base = name.substr(start);
    std::size_t dot = base.find_last_of('.');
    if (path) *path = name.substr(0, start);
    if (file) *file = dot == MSTR::npos ? base : base.substr(0, dot);
    if (ext) *ext = dot == MSTR::npos ? MSTR() : base.substr(dot);
}
