// Why a file that is not a regular one is refused, worded alike for files
// read (regular_file.cpp) and files written (write_target.cpp).
//
// Thread safety: a pure function.
#pragma once

#include <sys/stat.h>

namespace pv {

// Null for a regular file's mode, else the reason.
inline const char* non_regular_reason(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a directory";
    if (!S_ISREG(mode)) return "it is not a regular file (a device, pipe or socket)";
    return nullptr;
}

}  // namespace pv
