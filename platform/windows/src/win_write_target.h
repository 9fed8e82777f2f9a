// The file a write of the stand-in creates, truncates or renames over.
// Internal to the Windows stand-in.
//
// Every such name goes through pv::check_write_target (pv/write_target.h): a
// regular file or a new name in an existing folder passes, a symbolic link is
// followed to its file, and a folder, a device, a FIFO or a socket is refused
// before anything is written.
//
// Thread safety: may be called from any thread (the last error is per thread).
#pragma once

#include <string>

namespace win_detail {

// True with *target the file to open or rename over (path itself, or the
// final target of the link path names). False with the thread's last error
// set: ERROR_PATH_NOT_FOUND when the name is new and its folder is missing,
// ERROR_ACCESS_DENIED for a name that is not to be written (a folder, a
// device, a FIFO, a socket, a link loop or a planted link).
bool resolve_write_target(const std::string& path, std::string* target);

}  // namespace win_detail
