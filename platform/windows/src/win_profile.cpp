#include "win/win_profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pv/regular_file.h"
#include "win_write_target.h"
#include "win/win_file.h"
#include "win/win_module.h"
#include "win_wide_path.h"

namespace {

constexpr std::string_view kBlanks = " \t";

// Largest profile file read; real ones hold a few kilobytes.
constexpr std::uint64_t kProfileSizeLimit = std::uint64_t(16) << 20;

// A working copy left by a save that was killed is removed by the next save
// once it is this old (or at once when the process that made it is gone).
constexpr int kStaleTempSeconds = 60;

std::string_view trim(std::string_view s) {
    const size_t b = s.find_first_not_of(kBlanks);
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(kBlanks);
    return s.substr(b, e - b + 1);
}

bool equal_no_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

void set_error_from_errno(int err) {
    SetLastError(static_cast<DWORD>(win_detail::error_from_errno(err)));
}

// The file as lines (without their line ends) plus the line end it uses.
struct ProfileText {
    std::vector<std::string> lines;
    std::string eol = "\r\n";
};

ProfileText split_lines(const std::string& text) {
    ProfileText out;
    const size_t first_lf = text.find('\n');
    if (first_lf != std::string::npos && (first_lf == 0 || text[first_lf - 1] != '\r')) {
        out.eol = "\n";
    }
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        size_t len = end - pos;
        if (len > 0 && text[pos + len - 1] == '\r') --len;
        out.lines.emplace_back(text, pos, len);
        pos = end + 1;
    }
    return out;
}

std::string join_lines(const ProfileText& t) {
    std::string out;
    for (const std::string& l : t.lines) {
        out += l;
        out += t.eol;
    }
    return out;
}

// A section header "[name]" gives true and its trimmed name.
bool section_name(std::string_view line, std::string_view* name) {
    line = trim(line);
    if (line.empty() || line.front() != '[') return false;
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    *name = trim(line.substr(1, close - 1));
    return true;
}

// A key line "key=value" gives true with the trimmed key and value. Comment
// lines and lines without "=" are not key lines.
bool key_line(std::string_view line, std::string_view* key, std::string_view* value) {
    const std::string_view t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') return false;
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    *key = trim(t.substr(0, eq));
    std::string_view v = trim(t.substr(eq + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    *value = v;
    return true;
}

// Range [header, end) of the first section called name; header == npos when
// the section is missing.
struct SectionRange {
    size_t header = std::string::npos;
    size_t end = 0;
};

SectionRange find_section(const ProfileText& t, std::string_view name) {
    SectionRange r;
    for (size_t i = 0; i < t.lines.size(); ++i) {
        std::string_view n;
        if (!section_name(t.lines[i], &n)) continue;
        if (r.header != std::string::npos) {
            r.end = i;
            return r;
        }
        if (equal_no_case(n, name)) r.header = i;
    }
    r.end = t.lines.size();
    return r;
}

size_t find_key(const ProfileText& t, const SectionRange& r, std::string_view key) {
    for (size_t i = r.header + 1; i < r.end; ++i) {
        std::string_view k, v;
        if (key_line(t.lines[i], &k, &v) && equal_no_case(k, key)) return i;
    }
    return std::string::npos;
}

// Reads the whole file. false with errno set on a failure other than a
// missing file, which gives true and *exists = false. Only a regular file of
// at most kProfileSizeLimit bytes is read: a device or a pipe under the name
// is refused without reading from it (EINVAL).
bool read_file(const char* path, std::string* text, bool* exists) {
    text->clear();
    *exists = false;
    std::string why;
    bool missing = false;
    if (pv::read_regular_file(path, kProfileSizeLimit, text, &why, &missing)) {
        *exists = true;
        return true;
    }
    if (missing) return true;
    errno = EINVAL;
    return false;
}

bool write_all(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The directory part of path ("." when none) and the file name.
void split_path(const std::string& path, std::string* dir, std::string* base) {
    const size_t slash = path.rfind('/');
    *dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    *base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// An advisory lock on the directory that holds a profile file, held for one
// read-modify-write: programs saving into the same directory at once take
// turns, so none of them writes back a copy that misses another's key. The
// lock is on the directory because the file itself is replaced by a rename.
// Where the directory cannot be locked the write goes ahead unlocked.
class DirectoryLock {
  public:
    explicit DirectoryLock(const std::string& dir) {
        do {
            fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) return;
        int r;
        do {
            r = ::flock(fd_, LOCK_EX);
        } while (r != 0 && errno == EINTR);
    }
    ~DirectoryLock() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

  private:
    int fd_ = -1;
};

// True when name is a working copy of base as replace_file names them:
// "." base "." pid "." counter ".tmp"; *pid receives the pid.
bool is_working_copy(const std::string& name, const std::string& base, long* pid) {
    const std::string head = "." + base + ".";
    const std::string tail = ".tmp";
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string mid = name.substr(head.size(), name.size() - head.size() - tail.size());
    const size_t dot = mid.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == mid.size()) return false;
    for (size_t i = 0; i < mid.size(); ++i)
        if (i != dot && (mid[i] < '0' || mid[i] > '9')) return false;
    if (dot > 9) return false;
    *pid = std::strtol(mid.substr(0, dot).c_str(), nullptr, 10);
    return true;
}

// Removes working copies of base in dir that a killed save left behind: ours
// (same owner), regular files, and either old or made by a process that no
// longer exists. Runs under the directory lock, so no save that takes the
// lock is writing one of them.
void remove_stale_working_copies(const std::string& dir, const std::string& base) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    const std::time_t now = std::time(nullptr);
    const long self = static_cast<long>(::getpid());
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        long pid = 0;
        if (!is_working_copy(name, base, &pid) || pid == self) continue;
        const std::string path = dir + (dir.back() == '/' ? "" : "/") + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const bool old = now - st.st_mtime >= kStaleTempSeconds;
        const bool orphan = pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        if (old || orphan) ::unlink(path.c_str());
    }
    ::closedir(d);
}

// Replaces the file target (a regular file or a new name, links already
// resolved) with data in one rename. false with errno set on failure; the old
// file is then untouched and no temporary file is left.
bool replace_file(const std::string& target, const std::string& data) {
    struct stat st {};
    bool have_mode = false;
    mode_t mode = 0;
    if (::stat(target.c_str(), &st) == 0) {
        have_mode = true;
        mode = st.st_mode & 07777;
    }

    const size_t slash = target.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    static std::atomic<unsigned> counter{0};

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + (dir.back() == '/' ? "" : "/") + "." + base + "." +
               std::to_string(static_cast<long>(::getpid())) + "." +
               std::to_string(counter.fetch_add(1)) + ".tmp";
        // 0666 lets the umask decide for a new file, as a plain create would.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR) return false;
    }
    if (fd < 0) return false;

    bool ok = write_all(fd, data);
    if (ok && have_mode) ok = ::fchmod(fd, mode) == 0;
    if (ok) ok = ::fsync(fd) == 0;
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = err;
        return false;
    }
    // Make the rename itself durable; a failure here does not undo it.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// Looks up key in section of file; true when found, with its value.
