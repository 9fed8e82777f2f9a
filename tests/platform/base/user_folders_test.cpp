// The configuration and temporary folders every program resolves alike.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "pv/user_folders.h"

namespace pv {
namespace {

// Values go in through FolderEnvironment, so the process environment plays no part. An absolute
// XDG_CONFIG_HOME wins; unset, empty or relative, it gives way to HOME, as with "cfg" and
// "/home/ann", which yield "/home/ann/.config/patinova". If HOME is no absolute path either, the
// result is empty.
TEST(UserFolders, ConfigurationFolderFromXdgAndHome) {
    const struct {
        const char* xdg;  // null: unset
        const char* home;
        const char* expect;
    } cases[] = {
        {nullptr, "/home/ann", "/home/ann/.config/patinova"},
        {nullptr, "/home/ann/", "/home/ann/.config/patinova"},
        {nullptr, "/", "/.config/patinova"},
        {nullptr, "", ""},
        {nullptr, nullptr, ""},
        // A relative HOME or XDG_CONFIG_HOME would move with the working folder.
        {nullptr, "ann", ""},
        {"/cfg", "/home/ann", "/cfg/patinova"},
        {"/cfg/", nullptr, "/cfg/patinova"},
        {"/cfg", "", "/cfg/patinova"},
        {"", "/home/ann", "/home/ann/.config/patinova"},
        {"", "", ""},
        {"cfg", "/home/ann", "/home/ann/.config/patinova"},
        {"cfg", nullptr, ""},
    };
    for (const auto& c : cases) {
        // Null is tested first because building a std::string from a null pointer is undefined.
        SCOPED_TRACE(std::string("XDG_CONFIG_HOME ") + (c.xdg ? "'" + std::string(c.xdg) + "'" : "unset") +
                     ", HOME " + (c.home ? "'" + std::string(c.home) + "'" : "unset"));
        FolderEnvironment env;
        env.xdg_config_home = c.xdg;
        env.home = c.home;
        EXPECT_EQ(c.expect, config_folder(env, "patinova"));
    }
}

// Unset and empty both give "/tmp". Trailing slashes go, so "/scratch//" becomes "/scratch", but a
// lone "/" stays as the root.
TEST(UserFolders, TemporaryFolderFromTmpdir) {
    const struct {
        const char* tmpdir;
        const char* expect;
    } cases[] = {{nullptr, "/tmp"}, {"", "/tmp"}, {"/scratch", "/scratch"},
                 {"/scratch//", "/scratch"}, {"/", "/"}};
    for (const auto& c : cases) {
        FolderEnvironment env;
        env.tmpdir = c.tmpdir;
        EXPECT_EQ(c.expect, temp_folder(env)) << (c.tmpdir ? c.tmpdir : "unset");
    }
}

// The folders of this process follow its environment.
TEST(UserFolders, ProcessEnvironmentIsRead) {
    // The last argument, 1, overwrites a value inherited from the shell, so the outcome doesn't
    // depend on who runs the test.
    ASSERT_EQ(0, ::setenv("XDG_CONFIG_HOME", "", 1));
    ASSERT_EQ(0, ::setenv("HOME", "", 1));
    ASSERT_EQ(0, ::setenv("TMPDIR", "/scratch", 1));
    EXPECT_EQ("", config_folder("patinova"));
    EXPECT_EQ("/scratch", temp_folder());
    // The second round changes the variables within the same process, so a folder remembered from
    // the first calls would fail the checks below.
    ASSERT_EQ(0, ::unsetenv("XDG_CONFIG_HOME"));
    ASSERT_EQ(0, ::setenv("HOME", "/home/ann", 1));
    ASSERT_EQ(0, ::unsetenv("TMPDIR"));
    EXPECT_EQ("/home/ann/.config/patinova", config_folder("patinova"));
    EXPECT_EQ("/tmp", temp_folder());
}

}  // namespace
}  // namespace pv
