/*
 * Takes ReplacingFile through its possible ends: a commit, destruction without one, and a commit
 * whose rename fails. The order is create(), write_all() to fd(), then commit(). After each end
 * the test compares file contents or the folder's listing, where a leftover temporary would show
 * as an extra name.
 */
#include "pv/replacing_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ReplacingFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The name holds only the process id, so tests of this fixture within one process reuse
        // the folder; remove_all gives each an empty start.
        dir_ = fs::temp_directory_path() / ("pv_replacing_file_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "old.txt") << "old";
        fs::create_symlink(dir_ / "old.txt", dir_ / "link.txt");
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    std::string read(const char* name) const {
        std::ifstream in(dir_ / name);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Sorted because directory iteration has no set order. Only the top level is listed, so
    // "inside" further down doesn't appear.
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(dir_)) n.push_back(e.path().filename());
        std::sort(n.begin(), n.end());
        return n;
    }
    fs::path dir_;
};

// Committed: the new contents under the name (through a link, into the
// link's file); abandoned or failed: the old contents and no temporary.
TEST_F(ReplacingFileTest, TheFileIsReplacedWholeOrNotAtAll) {
    const struct {
        const char* name;
        const char* reads;  // the file whose contents change
        pv::Durability durability;
    } written[] = {{"old.txt", "old.txt", pv::Durability::unsynced},
                   {"link.txt", "old.txt", pv::Durability::synced},
                   {"new.txt", "new.txt", pv::Durability::synced}};
    for (const auto& c : written) {
        SCOPED_TRACE(c.name);
        pv::ReplacingFile f;
        std::string why;
        ASSERT_TRUE(f.create(path(c.name), &why)) << why;
        // The temporary has to sit beside its target, since a rename can't cross file systems.
        EXPECT_EQ(fs::path(f.temp_path()).parent_path(), dir_);
        ASSERT_TRUE(pv::write_all(f.fd(), "fresh", 5, &why)) << why;
        // Until the commit, readers see what was there before.
        if (fs::exists(dir_ / c.reads)) EXPECT_EQ(read(c.reads), "old");
        ASSERT_TRUE(f.commit(c.durability, &why)) << why;
        EXPECT_EQ(read(c.reads), "fresh");
        // Restores the contents the next row expects: the first row leaves "fresh" in old.txt, and
        // the link.txt row must find "old" there before its commit.
        std::ofstream(dir_ / "old.txt") << "old";
    }
    // The link itself must survive; renaming over link.txt instead of old.txt would have turned it
    // into a regular file.
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
    EXPECT_EQ(names(), (std::vector<std::string>{"link.txt", "new.txt", "old.txt"}));

    {
        // The inner block ends this object's life before the check below, so its destructor has to
        // discard the half-written temporary.
        pv::ReplacingFile abandoned;
        std::string why;
        ASSERT_TRUE(abandoned.create(path("old.txt"), &why)) << why;
        ASSERT_TRUE(pv::write_all(abandoned.fd(), "half", 4, &why)) << why;
    }
    EXPECT_EQ(read("old.txt"), "old");

    // The name became a folder after create(): the rename fails, nothing is left.
    pv::ReplacingFile late;
    std::string why;
    ASSERT_TRUE(late.create(path("gone.txt"), &why)) << why;
    // A file can't be renamed over a folder, which makes the commit fail after create() has
    // succeeded.
    fs::create_directory(dir_ / "gone.txt");
    fs::create_directory(dir_ / "gone.txt" / "inside");
    EXPECT_FALSE(late.commit(pv::Durability::unsynced, &why));
    EXPECT_NE(why.find("rename"), std::string::npos) << why;
    EXPECT_EQ(names(), (std::vector<std::string>{"gone.txt", "link.txt", "new.txt", "old.txt"}));

    // The same object is used again after its failed commit; with the folder already there,
    // create() itself refuses.
    EXPECT_FALSE(late.create(path("gone.txt"), &why));
    EXPECT_NE(why.find("is a directory"), std::string::npos) << why;
}

}  // namespace
