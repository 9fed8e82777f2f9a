// Writing a file whole or not at all: the contents go into a temporary beside
// the file, which is renamed over it once complete. A reader sees the old
// file or the new one, never a part; a failed or abandoned write leaves the
// old file as it was and no temporary behind.
//
//   pv::ReplacingFile file;
//   std::string why;
//   if (!file.create(path, &why) || !write_all(file.fd(), data, &why) ||
//       !file.commit(pv::Durability::synced, &why))
//       return fail("cannot write '" + path + "': " + why);
//
// create() checks the name first (pv/write_target.h: a regular file or a new
// name in an existing folder; a link is followed and its file replaced).
// Writers that open files by name (an image library) write to temp_path();
// the temporary exists, empty, from create() on, so its name is taken.
// The temporary is ".<stem>.tmp-<process>-<n><extension>" beside the target.
//
// Error texts are the reason only; callers put the file in front.
//
// Thread safety: one object belongs to one thread; objects on different
// threads are independent (the temporaries' names never collide).
#pragma once

#include <cstddef>
#include <string>

namespace pv {

enum class Durability {
    unsynced,  // renamed as soon as written (the system writes it out later)
    synced,    // the file's data reach the disk before the rename, the rename before commit returns
};

class ReplacingFile {
  public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();  // removes a temporary that was not committed

    // Checks `path` and creates the temporary beside the file it names.
    bool create(const std::string& path, std::string* error);
    // The temporary, open for writing, until commit() or discard().
    int fd() const { return fd_; }
    const std::string& temp_path() const { return temp_; }
    // The file that commit() replaces (the final target of a link).
    const std::string& target() const { return target_; }

    // Closes the temporary and renames it over the target; false (and the
    // temporary removed) when closing, syncing or renaming fails.
    bool commit(Durability durability, std::string* error);
    // Closes and removes the temporary.
    void discard();

  private:
    int fd_ = -1;
    std::string temp_, target_;
};

// Writes all n bytes to fd, going on after interruptions; false with the
// system's reason.
bool write_all(int fd, const void* data, std::size_t n, std::string* error);

}  // namespace pv
