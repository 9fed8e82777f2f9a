#include "pv/write_target.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class WriteTargetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("pv_write_target_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "folder");
        std::ofstream(dir_ / "old.png") << "old";
        ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
        fs::create_symlink(dir_ / "old.png", dir_ / "link.png");
        fs::create_symlink("old.png", dir_ / "relative.png");
        fs::create_symlink("link.png", dir_ / "chain.png");
        fs::create_symlink(dir_ / "new.png", dir_ / "dangling.png");
        fs::create_symlink(dir_ / "nowhere" / "x.png", dir_ / "dangling_dir.png");
        fs::create_symlink("/dev/zero", dir_ / "zero.png");
        fs::create_symlink(dir_ / "fifo", dir_ / "to_fifo");
        fs::create_symlink(dir_ / "folder", dir_ / "to_folder");
        fs::create_symlink(dir_ / "loop2", dir_ / "loop1");
        fs::create_symlink(dir_ / "loop1", dir_ / "loop2");
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

// Every kind of name a user can hand to -o or --save-scene: regular files and
// new names pass (links resolved to the file they name), nothing else does.
TEST_F(WriteTargetTest, OnlyRegularFilesAndNewNamesPass) {
    struct Case {
        std::string name;
        bool ok;
        std::string target;  // expected *target, relative to the folder
        const char* reason;  // part of the error text
    };
    const Case cases[] = {
        {"old.png", true, "old.png", ""},
        {"new.png", true, "new.png", ""},
        {"folder/new.png", true, "folder/new.png", ""},
        {"link.png", true, "old.png", ""},
        {"relative.png", true, "old.png", ""},
        {"chain.png", true, "old.png", ""},
        {"dangling.png", true, "new.png", ""},
        {"dangling_dir.png", false, "", "does not exist"},
        {"folder", false, "", "is a directory"},
        {"to_folder", false, "", "is a directory"},
        {"fifo", false, "", "not a regular file"},
        {"to_fifo", false, "", "not a regular file"},
        {"zero.png", false, "", "not a regular file"},
        {"loop1", false, "", "symbolic links"},
        {"nowhere/new.png", false, "", "does not exist"},
        {"old.png/below.png", false, "", "not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string target, why;
        EXPECT_EQ(pv::check_write_target(path(c.name), &target, &why), c.ok) << why;
        if (c.ok) {
            EXPECT_EQ(fs::weakly_canonical(target), fs::weakly_canonical(dir_ / c.target));
        } else {
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        }
    }
}

// In a sticky folder anyone may write to (as /tmp), a link is followed only
// when it belongs to this user or to the folder's owner; another user's link
// there may have been planted to aim a write at a file of theirs choosing.
TEST_F(WriteTargetTest, ForeignLinksInSharedStickyFoldersAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    const fs::path shared = dir_ / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    fs::create_symlink(dir_ / "old.png", shared / "mine.png");
    fs::create_symlink(dir_ / "old.png", shared / "theirs.png");
    fs::create_symlink(dir_ / "old.png", dir_ / "folder" / "theirs.png");
    const uid_t other = 65534;
    ASSERT_EQ(::lchown((shared / "theirs.png").c_str(), other, other), 0);
    ASSERT_EQ(::lchown((dir_ / "folder" / "theirs.png").c_str(), other, other), 0);
    struct Case {
        fs::path name;
        bool ok;
    };
    const Case cases[] = {
        {shared / "mine.png", true},
        {shared / "theirs.png", false},
        {dir_ / "folder" / "theirs.png", true},  // not a shared folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.string());
        std::string target, why;
        EXPECT_EQ(pv::check_write_target(c.name.string(), &target, &why), c.ok) << why;
        if (c.ok) {
            EXPECT_EQ(fs::path(target), dir_ / "old.png");
        } else {
            EXPECT_NE(why.find("another user"), std::string::npos) << why;
        }
    }
    // The folder's owner may own the link too (root here owns the folder).
    ASSERT_EQ(::chown(shared.c_str(), other, other), 0);
    std::string why;
    EXPECT_TRUE(pv::check_write_target((shared / "theirs.png").string(), nullptr, &why)) << why;
}

TEST(WriteTargetDevices, DevicesAreRefused) {
    for (const char* dev : {"/dev/zero", "/dev/full", "/dev/null"}) {
        std::string why;
        EXPECT_FALSE(pv::check_write_target(dev, nullptr, &why)) << dev;
        EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
    }
    std::string why;
    EXPECT_FALSE(pv::check_write_target("", nullptr, &why));
}

}  // namespace
