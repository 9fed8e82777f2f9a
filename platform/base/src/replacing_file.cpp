/*
 * Writes a file under a temporary name and renames it over the target once complete, so readers of
 * the target see the old content or the new. The order is create, writing to the descriptor, then
 * commit; discard or the destructor drops an unfinished file. An open fd_ and a non-empty temp_
 * mark work that still has to be cleaned up.
 */
#include "pv/replacing_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "pv/write_target.h"

namespace pv {

namespace {

// Together with the process id, keeps the temporary names of several writers in one process apart.
std::atomic<unsigned> g_temp_counter{0};

void set(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// The folder of a path, as a path that names it ("." for a bare name).
std::string folder_of(const std::filesystem::path& p) {
    const std::filesystem::path dir = p.parent_path();
    return dir.empty() ? std::string(".") : dir.string();
}

}  // namespace

ReplacingFile::~ReplacingFile() {
    discard();
}

bool ReplacingFile::create(const std::string& path, std::string* error) {
    discard();
    std::string target;
    if (!check_write_target(path, &target, error)) return false;
    const std::filesystem::path t(target);
    // For /out/a.png the name is like /out/.a.tmp-1234-0.png. It stays in the target's folder
    // because rename cannot cross file systems.
    const std::string temp =
        (t.parent_path() / ("." + t.stem().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                            std::to_string(g_temp_counter.fetch_add(1)) + t.extension().string()))
            .string();
    int fd;
    do {
        // O_EXCL makes the open fail if the name exists, so no other file is overwritten.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        set(error,
            "cannot create a temporary file in '" + folder_of(t) + "': " + std::strerror(errno));
        return false;
    }
    fd_ = fd;
    temp_ = temp;
    target_ = target;
    return true;
}

bool ReplacingFile::commit(Durability durability, std::string* error) {
    if (fd_ < 0) {
        set(error, "no temporary file to put in place");
        return false;
    }
    std::string why;
    bool ok = true;
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (durability == Durability::synced && ::fsync(fd_) != 0) {
        ok = false;
        why = std::strerror(errno);
    }
    // Runs even after a failed fsync, so the descriptor is not leaked; the first error is the one
    // reported.
    if (::close(fd_) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    fd_ = -1;
    if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) {
        ok = false;
        why = std::string("cannot rename the temporary file: ") + std::strerror(errno);
    }
    if (!ok) {
        ::unlink(temp_.c_str());
        temp_.clear();
        set(error, why);
        return false;
    }
    // The temporary name is gone now; clearing it keeps discard from unlinking that path later.
    temp_.clear();
    if (durability == Durability::synced) {
        // The rename itself reaches the disk with the folder.
        const int dir = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return true;
}

void ReplacingFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

bool write_all(int fd, const void* data, std::size_t n, std::string* error) {
    const char* p = static_cast<const char*>(data);
    // write may take fewer bytes than asked, so the rest is offered again from where it stopped.
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            set(error, k < 0 ? std::strerror(errno) : "nothing could be written");
            return false;
        }
        p += k;
        n -= std::size_t(k);
    }
    return true;
}

}  // namespace pv
