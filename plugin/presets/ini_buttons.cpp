#include "plugin/presets/ini_buttons.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "plugin/presets/config_path.h"
#include "plugin/presets/defaults_file.h"
#include "plugin/resources/string_table.h"

namespace patinova {

namespace {

namespace fs = std::filesystem;

constexpr char kDefaultsFile[] = "patinova.ini";

// One save of the defaults file as a whole: the keys are written one by one
// into a working copy beside the file, which then replaces the file in one
// rename. A crash or a failed key leaves the previous file as it was.
class DefaultsSave {
  public:
    // False, with *error set, when there is no configuration directory or the
    // working copy cannot be made.
    bool Begin(std::string* error) {
        const std::string config = BuildConfigPath(kDefaultsFile);
        if (config.empty()) {
            *error = "The plug-in configuration directory is not known.";
            return false;
        }
        std::error_code ec;
        target_ = fs::path(config);
        if (fs::is_symlink(target_, ec)) {
            // Keep the link: replace the file it points to.
            const fs::path real = fs::canonical(target_, ec);
            if (!ec) target_ = real;
        }
        const fs::path dir = target_.parent_path();
        if (!dir.empty() && !fs::is_directory(dir, ec)) {
            fs::create_directories(dir, ec);
            if (ec) {
                *error = "Could not create the configuration directory " + dir.string() + ": " +
                         ec.message();
                return false;
            }
        }
        std::random_device random;
        work_ = dir / ("." + target_.filename().string() + ".save-" + std::to_string(random()));
        if (fs::exists(target_, ec)) {
            fs::copy_file(target_, work_, fs::copy_options::overwrite_existing, ec);
            if (ec) {
                *error = "Could not read " + target_.string() + ": " + ec.message();
                fs::remove(work_, ec);
                return false;
            }
        }
        return true;
    }
    const std::string Path() const { return work_.string(); }
    // Puts the working copy in place when every key was written; false (and
    // the working copy removed) otherwise.
    bool Commit(bool all_written) {
        std::error_code ec;
        if (all_written) fs::rename(work_, target_, ec);
        if (!all_written || ec) {
            fs::remove(work_, ec);
            return false;
        }
        return true;
    }
    std::string Target() const { return target_.string(); }

  private:
    fs::path target_, work_;
};

IniButtonResult Answer(bool ok, const std::string& path, StringResID success, StringResID caption) {
    IniButtonResult r;
    r.ok = ok;
    r.caption = caption;
    if (ok) {
        r.message = success;
    } else {
        r.error = "Could not write " + path + "; the file keeps its previous contents.";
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
    const bool ok = save.Commit(WriteMainSection(save.Path(), "MAINPRESET", block, t));
    return Answer(ok, save.Target(), kIdsCustomPresetSaved, caption);
}

IniButtonResult OnSaveDefaults(IParamBlock2* block, TimeValue t) {
    DefaultsSave save;
    std::string error;
    if (!save.Begin(&error)) return Failed(error, kIdsDefaultsCaption);
    bool all = SetIgnoreAllDefaults(save.Path(), 0);
    all = WriteMainSection(save.Path(), "MAINDEFAULTS", block, t) && all;
    all = WriteTopDefaults(save.Path(), "TOPDEFAULTS", block, t) && all;
    const bool ok = save.Commit(all);
    return Answer(ok, save.Target(), kIdsDefaultsSaved, kIdsDefaultsCaption);
}

IniButtonResult OnResetDefaults() {
    DefaultsSave save;
    std::string error;
    if (!save.Begin(&error)) return Failed(error, kIdsDefaultsCaption);
    const bool ok = save.Commit(SetIgnoreAllDefaults(save.Path(), 1));
    return Answer(ok, save.Target(), kIdsDefaultsReset, kIdsDefaultsCaption);
}

}  // namespace patinova
