/*
 * Checks or reads files by path, accepting only regular files within a byte limit. Both public
 * functions share check_stat and the error texts, so the same problem is worded alike whether a
 * file is only checked or also read. The check looks at the path, while the read opens first and
 * examines the descriptor. The optional missing flag separates an absent file or empty name from
 * other failures.
 */
#include "pv/regular_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_kind.h"

namespace pv {

namespace {

void set(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// Only whole multiples are shortened, so the text stays exact: 2097152 gives "2 MiB", 1572864
// gives "1572864 bytes".
std::string size_text(std::uint64_t bytes) {
    if (bytes >= (std::uint64_t(1) << 20) && bytes % (std::uint64_t(1) << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Checks what stat found: a regular file within the size limit.
bool check_stat(const struct stat& st, std::uint64_t max_bytes, std::string* error) {
    if (const char* why = non_regular_reason(st.st_mode)) {
        set(error, why);
        return false;
    }
    // A limit of 0 means no limit, and a file of exactly max_bytes passes.
    if (max_bytes != 0 && std::uint64_t(st.st_size) > max_bytes) {
        set(error, "it is larger than the limit of " + size_text(max_bytes) + " (" +
                       std::to_string(std::uint64_t(st.st_size)) + " bytes)");
        return false;
    }
    return true;
}

std::string errno_text(int err) {
    if (err == ENOENT || err == ENOTDIR) return "no such file";
    if (err == ELOOP) return "too many levels of symbolic links";
    return std::strerror(err);
}

}  // namespace

bool check_regular_file(const std::string& path, std::uint64_t max_bytes, std::string* error,
                        bool* missing) {
    if (missing) *missing = false;
    if (path.empty()) {
        if (missing) *missing = true;
        set(error, "no file name");
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Saved at once, because later calls, such as those building the message, may change
        // errno.
        const int err = errno;
        if (missing) *missing = err == ENOENT || err == ENOTDIR;
        set(error, errno_text(err));
        return false;
    }
    return check_stat(st, max_bytes, error);
}

// On every failure *contents is left empty, so a caller never sees part of a file.
bool read_regular_file(const std::string& path, std::uint64_t max_bytes, std::string* contents,
                       std::string* error, bool* missing) {
    if (missing) *missing = false;
    contents->clear();
    if (path.empty()) {
        if (missing) *missing = true;
        set(error, "no file name");
        return false;
    }
    // O_NONBLOCK: opening a FIFO must not wait for a writer. It is cleared
    // again once the descriptor is known to be a regular file.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        if (missing) *missing = err == ENOENT || err == ENOTDIR;
        set(error, errno_text(err));
        return false;
    }
    struct stat st {};
    // Asking the descriptor, not the path, ties the check to the file that was opened, even if the
    // name is pointed elsewhere meanwhile.
    if (::fstat(fd, &st) != 0) {
        set(error, errno_text(errno));
        ::close(fd);
        return false;
    }
    if (!check_stat(st, max_bytes, error)) {
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    // The size can change while reading (or be 0 for generated files), so the
    // limit is enforced on what is actually read.
    if (st.st_size > 0) contents->reserve(std::size_t(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // A signal arrived before any data was read; nothing is lost by trying again.
            if (errno == EINTR) continue;
            set(error, errno_text(errno));
            ::close(fd);
            contents->clear();
            return false;
        }
        if (n == 0) break;
        contents->append(buf, std::size_t(n));
        // Checked after each block, so a growing file exceeds the limit in memory by at most one
        // buffer, 65536 bytes, before it is refused.
        if (max_bytes != 0 && contents->size() > max_bytes) {
            set(error, "it is larger than the limit of " + size_text(max_bytes));
            ::close(fd);
            contents->clear();
            return false;
        }
    }
    ::close(fd);
    return true;
}

}  // namespace pv
