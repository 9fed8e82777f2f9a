// What the file calls write to: a regular file or a new name; a link is
// followed to its file and stays; a FIFO, a folder or a link to one is
// refused without being opened (opening a FIFO for writing would block).
#include "win/win_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "win/win_module.h"

namespace fs = std::filesystem;

namespace {

std::wstring Wide(const fs::path& p) {
    const std::string s = p.string();
    return std::wstring(s.begin(), s.end());
}

std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class WinFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/win_file_test.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::ofstream(dir_ / "file") << "old";
        ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
        fs::create_directory(dir_ / "folder");
        fs::create_symlink(dir_ / "file", dir_ / "to_file");
        fs::create_symlink(dir_ / "fifo", dir_ / "to_fifo");
        fs::create_symlink(dir_ / "folder", dir_ / "to_folder");
        fs::create_symlink(dir_ / "new", dir_ / "dangling");
        // A reader keeps a write open of the FIFO from blocking, so a call
        // that wrongly opens it fails the case instead of hanging.
        reader_ = ::open((dir_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    }
    void TearDown() override {
        if (reader_ >= 0) ::close(reader_);
        reader_ = -1;
        fs::remove_all(dir_);
    }
    void Fresh() {
        TearDown();
        SetUp();
    }
    fs::path dir_;
    int reader_ = -1;
};

struct Case {
    const char* name;
    bool ok;
    const char* written;  // the file that gets the bytes when ok
    DWORD error;          // the last error when refused
};
const Case kCases[] = {
    {"file", true, "file", 0},
    {"new", true, "new", 0},
    {"to_file", true, "file", 0},
    {"dangling", true, "new", 0},
    {"fifo", false, "", ERROR_ACCESS_DENIED},
    {"to_fifo", false, "", ERROR_ACCESS_DENIED},
    {"folder", false, "", ERROR_ACCESS_DENIED},
    {"to_folder", false, "", ERROR_ACCESS_DENIED},
    {"missing/new", false, "", ERROR_PATH_NOT_FOUND},
};

TEST_F(WinFileTest, CreateAlwaysWritesOnlyRegularFilesAndNewNames) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Fresh();
        HANDLE h = CreateFileW(Wide(dir_ / c.name).c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD n = 0;
            EXPECT_TRUE(WriteFile(h, "new", 3, &n, nullptr));
            EXPECT_TRUE(CloseHandle(h));
            EXPECT_EQ(Contents(dir_ / c.written), "new");
        } else {
            EXPECT_EQ(GetLastError(), c.error);
        }
        EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
        EXPECT_TRUE(fs::is_symlink(dir_ / "to_fifo"));
    }
}

TEST_F(WinFileTest, ReplacingMoveFollowsLinksAndRefusesSpecialFiles) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Fresh();
        std::ofstream(dir_ / "fresh") << "new";
        const BOOL ok = MoveFileExW(Wide(dir_ / "fresh").c_str(), Wide(dir_ / c.name).c_str(),
                                    MOVEFILE_REPLACE_EXISTING);
        EXPECT_EQ(ok != FALSE, c.ok);
        if (ok) {
            EXPECT_EQ(Contents(dir_ / c.written), "new");
            EXPECT_FALSE(fs::exists(dir_ / "fresh"));
        } else {
            EXPECT_EQ(GetLastError(), c.error);
            EXPECT_EQ(Contents(dir_ / "fresh"), "new");
        }
        // Links stay links, the FIFO and the folder stay what they were.
        for (const char* link : {"to_file", "to_fifo", "to_folder", "dangling"})
            EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link;
        EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
        EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
    }
}

}  // namespace
