// Checking a file name the program is about to write: images, framebuffers
// and render elements, scenes, ini and preset files, farm files, particle
// files, preset pictures, editor saves and bakes.
//
// Writers put their result in a temporary beside the target and rename it
// over the target. Renaming over a device, a FIFO or a symbolic link would
// replace that node (as root, `-o /dev/zero` would put a file in its place),
// so every writer asks first:
//
//   std::string target, why;
//   if (!pv::check_write_target(path, &target, &why))
//       return fail("cannot write '" + path + "': " + why);
//   // write "<dir of target>/.name.tmp-..." and rename it over `target`
//
// A name passes when it is a regular file, or a name that does not exist yet
// in an existing directory. A symbolic link is followed to its final target
// (which itself must pass), so the link stays and the file it points to is
// replaced; *target is then that file's path. A directory, a device, a FIFO
// or a socket is refused before anything is written. So is a link in a shared
// sticky folder (such as /tmp) that belongs to neither this process's user nor
// the folder's owner: another user may have planted it there.
//
// The error text is the reason only ("it is a directory", "it is not a
// regular file (a device, pipe or socket)", "directory 'x' does not exist",
// "too many levels of symbolic links", "it is a symbolic link of another user
// in a shared folder ('x')"); callers put the file and its role in
// front.
//
// Thread safety: may be called from any thread.
#pragma once

#include <string>

namespace pv {

// True when `path` may be written as described above. On success *target (if
// given) is the path to write and rename over: `path` itself, or the final
// target of the symbolic link `path` names.
bool check_write_target(const std::string& path, std::string* target, std::string* error);

}  // namespace pv
