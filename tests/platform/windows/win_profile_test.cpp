/*
 * Exercises the profile string and integer calls on real files in a scratch directory that each
 * test gets for itself. Tests seed the file with raw bytes, go through the calls, then compare
 * either the value read back or the exact bytes on disk, so line endings, key spelling and line
 * order count too. Reads cover matching, trimming, defaults and truncation; writes cover
 * replacing, adding, removing and refusing. The later tests check that a write that fails leaves
 * the old file and its directory as they were, and that links are followed.
 */
#include "win/win_profile.h"

#include "win/win_file.h"
#include "win/win_module.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Nothing creates the file at path_ during set-up, so a test that has not called Put yet sees a
// missing file.
class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/win_profile_test.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = (dir_ / "test.ini").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next call opens it. Earlier content is truncated.
    void Put(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string Contents() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Checks on each call that the returned count equals the length of the text in the buffer. The
    // buffer starts as "garbage", so a call that returns 0 without writing a terminator fails here
    // (0 against 7). The size must not exceed 260, the real buffer.
    std::string Get(const char* section, const char* key, const char* def = nullptr,
                    DWORD size = 260, DWORD* count = nullptr) {
        char buf[260] = "garbage";
        const DWORD n = GetPrivateProfileStringA(section, key, def, buf, size, path_.c_str());
        if (count != nullptr) *count = n;
        EXPECT_EQ(n, std::string(buf).size());
        return buf;
    }
    // Counts links and folders as well as files, without descending, so a leftover working copy
    // raises the number.
    int FilesInDir() const {
        int n = 0;
        for (auto& e : fs::directory_iterator(dir_)) {
            (void)e;
            ++n;
        }
        return n;
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(ProfileTest, ReadsValuesCaseInsensitivelyAndReportsEmptyAsZeroCharacters) {
    // The spaces around the key, the value and the name in "[ other ]" must be trimmed, and
    // "eq=a=b" must split at its first equals sign.
    Put("[MainDefaults]\r\n"
        "  AoRadius =  50.000000  \r\n"
        "empty=\r\n"
        "blank=   \r\n"
        "quoted=\"a b\"\r\n"
        "; aospread=1\r\n"
        "noequals\r\n"
        "eq=a=b\r\n"
        "[ other ]\r\n"
        "aoradius=7\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        const char* want;
    } cases[] = {
        {"MAINDEFAULTS", "aoradius", nullptr, "50.000000"},
        {"maindefaults", "AORADIUS", "x", "50.000000"},
        {"MainDefaults", "empty", "default", ""},  // present but empty: no default
        {"MainDefaults", "blank", nullptr, ""},
        {"MainDefaults", "quoted", nullptr, "a b"},
        {"MainDefaults", "; aospread", nullptr, ""},  // a comment is no key
        {"MainDefaults", "aospread", "d", "d"},
        {"MainDefaults", "noequals", nullptr, ""},
        {"MainDefaults", "eq", nullptr, "a=b"},
        {"OTHER", "aoradius", nullptr, "7"},
        {"missing", "aoradius", nullptr, ""},
        {"missing", "aoradius", "dflt", "dflt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(Get(c.section, c.key, c.def), c.want);
    }
    // A size of 4 leaves room for three characters and the terminator, so "50.000000" is cut to
    // "50." and the count is 3, without the terminator. The 99 shows that the count was really
    // set.
    DWORD n = 99;
    EXPECT_EQ(Get("maindefaults", "aoradius", nullptr, 4, &n), "50.");
    EXPECT_EQ(n, 3u);
}

TEST_F(ProfileTest, MissingFileNullNamesAndNullBufferGiveNothing) {
    // These reads must come before Put, while the file does not exist yet.
    EXPECT_EQ(Get("s", "k"), "");
    EXPECT_EQ(Get("s", "k", "def"), "def");
    // Called directly because Get always passes a real buffer.
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "def", nullptr, 10, path_.c_str()), 0u);
    Put("[s]\nk=v\n");
    // A null section or key yields an empty string here, not a list of names.
    EXPECT_EQ(Get(nullptr, "k"), "");
    EXPECT_EQ(Get("s", nullptr), "");
    EXPECT_FALSE(fs::exists(dir_ / "missing.ini"));
}

TEST_F(ProfileTest, WriteReplacesInPlaceAppendsToSectionAndCreatesSectionAndFile) {
    ASSERT_TRUE(WritePrivateProfileStringA("MAINDEFAULTS", "aoradius", "1", path_.c_str()));
    EXPECT_EQ(Contents(), "[MAINDEFAULTS]\r\naoradius=1\r\n");

    // This text uses bare \n, and the lines added below must follow it, whereas the new file above
    // got \r\n.
    Put("; saved by hand\n[MainDefaults]\nAORADIUS=5\nfalloff=2\n\n[TOPDEFAULTS]\nsamples=8\n");
    ASSERT_TRUE(WritePrivateProfileStringA("maindefaults", "aoradius", "20.000000", path_.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("MAINDEFAULTS", "aospread", "90.000000", path_.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("MAINPRESET", "Wash", "35", path_.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("TopDefaults", "samples", "", path_.c_str()));
    // The replaced line takes the caller's spelling (AORADIUS becomes aoradius) while the header
    // keeps its own. The new aospread goes after falloff, before the blank line that ends the
    // section, and an empty value leaves "samples=" instead of removing the key.
    EXPECT_EQ(Contents(),
              "; saved by hand\n[MainDefaults]\naoradius=20.000000\nfalloff=2\naospread=90.000000\n"
              "\n[TOPDEFAULTS]\nsamples=\n[MAINPRESET]\nWash=35\n");
    EXPECT_EQ(Get("MAINDEFAULTS", "AoRadius"), "20.000000");
    EXPECT_EQ(Get("TOPDEFAULTS", "samples", "d"), "");
}

TEST_F(ProfileTest, WriteRemovesKeysAndSectionsAndRefusesBadInput) {
    Put("[a]\r\nk=1\r\nj=2\r\n[b]\r\nk=3\r\n");
    // A null value removes one key and a null key removes the whole section; removing a section
    // that is not there still counts as success.
    ASSERT_TRUE(WritePrivateProfileStringA("A", "K", nullptr, path_.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("b", nullptr, nullptr, path_.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("none", nullptr, nullptr, path_.c_str()));
    EXPECT_EQ(Contents(), "[a]\r\nj=2\r\n");

    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", path_.c_str()));
    // A line break inside the value would start a new line in the file, so the write is refused
    // and the content stays the same.
    EXPECT_FALSE(WritePrivateProfileStringA("a", "k", "two\nlines", path_.c_str()));
    EXPECT_EQ(Contents(), "[a]\r\nj=2\r\n");

    const std::string in_missing_dir = (dir_ / "nodir" / "x.ini").string();
    EXPECT_FALSE(WritePrivateProfileStringA("a", "k", "v", in_missing_dir.c_str()));
    EXPECT_FALSE(fs::exists(dir_ / "nodir"));
}

// Digits are read up to the first other character, so "1.000000" gives 1 and "  42abc" gives 42. A
// value without leading digits, such as "abc" or "-5", gives 0; the default 7 is for a missing or
// empty value.
TEST_F(ProfileTest, IntFollowsDecimalPrefixAndDefaultsForMissingOrEmpty) {
    Put("[s]\nint=1.000000\nneg=-5\nlead=  42abc\nword=abc\nempty=\n");
    EXPECT_EQ(GetPrivateProfileIntA("s", "int", 7, path_.c_str()), 1u);
    EXPECT_EQ(GetPrivateProfileIntA("s", "neg", 7, path_.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileIntA("s", "lead", 7, path_.c_str()), 42u);
    EXPECT_EQ(GetPrivateProfileIntA("s", "word", 7, path_.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileIntA("s", "empty", 7, path_.c_str()), 7u);
    EXPECT_EQ(GetPrivateProfileIntA("s", "missing", 7, path_.c_str()), 7u);
}

// A write that cannot complete (here: the file size limit stops it) leaves
// the previous file whole and no temporary file behind.
TEST_F(ProfileTest, FailedWriteKeepsTheOldFile) {
    const std::string old_text = "[MAINDEFAULTS]\r\naoradius=50.000000\r\n";
    Put(old_text);
    const std::string big(4096, '7');

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write past the limit return an
    // error instead.
    auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, to 1024 bytes against a value of 4096, so it can be raised
    // again afterwards.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the handler are restored, because
    // both apply to the whole process and would affect later tests.
    const BOOL ok =
        WritePrivateProfileStringA("MAINDEFAULTS", "aospread", big.c_str(), path_.c_str());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(Contents(), old_text);
    EXPECT_EQ(FilesInDir(), 1);
}

TEST_F(ProfileTest, WriteThroughSymbolicLinkReplacesTheLinkedFile) {
    const fs::path real = dir_ / "real.ini";
    std::ofstream(real) << "[s]\nk=1\n";
    fs::create_symlink(real, path_);
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "2", path_.c_str()));
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(Get("s", "k"), "2");
    // The two entries are the link and real.ini; a rename onto the link itself would have left a
    // regular file at path_.
    EXPECT_EQ(FilesInDir(), 2);
}

// A FIFO or a folder under the name, or at the end of a link, is refused
// before the file is read, locked or written: nothing appears beside it.
TEST_F(ProfileTest, WriteRefusesFilesThatAreNotRegular) {
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directory(elsewhere);
    ASSERT_EQ(::mkfifo((elsewhere / "pipe").c_str(), 0600), 0);
    fs::create_directory(elsewhere / "folder");
    for (const fs::path& target : {elsewhere / "pipe", elsewhere / "folder"}) {
        SCOPED_TRACE(target.string());
        // Each target is tried under its own name and then through a link at path_, which makes
        // four refused writes.
        for (const fs::path& name : {target, fs::path(path_)}) {
            // Removes the link left by an earlier round, not its target; create_symlink would
            // throw if the name were still taken.
            fs::remove(path_);
            if (name == fs::path(path_)) fs::create_symlink(target, path_);
            EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "1", name.c_str()));
            EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
            // The two entries are the pipe and the folder, so a lock file or working copy created
            // beside the target would make it three.
            EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()),
                      2);
        }
    }
    EXPECT_TRUE(fs::is_fifo(elsewhere / "pipe"));
}

}  // namespace
