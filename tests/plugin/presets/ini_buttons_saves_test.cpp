// The three buttons pressed in several programs at once, and after saves
// that were killed.
#include "plugin/presets/ini_buttons.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "presets_fixture.h"
#include "win/win_profile.h"

namespace patinova_test {
namespace {

int KeysIn(const std::string& text, const std::string& section) {
    const std::size_t at = text.find("[" + section + "]");
    if (at == std::string::npos) return 0;
    const std::size_t end = text.find('[', at + 1);
    int n = 0;
    for (std::size_t i = text.find('=', at); i != std::string::npos && i < end;
         i = text.find('=', i + 1))
        ++n;
    return n;
}

// "Save Defaults" and "Save Custom Preset" in eight programs at once, five
// rounds: every round ends with both sections whole. Each save copies the
// file, writes its keys into the copy and renames it over the file; without
// taking turns, the last rename drops the other button's section.
TEST_F(PresetsTest, ConcurrentButtonSavesLoseNoSection) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove(PathOf("patinova.ini"));
        std::vector<pid_t> children;
        for (int p = 0; p < 8; ++p) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                const patinova::IniButtonResult r = p % 2 ? patinova::OnSaveCustomPreset(block(), 0)
                                                          : patinova::OnSaveDefaults(block(), 0);
                ::_exit(r.ok ? 0 : 1);
            }
            children.push_back(pid);
        }
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const std::string text = Contents("patinova.ini");
        EXPECT_EQ(KeysIn(text, "MAINDEFAULTS"), 51);
        EXPECT_EQ(KeysIn(text, "MAINPRESET"), 51);
        EXPECT_EQ(KeysIn(text, "TOPDEFAULTS"), 9);
    }
}

// A save killed before its rename leaves its working copy; the next save
// removes working copies of the defaults file that are old, and nothing else.
TEST_F(PresetsTest, NextSaveRemovesOldWorkingCopiesOfKilledSaves) {
    const struct {
        const char* name;
        bool old;
        bool removed;
    } cases[] = {
        {".patinova.ini.save-123456", true, true},
        {".patinova.ini.save-42", false, false},  // young: a save may still be running
        {"..patinova.ini.save-123456.4242.7.tmp", true, true},  // a key write's temporary
        {"..patinova.ini.save-123456.4242.7.tmpx", true, false},
        {".patinova.ini.save-abc", true, false},  // not the pattern
        {".other.ini.save-123456", true, false},  // another file's
        {"patinova.ini.save-1", true, false},
    };
    for (const auto& c : cases) {
        Put(c.name, "[MAINPRESET]\r\naoradius=1");
        if (c.old) {
            const struct timespec times[2] = {{std::time(nullptr) - 3600, 0},
                                              {std::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, PathOf(c.name).c_str(), times, 0), 0);
        }
    }
    ASSERT_TRUE(patinova::OnSaveDefaults(block(), 0).ok);
    for (const auto& c : cases)
        EXPECT_EQ(!std::filesystem::exists(PathOf(c.name)), c.removed) << c.name;
    EXPECT_EQ(KeysIn(Contents("patinova.ini"), "MAINDEFAULTS"), 51);
}

// A pipe or a device under the file's name: each button answers with an
// error at once, and the name is left as it was.
TEST_F(PresetsTest, ButtonsRefuseADefaultsFileThatIsNotARegularFile) {
    ASSERT_EQ(::mkfifo(PathOf("patinova.ini").c_str(), 0600), 0);
    for (const patinova::IniButtonResult& r :
         {patinova::OnSaveDefaults(block(), 0), patinova::OnSaveCustomPreset(block(), 0),
          patinova::OnResetDefaults()}) {
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("not a regular file"), std::string::npos) << r.error;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(PathOf("patinova.ini")));
}

// The defaults file's name as a link to a file in another folder: the link
// stays and its file gets the saved keys; a link to a pipe is refused. Either
// way the lock file is made beside the name in the configuration directory
// and nothing appears beside the link's target.
TEST_F(PresetsTest, DefaultsFileLinksAreFollowedAndLockedInTheConfigFolder) {
    const std::filesystem::path elsewhere = dir_ / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    Put("elsewhere/saved.ini", "[WEB]\r\nTutorialsURL=https://a.example\r\n");
    ASSERT_EQ(::mkfifo((elsewhere / "pipe").c_str(), 0600), 0);
    const struct {
        const char* target;
        bool ok;
    } cases[] = {{"saved.ini", true}, {"pipe", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        std::filesystem::remove(PathOf("patinova.ini"));
        std::filesystem::remove(PathOf(".patinova.ini.lock"));
        std::filesystem::create_symlink(elsewhere / c.target, PathOf("patinova.ini"));
        const patinova::IniButtonResult r = patinova::OnSaveDefaults(block(), 0);
        EXPECT_EQ(r.ok, c.ok) << r.error;
        EXPECT_TRUE(std::filesystem::is_symlink(PathOf("patinova.ini")));
        std::vector<std::string> beside;
        for (const auto& e : std::filesystem::directory_iterator(elsewhere))
            beside.push_back(e.path().filename().string());
        std::sort(beside.begin(), beside.end());
        EXPECT_EQ(beside, (std::vector<std::string>{"pipe", "saved.ini"}));
        if (c.ok) {
            const std::string text = Contents("elsewhere/saved.ini");
            EXPECT_EQ(KeysIn(text, "MAINDEFAULTS"), 51);
            EXPECT_NE(text.find("TutorialsURL=https://a.example"), std::string::npos);
            EXPECT_TRUE(std::filesystem::is_regular_file(PathOf(".patinova.ini.lock")));
        } else {
            EXPECT_NE(r.error.find("not a regular file"), std::string::npos) << r.error;
            EXPECT_TRUE(std::filesystem::is_fifo(elsewhere / "pipe"));
        }
    }
}

// The defaults file is readable but its folder takes no new files (a link
// into procfs): the answer says the working copy could not be written, with
// the system's reason, not that the file could not be read.
TEST_F(PresetsTest, AFailedSaveSaysWhatCouldNotBeWritten) {
    ASSERT_EQ(::symlink("/proc/self/environ", PathOf("patinova.ini").c_str()), 0);
    for (const patinova::IniButtonResult& r :
         {patinova::OnSaveDefaults(block(), 0), patinova::OnSaveCustomPreset(block(), 0),
          patinova::OnResetDefaults()}) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error.rfind("Could not write the working copy /proc/", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(std::strerror(ENOENT)), std::string::npos) << r.error;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("patinova.ini")));
}

}  // namespace
}  // namespace patinova_test
