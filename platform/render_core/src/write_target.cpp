/*
 * Decides whether a path can name an output file and finds the name that symbolic links lead to.
 * check_write_target follows links one at a time through follow_link until it meets a regular file
 * or an unused name in an existing folder. It only inspects the file system: nothing is opened or
 * created.
 */
#include "pv/write_target.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace pv {

namespace {

namespace fs = std::filesystem;

// The kernel's own limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

// Callers may pass a null error when they don't want the text.
void set(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// Reads the link `path` names; a relative link is taken from the link's folder.
bool follow_link(const fs::path& path, fs::path* next, std::string* error) {
    std::error_code ec;
    const fs::path to = fs::read_symlink(path, ec);
    if (ec) {
        set(error, "cannot read the symbolic link: " + ec.message());
        return false;
    }
    *next = to.is_absolute() ? to : path.parent_path() / to;
    return true;
}

}  // namespace

bool check_write_target(const std::string& path, std::string* target, std::string* error) {
    if (path.empty()) {
        set(error, "no file name");
        return false;
    }
    fs::path name(path);
    for (int links = 0;; ++links) {
        struct stat st {};
        // lstat, because stat would follow a dangling link and report the link itself as missing.
        if (::lstat(name.c_str(), &st) != 0) {
            // Saved at once, as later calls may change errno.
            const int err = errno;
            if (err != ENOENT) {
                set(error, err == ENOTDIR ? std::string("a part of the path is not a directory")
                                          : std::string(std::strerror(err)));
                return false;
            }
            // A new name: its folder must exist (and be a folder, after links).
            fs::path dir = name.parent_path();
            // A bare name such as "out.png" has no parent path and belongs to the current folder.
            if (dir.empty()) dir = ".";
            struct stat dst {};
            if (::stat(dir.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) {
                set(error, "directory '" + dir.string() + "' does not exist");
                return false;
            }
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            // Forty links are followed and the next is refused, which also ends a cycle.
            if (links >= kMaxLinks) {
                set(error, "too many levels of symbolic links");
                return false;
            }
            fs::path next;
            if (!follow_link(name, &next, error)) return false;
            // The joined name isn't normalized: "out/a.png" linking to "../b.png" becomes
            // "out/../b.png".
            name = next;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            set(error, "it is a directory");
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            set(error, "it is not a regular file (a device, pipe or socket)");
            return false;
        }
        break;
    }
    // Written only on success.
    if (target) *target = name.string();
    return true;
}

}  // namespace pv
