// Saves of a profile file by several programs at once, saves that were
// killed, and names that are not regular files.
#include "win/win_profile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

class ProfileSavesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/win_profile_saves.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = (dir_ / "patinova.ini").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Get(const char* section, const std::string& key) const {
        char buf[260];
        GetPrivateProfileStringA(section, key.c_str(), nullptr, buf, sizeof buf, path_.c_str());
        return buf;
    }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename());
        return names;
    }

    fs::path dir_;
    std::string path_;
};

// Eight programs write their own keys key by key into one file at the same
// time, as "Save Defaults" and "Save Custom Preset" pressed in several
// windows do. Each write reads, changes and replaces the whole file; none
// may write back a copy that misses another program's key.
TEST_F(ProfileSavesTest, ConcurrentWritersLoseNoKey) {
    constexpr int kWriters = 8, kKeys = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string section = w % 2 ? "MAINPRESET" : "MAINDEFAULTS";
            bool ok = true;
            for (int k = 0; k < kKeys; ++k) {
                const std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
                ok &= WritePrivateProfileStringA(section.c_str(), key.c_str(), key.c_str(),
                                                 path_.c_str()) != FALSE;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int missing = 0;
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kKeys; ++k) {
            const std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
            if (Get(w % 2 ? "MAINPRESET" : "MAINDEFAULTS", key) != key) ++missing;
        }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(Names(), std::set<std::string>{"patinova.ini"});  // no working copy left
}

// A save killed between writing its working copy and the rename leaves the
// copy behind; the next save removes such copies of the same file when they
// are old or their process is gone, and nothing else.
TEST_F(ProfileSavesTest, NextSaveRemovesStaleWorkingCopiesOnly) {
    // A process that has ended: its pid names no process any more.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string live = std::to_string(::getppid());  // still running

    struct Case {
        std::string name;
        bool old;
        bool removed;
    };
    const Case cases[] = {
        {".patinova.ini." + std::to_string(gone) + ".0.tmp", false, true},  // process gone
        {".patinova.ini." + live + ".7.tmp", true, true},                   // old
        {".patinova.ini." + live + ".8.tmp", false, false},              // young, its process runs
        {".other.ini." + std::to_string(gone) + ".0.tmp", true, false},  // another file's
        {".patinova.ini.abc.tmp", true, false},                          // not our pattern
        {"patinova.ini.bak", true, false},
    };
    for (const Case& c : cases) {
        const fs::path p = dir_ / c.name;
        std::ofstream(p) << "[X]\nhalf=";
        if (c.old) {
            const struct timespec times[2] = {{std::time(nullptr) - 3600, 0},
                                              {std::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
        }
    }
    ASSERT_NE(WritePrivateProfileStringA("MAINDEFAULTS", "aoradius", "5", path_.c_str()), FALSE);
    const std::set<std::string> names = Names();
    for (const Case& c : cases) EXPECT_EQ(names.count(c.name) == 0, c.removed) << c.name;
    EXPECT_EQ(Get("MAINDEFAULTS", "aoradius"), "5");
}

// A device, a pipe or a directory under the file's name is never read from
// or replaced: reads find nothing (without blocking), writes fail.
TEST_F(ProfileSavesTest, NamesThatAreNotRegularFilesAreNeitherReadNorReplaced) {
    ASSERT_EQ(::mkfifo((dir_ / "fifo.ini").c_str(), 0600), 0);
    fs::create_directory(dir_ / "folder.ini");
    fs::create_symlink("/dev/zero", dir_ / "zero.ini");
    for (const char* name : {"fifo.ini", "folder.ini", "zero.ini"}) {
        SCOPED_TRACE(name);
        const std::string p = (dir_ / name).string();
        char buf[260] = "x";
        EXPECT_EQ(GetPrivateProfileStringA("A", "b", "dflt", buf, sizeof buf, p.c_str()), 4u);
        EXPECT_STREQ(buf, "dflt");
        EXPECT_EQ(WritePrivateProfileStringA("A", "b", "1", p.c_str()), FALSE);
    }
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo.ini"));
    EXPECT_TRUE(fs::is_directory(dir_ / "folder.ini"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "zero.ini"));
}

}  // namespace
