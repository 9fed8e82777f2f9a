/*
 * Replaces files whole, by way of a temporary that is renamed over the target, and tests whether a
 * path stays in the job folder once its links are followed. Text and file copies differ only in
 * the fill function they hand to write_through_temp. For a file inside a job, job_write_target
 * comes first, and the target it resolves is what the write functions are then given.
 */
#include "job_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "pv/replacing_file.h"
#include "pv/write_target.h"
#include "pv/text.h"

namespace patinova_farm {

namespace fs = std::filesystem;

namespace {

using pv::fail;

// Writes what fill() writes into a temporary beside the checked target of
// path and renames it over the target.
template <class Fill>
bool write_through_temp(const std::string& path, std::string* error, const Fill& fill) {
    // The order of the && chain matters: commit runs only after fill has succeeded, so
    // half-written contents are not renamed over the target, and why holds the message of the step
    // that failed.
    pv::ReplacingFile file;
    std::string why;
    if (!file.create(path, &why) || !fill(file.fd(), &why) ||
        !file.commit(pv::Durability::synced, &why))
        return fail(error, "cannot write '" + path + "': " + why);
    return true;
}

}  // namespace

bool inside_job_folder(const std::string& dir, const std::string& path, std::string* error) {
    std::error_code ec;
    const fs::path root = fs::canonical(dir, ec);
    if (ec) return fail(error, "cannot find the job folder '" + dir + "': " + ec.message());
    // weakly_canonical accepts a path whose last parts do not exist yet, so a folder can be
    // checked before it is made.
    const fs::path real = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return fail(error, "cannot resolve '" + path + "': " + ec.message());
    const fs::path rel = real.lexically_relative(root);
    // With the root /jobs/7, /jobs/7/inputs/a gives "inputs/a" and passes; a link to /tmp/a gives
    // "../../tmp/a" and is refused. Both paths are normalized, so ".." can only stand at the
    // front.
    if (rel.empty() || *rel.begin() == "..")
        return fail(error, "'" + path + "' leads out of the job folder '" + dir +
                               "' through a symbolic link (to '" + real.string() +
                               "'); the farm writes and removes only inside the job folder");
    return true;
}

bool job_write_target(const std::string& dir, const std::string& rel, std::string* target,
                      std::string* error) {
    const std::string path = (fs::path(dir) / rel).string();
    std::string why;
    if (!pv::check_write_target(path, target, &why))
        return fail(error, "cannot write '" + path + "': " + why);
    // The resolved target is checked, not dir/rel, because a link's far end is what gets replaced.
    // *target is already set when this check fails.
    return inside_job_folder(dir, *target, error);
}

bool write_file_atomically(const std::string& path, const std::string& text, std::string* error) {
    return write_through_temp(path, error, [&](int fd, std::string* why) {
        return pv::write_all(fd, text.data(), text.size(), why);
    });
}

bool copy_file_atomically(const std::string& source, const std::string& dest, std::string* error) {
    // Without blocking on a FIFO; fstat then refuses anything but a regular file.
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return fail(error, "cannot read '" + source + "': " + std::strerror(errno));
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return fail(error, "cannot read '" + source + "': it is not a regular file");
    }
    const bool ok = write_through_temp(dest, error, [&](int fd, std::string* why) {
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            // A signal that interrupts the read is no error; the read is tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                *why = "reading '" + source + "': " + std::strerror(errno);
                return false;
            }
            if (n == 0) return true;
            if (!pv::write_all(fd, buffer, std::size_t(n), why)) return false;
        }
    });
    ::close(in);
    return ok;
}

}  // namespace patinova_farm