bool lookup(LPCSTR section, LPCSTR key, LPCSTR file, std::string* value) {
    std::string text;
    bool exists = false;
    if (file == nullptr || !read_file(file, &text, &exists) || !exists) return false;
    const ProfileText t = split_lines(text);
    const SectionRange r = find_section(t, section);
    if (r.header == std::string::npos) return false;
    const size_t i = find_key(t, r, key);
    if (i == std::string::npos) return false;
    std::string_view k, v;
    key_line(t.lines[i], &k, &v);
    value->assign(v);
    return true;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_text, LPSTR buffer,
                               DWORD size, LPCSTR file) {
    if (buffer == nullptr || size == 0) return 0;
    buffer[0] = '\0';
    if (section == nullptr || key == nullptr) return 0;
    std::string value;
    if (!lookup(section, key, file, &value)) value = default_text != nullptr ? default_text : "";
    const size_t n = value.size() < size - 1 ? value.size() : size - 1;
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(n);
}

std::string ProfileReadProblem(LPCSTR file) {
    if (file == nullptr) return "no file name";
    std::string text, why;
    bool missing = false;
    if (pv::read_regular_file(file, kProfileSizeLimit, &text, &why, &missing) || missing)
        return "";
    return why.empty() ? std::string("cannot be read") : why;
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT default_value, LPCSTR file) {
    if (section == nullptr || key == nullptr) return static_cast<UINT>(default_value);
    std::string value;
    if (!lookup(section, key, file, &value) || value.empty()) {
        return static_cast<UINT>(default_value);
    }
    size_t i = value.find_first_not_of(kBlanks);
    if (i == std::string::npos || value[i] == '-') return 0;
    if (value[i] == '+') ++i;
    unsigned long long n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        n = n * 10 + static_cast<unsigned>(value[i] - '0');
        if (n > UINT_MAX) n = UINT_MAX;
    }
    return static_cast<UINT>(n);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (section == nullptr) {
        if (key == nullptr && value == nullptr) return TRUE;
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (file == nullptr || *file == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A line end inside a name or value would break the file's structure.
    for (LPCSTR s : {section, key, value}) {
        if (s != nullptr && std::strpbrk(s, "\r\n") != nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }

    // The file that is replaced: a link stays and its file gets the new
    // contents; a folder, a device or a FIFO is refused before anything is
    // read, locked or written.
    std::string target;
    if (!win_detail::resolve_write_target(file, &target)) return FALSE;
    std::string lock_dir, base;
    split_path(target, &lock_dir, &base);
    const DirectoryLock lock(lock_dir);
    remove_stale_working_copies(lock_dir, base);

    std::string text;
    bool exists = false;
    if (!read_file(file, &text, &exists)) {
        set_error_from_errno(errno);
        return FALSE;
    }
    ProfileText t = split_lines(text);
    const SectionRange r = find_section(t, section);

    if (key == nullptr) {  // remove the section
        if (r.header == std::string::npos) return TRUE;
        t.lines.erase(t.lines.begin() + static_cast<std::ptrdiff_t>(r.header),
                      t.lines.begin() + static_cast<std::ptrdiff_t>(r.end));
    } else if (value == nullptr) {  // remove the key
        if (r.header == std::string::npos) return TRUE;
        const size_t i = find_key(t, r, key);
        if (i == std::string::npos) return TRUE;
        t.lines.erase(t.lines.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
        const std::string entry = std::string(key) + "=" + value;
        if (r.header == std::string::npos) {
            t.lines.push_back(std::string("[") + section + "]");
            t.lines.push_back(entry);
        } else if (const size_t i = find_key(t, r, key); i != std::string::npos) {
            t.lines[i] = entry;
        } else {
            size_t at = r.end;
            while (at > r.header + 1 && trim(t.lines[at - 1]).empty()) --at;
            t.lines.insert(t.lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
        }
    }

    if (!replace_file(target, join_lines(t))) {
        set_error_from_errno(errno);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
