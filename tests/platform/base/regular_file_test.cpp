/*
 * Lays out a scratch folder with files, links, a folder and a FIFO, then puts a table of names
 * through check_regular_file and read_regular_file, which must agree on verdict, missing flag and
 * reason. Table rows depend on what SetUp creates or leaves out, so the two change together.
 */
#include "pv/regular_file.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class RegularFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name keep parallel runs apart; remove_all below clears what an
        // earlier run under the same id left.
        dir_ = fs::temp_directory_path() /
               ("pv_regular_file_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "small.txt") << "hello";
        std::ofstream(dir_ / "big.txt") << std::string(5000, 'x');
        fs::create_directory(dir_ / "folder");
        // Opening a FIFO for reading blocks until a writer comes, so code that opened it plainly
        // would hang here.
        ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
        fs::create_symlink(dir_ / "small.txt", dir_ / "link.txt");
        // Each link names the other, so resolving them never reaches a file.
        fs::create_symlink(dir_ / "link2", dir_ / "loop1");
        fs::create_symlink(dir_ / "loop1", dir_ / "link2");
        fs::create_symlink(dir_ / "gone.txt", dir_ / "dangling");
        fs::create_symlink("/dev/zero", dir_ / "zero");
        fs::create_symlink(dir_ / "fifo", dir_ / "to_fifo");
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

// Every kind of name a user can hand over, through both the check and the
// read: only regular files within the limit pass, nothing blocks.
TEST_F(RegularFileTest, OnlyRegularFilesWithinTheLimitAreRead) {
    struct Case {
        const char* name;
        std::uint64_t limit;
        bool ok;
        bool missing;
        const char* reason;  // part of the error text
    };
    // Limit 0 sets no bound, and a bound is inclusive: 5 bytes pass at 5, while 5000 fail at 4999.
    // A path below a plain file counts as missing.
    const Case cases[] = {
        {"small.txt", 0, true, false, ""},
        {"small.txt", 5, true, false, ""},
        {"link.txt", 100, true, false, ""},
        {"big.txt", 4999, false, false, "larger than the limit of 4999 bytes"},
        {"folder", 0, false, false, "is a directory"},
        {"fifo", 0, false, false, "not a regular file"},
        {"to_fifo", 0, false, false, "not a regular file"},
        {"zero", 0, false, false, "not a regular file"},
        {"loop1", 0, false, false, "symbolic links"},
        {"dangling", 0, false, true, "no such file"},
        {"absent.txt", 0, false, true, "no such file"},
        {"small.txt/below", 0, false, true, "no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        // Starts at the opposite of the expected value, so a call that leaves the flag unset
        // fails.
        bool missing = !c.missing;
        EXPECT_EQ(pv::check_regular_file(path(c.name), c.limit, &why, &missing), c.ok) << why;
        EXPECT_EQ(missing, c.missing);
        if (!c.ok) {
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        }

        // The old contents show that a failed read empties the output.
        std::string text = "stale", why2;
        missing = !c.missing;
        EXPECT_EQ(pv::read_regular_file(path(c.name), c.limit, &text, &why2, &missing), c.ok)
            << why2;
        EXPECT_EQ(missing, c.missing);
        if (c.ok) {
            // Passing rows all lead to small.txt; one with other contents would need its own
            // expected text.
            EXPECT_EQ(text, "hello");
        } else {
            EXPECT_TRUE(text.empty());
            EXPECT_NE(why2.find(c.reason), std::string::npos) << why2;
        }
    }
    std::string why;
    EXPECT_FALSE(pv::check_regular_file("", 0, &why));
    EXPECT_FALSE(pv::check_regular_file("/dev/null", 0, &why));
}

}  // namespace
