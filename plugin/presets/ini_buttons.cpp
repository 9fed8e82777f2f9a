#include "plugin/presets/ini_buttons.h"

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "plugin/presets/config_path.h"
#include "plugin/presets/defaults_file.h"
#include "plugin/resources/string_table.h"
#include "win/win_file.h"

namespace patinova {

namespace {

namespace fs = std::filesystem;

constexpr char kDefaultsFile[] = "patinova.ini";

// A working copy left by a save that was killed is removed by a later save
// once it is this old.
constexpr auto kStaleWorkingCopy = std::chrono::seconds(60);

bool AllDigits(const std::string& s, std::size_t from, std::size_t to) {
    if (from >= to) return false;
    for (std::size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// True for the names of working copies of file, "." file ".save-" digits,
// and for the temporary files of a key write into one of them, "." copy "."
// digits "." digits ".tmp" (a save killed in the middle of a key leaves one).
bool IsWorkingCopyName(const std::string& name, const std::string& file) {
    const std::string head = "." + file + ".save-";
    if (name.size() > head.size() && name.compare(0, head.size(), head) == 0 &&
        AllDigits(name, head.size(), name.size()))
        return true;
    const std::string key_head = "." + head;
    const std::string tail = ".tmp";
    if (name.size() <= key_head.size() + tail.size() ||
        name.compare(0, key_head.size(), key_head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    // digits "." digits "." digits between the head and ".tmp"
    const std::size_t end = name.size() - tail.size();
    const std::size_t d1 = name.find('.', key_head.size());
    const std::size_t d2 = d1 == std::string::npos ? d1 : name.find('.', d1 + 1);
    return d2 != std::string::npos && d2 < end && AllDigits(name, key_head.size(), d1) &&
           AllDigits(name, d1 + 1, d2) && AllDigits(name, d2 + 1, end);
}

// Removes old working copies of target: regular files by their name pattern
// and age. Called with the save lock held, so no save that takes the lock is
// still writing one of them.
void RemoveStaleWorkingCopies(const fs::path& target) {
    std::error_code ec;
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string file = target.filename().string();
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& e = *it;
        if (!IsWorkingCopyName(e.path().filename().string(), file)) continue;
        std::error_code fec;
        if (!e.is_regular_file(fec) || e.is_symlink(fec)) continue;
        const auto written = e.last_write_time(fec);
        if (!fec && now - written >= kStaleWorkingCopy) fs::remove(e.path(), fec);
    }
}

// One save of the defaults file as a whole: the keys are written one by one
// into a working copy beside the file, which then replaces the file in one
// rename. A crash or a failed key leaves the previous file as it was.
//
// Saves take turns: each holds an exclusive lock on the lock file
// ".patinova.ini.lock" beside the defaults file's name in the configuration
// directory (also when that name is a link to a file elsewhere) from before it
// copies the file until after the rename, so two programs saving at once never
// write back a copy that misses the other's keys. Where the lock file cannot be
// made (a read-only directory) the save goes ahead unlocked and fails or
// succeeds on its own.
class DefaultsSave {
  public:
    DefaultsSave() = default;
    DefaultsSave(const DefaultsSave&) = delete;
    DefaultsSave& operator=(const DefaultsSave&) = delete;
    ~DefaultsSave() { Unlock(); }

    // False, with *error set, when there is no configuration directory or the
    // working copy cannot be made.
    bool Begin(std::string* error) {
        const std::string config = BuildConfigPath(kDefaultsFile);
        if (config.empty()) {
            *error = "The plug-in configuration directory is not known.";
            return false;
        }
        std::error_code ec;
        named_ = fs::path(config);
        const fs::path dir = named_.parent_path();
        if (!dir.empty() && !fs::is_directory(dir, ec)) {
            fs::create_directories(dir, ec);
            if (ec) {
                *error = "Could not create the configuration directory " + dir.string() + ": " +
                         ec.message();
                return false;
            }
        }
        // A link keeps pointing where it does: the working copy goes beside
        // the file it points to, which the rename then replaces.
        target_ = named_;
        if (fs::is_symlink(named_, ec)) {
            const fs::path real = fs::canonical(named_, ec);
            if (!ec) target_ = real;
        }
        // A device, a pipe or a folder under the name is neither read nor
        // replaced, and nothing is made beside it.
        if (fs::exists(target_, ec) && !fs::is_regular_file(target_, ec)) {
            *error = "Could not write " + named_.string() + ": it is not a regular file";
            return false;
        }
        // The lock file is beside the name in the configuration directory,
        // never beside a link's target.
        Lock((dir.empty() ? fs::path(".") : dir) / ("." + named_.filename().string() + ".lock"));
        RemoveStaleWorkingCopies(target_);
        std::random_device random;
        const fs::path work_dir =
            target_.parent_path().empty() ? fs::path(".") : target_.parent_path();
        work_ = work_dir / ("." + target_.filename().string() + ".save-" + std::to_string(random()));
        if (fs::exists(target_, ec)) {
            if (!CopyToWorkingCopy(error)) return false;
        }
        return true;
    }
    const std::string Path() const { return work_.string(); }
    // Puts the working copy in place when every key was written; false (and
    // the working copy removed) otherwise, with *why saying what failed.
    bool Commit(bool all_written, std::string* why) {
        // The rename checks the name once more (the stand-in refuses a device
        // or a FIFO put there since Begin) and follows a link to its file.
        bool ok = false;
        if (!all_written) {
            *why = "a key could not be written to the working copy " + work_.string();
        } else {
            ok = MoveFileExW(work_.wstring().c_str(), named_.wstring().c_str(),
                             MOVEFILE_REPLACE_EXISTING) != FALSE;
            if (!ok) *why = "could not rename the working copy " + work_.string() + " over it";
        }
        std::error_code ec;
        if (!ok) fs::remove(work_, ec);
        Unlock();
        return ok;
    }
    std::string Target() const { return target_.string(); }

  private:
    // The file's contents into the working copy. Each failure names its side
    // (reading the file, writing the copy) and the reason taken right after
    // the call that failed.
    bool CopyToWorkingCopy(std::string* error) {
        std::FILE* in = std::fopen(target_.string().c_str(), "rb");
        if (in == nullptr) {
            *error = "Could not read " + target_.string() + ": " + std::strerror(errno);
            return false;
        }
        std::FILE* out = std::fopen(work_.string().c_str(), "wb");
        if (out == nullptr) {
            *error = "Could not write the working copy " + work_.string() + ": " +
                     std::strerror(errno);
            std::fclose(in);
            return false;
        }
        std::string failed;
        char buffer[1 << 16];
        for (;;) {
            const std::size_t n = std::fread(buffer, 1, sizeof buffer, in);
            if (n < sizeof buffer && std::ferror(in)) {
                failed = "Could not read " + target_.string() + ": " + std::strerror(errno);
                break;
            }
            if (n > 0 && std::fwrite(buffer, 1, n, out) != n) {
                failed = "Could not write the working copy " + work_.string() + ": " +
                         std::strerror(errno);
                break;
            }
            if (n < sizeof buffer) break;
        }
        std::fclose(in);
        if (std::fclose(out) != 0 && failed.empty())
            failed = "Could not write the working copy " + work_.string() + ": " +
                     std::strerror(errno);
        if (failed.empty()) return true;
        *error = failed;
        std::error_code ec;
        fs::remove(work_, ec);
        return false;
    }

    void Lock(const fs::path& lock_file) {
        lock_ = CreateFileW(lock_file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (lock_ == INVALID_HANDLE_VALUE) return;
        OVERLAPPED whole;
        if (!LockFileEx(lock_, LOCKFILE_EXCLUSIVE_LOCK, 0, 0xffffffffu, 0xffffffffu, &whole)) {
            CloseHandle(lock_);
            lock_ = INVALID_HANDLE_VALUE;
        }
    }
    void Unlock() {
        if (lock_ == INVALID_HANDLE_VALUE) return;
        OVERLAPPED whole;
        UnlockFileEx(lock_, 0, 0xffffffffu, 0xffffffffu, &whole);
        CloseHandle(lock_);
        lock_ = INVALID_HANDLE_VALUE;
    }

    fs::path named_, target_, work_;
    HANDLE lock_ = INVALID_HANDLE_VALUE;
};

IniButtonResult Answer(bool ok, const std::string& why, const std::string& path,
                       StringResID success, StringResID caption) {
    IniButtonResult r;
    r.ok = ok;
    r.caption = caption;
    if (ok) {
        r.message = success;
    } else {
        r.error = "Could not write " + path + ": " + why + "; the file keeps its previous contents.";
    }
    return r;
}

IniButtonResult Failed(const std::string& error, StringResID caption) {
    IniButtonResult r;
    r.caption = caption;
    r.error = error;
    return r;
}

}  // namespace

IniButtonResult OnSaveCustomPreset(IParamBlock2* block, TimeValue t) {
    const StringResID caption = kIdsCustomPresetCaption;
    DefaultsSave save;
    std::string error;
    if (!save.Begin(&error)) return Failed(error, caption);
    std::string why;
    const bool ok = save.Commit(WriteMainSection(save.Path(), "MAINPRESET", block, t), &why);
    return Answer(ok, why, save.Target(), kIdsCustomPresetSaved, caption);
}

IniButtonResult OnSaveDefaults(IParamBlock2* block, TimeValue t) {
    DefaultsSave save;
    std::string error;
    if (!save.Begin(&error)) return Failed(error, kIdsDefaultsCaption);
    bool all = SetIgnoreAllDefaults(save.Path(), 0);
    all = WriteMainSection(save.Path(), "MAINDEFAULTS", block, t) && all;
    all = WriteTopDefaults(save.Path(), "TOPDEFAULTS", block, t) && all;
    std::string why;
    const bool ok = save.Commit(all, &why);
    return Answer(ok, why, save.Target(), kIdsDefaultsSaved, kIdsDefaultsCaption);
}

IniButtonResult OnResetDefaults() {
    DefaultsSave save;
    std::string error;
    if (!save.Begin(&error)) return Failed(error, kIdsDefaultsCaption);
    std::string why;
    const bool ok = save.Commit(SetIgnoreAllDefaults(save.Path(), 1), &why);
    return Answer(ok, why, save.Target(), kIdsDefaultsReset, kIdsDefaultsCaption);
}

}  // namespace patinova
