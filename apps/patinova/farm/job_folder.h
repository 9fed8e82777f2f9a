// Writing the farm's files, and keeping what a farm command writes or removes
// inside a job folder inside it.
//
// Every file the farm writes (manifest, Slurm job list, batch scripts, copied
// inputs, tiles, merged images) is first checked with pv::check_write_target:
// a regular file or a new name in an existing folder; a symbolic link is
// followed to its file, which is written under a temporary name beside it
// and renamed over it; folders, devices, FIFOs and sockets are refused
// before anything is written.
//
// A job folder is shared by every node, so a link inside it could send a
// task's writes or removals anywhere. Paths inside the job folder are
// therefore also checked to stay inside it with every link followed (links
// that stay inside are fine).
//
// Thread safety: functions may be called from any thread on different files.
#pragma once

#include <string>

namespace patinova_farm {

// True when path (absolute, or relative to the working directory), with
// every symbolic link in it followed, stays inside the job folder dir.
// Otherwise *error names the path and says that it leads out of the job
// folder. Used before a folder inside the job is made or removed.
bool inside_job_folder(const std::string& dir, const std::string& path, std::string* error);

// pv::check_write_target on dir/rel, and the file it resolves to inside the
// job folder: *target is the file to write (through write_file_atomically,
// copy_file_atomically or the tile writers).
bool job_write_target(const std::string& dir, const std::string& rel, std::string* target,
                      std::string* error);

// Writes text to path (checked with pv::check_write_target) under a temporary
// name beside the file it resolves to, then renames it into place. Nothing
// is left behind on failure.
bool write_file_atomically(const std::string& path, const std::string& text, std::string* error);

// The same with the contents of the regular file source.
bool copy_file_atomically(const std::string& source, const std::string& dest, std::string* error);

}  // namespace patinova_farm
