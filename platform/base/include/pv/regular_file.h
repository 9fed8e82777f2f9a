// Reading files named by users: scenes, meshes, images, ini files.
//
// Only regular files are read. Symbolic links are followed; a directory, a
// device (such as /dev/zero), a FIFO or a socket behind the name is refused
// before anything reads from it, so a pipe never blocks the program and a
// device never fills its memory. Text files are also limited in size.
//
//   std::string why;
//   if (!pv::check_regular_file(path, 0, &why))          // before assimp / OIIO
//       return fail("cannot read mesh '" + path + "': " + why);
//   std::string text;
//   if (!pv::read_regular_file(path, pv::kTextFileLimit, &text, &why))
//       return fail("cannot read scene file '" + path + "': " + why);
//
// The error text is the reason only ("no such file", "it is a directory",
// "it is not a regular file (a device, pipe or socket)", "it is larger than
// the limit of 64 MiB (N bytes)"); callers put the file and its role in front.
//
// Thread safety: all functions may be called from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace pv {

// Largest text file read in one piece (scene files, ini files).
inline constexpr std::uint64_t kTextFileLimit = std::uint64_t(64) << 20;

// True when `path` names a regular file (after following links) of at most
// max_bytes bytes; max_bytes 0 means no size limit. Opens nothing. With
// `missing`, *missing tells whether the failure was a name that does not exist.
bool check_regular_file(const std::string& path, std::uint64_t max_bytes, std::string* error,
                        bool* missing = nullptr);

// Reads a whole regular file of at most max_bytes bytes (0: no limit) into
// *contents. The checks are made on the opened file itself, so a name swapped
// between check and read is caught. With `missing`, *missing tells whether the
// failure was a name that does not exist.
bool read_regular_file(const std::string& path, std::uint64_t max_bytes, std::string* contents,
                       std::string* error, bool* missing = nullptr);

}  // namespace pv
