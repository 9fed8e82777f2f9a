#include "pv/write_target.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "file_kind.h"

namespace pv {

namespace {

namespace fs = std::filesystem;

// The kernel's own limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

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

// A link in a folder that anyone may write to and only owners may delete
// from (sticky, like /tmp) is followed only when it belongs to this process's
// user or to the folder's owner: anyone else could have planted it there to
// have this program replace a file of theirs choosing. The kernel applies the
// same rule to links it follows on open; a writer that renames over the
// link's target bypasses that, so the check is made here.
bool link_may_be_followed(const fs::path& link, const struct stat& link_st) {
    fs::path dir = link.parent_path();
    if (dir.empty()) dir = ".";
    struct stat dst {};
    if (::stat(dir.c_str(), &dst) != 0) return false;
    const bool shared_sticky = (dst.st_mode & S_ISVTX) != 0 && (dst.st_mode & S_IWOTH) != 0;
    if (!shared_sticky) return true;
    return link_st.st_uid == ::geteuid() || link_st.st_uid == dst.st_uid;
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
        if (::lstat(name.c_str(), &st) != 0) {
            const int err = errno;
            if (err != ENOENT) {
                set(error, err == ENOTDIR ? std::string("a part of the path is not a directory")
                                          : std::string(std::strerror(err)));
                return false;
            }
            // A new name: its folder must exist (and be a folder, after links).
            fs::path dir = name.parent_path();
            if (dir.empty()) dir = ".";
            struct stat dst {};
            if (::stat(dir.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) {
                set(error, "directory '" + dir.string() + "' does not exist");
                return false;
            }
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            if (links >= kMaxLinks) {
                set(error, "too many levels of symbolic links");
                return false;
            }
            if (!link_may_be_followed(name, st)) {
                set(error, "it is a symbolic link of another user in a shared folder ('" +
                               name.string() + "')");
                return false;
            }
            fs::path next;
            if (!follow_link(name, &next, error)) return false;
            name = next;
            continue;
        }
        if (const char* why = non_regular_reason(st.st_mode)) {
            set(error, why);
            return false;
        }
        break;
    }
    if (target) *target = name.string();
    return true;
}

}  // namespace pv
