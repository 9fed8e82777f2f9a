// The committed preset pictures are what the picture tool renders: two of
// them rendered again match the files (up to the last bits of floating-point
// arithmetic on another processor), and bad arguments are refused.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty vector rather
// than an error, so callers notice it through their size or text checks.
std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
}

// Each test gets a directory named after the process id, which keeps test processes running at the
// same time apart. It also holds the log, so the log must be read before TearDown deletes
// everything.
class PresetPictures : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("pv_preset_pictures_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Returns the raw status of std::system, where 0 means success. The directory is quoted for
    // the shell, but args is pasted in as it stands and is split at spaces.
    int run(const std::string& args) {
        const std::string cmd = std::string(PICTURES_BIN) + " --out '" + dir_.string() + "' " +
                                args + " > '" + (dir_ / "log.txt").string() + "' 2>&1";
        return std::system(cmd.c_str());
    }
    std::filesystem::path dir_;
};

TEST_F(PresetPictures, RenderedAgainTheyMatchTheCommittedFiles) {
    const int status = run("--only 161,237");
    const std::vector<unsigned char> log = read_file((dir_ / "log.txt").string());
    ASSERT_EQ(status, 0) << std::string(log.begin(), log.end());
    for (const char* id : {"161", "237"}) {
        SCOPED_TRACE(id);
        const std::string name = std::string("picture_") + id + ".bmp";
        const std::vector<unsigned char> fresh = read_file((dir_ / name).string());
        const std::vector<unsigned char> committed =
            read_file(std::string(PATINOVA_PICTURES_DIR) + "/" + name);
        // Both sizes are asserted first because the comparisons below index the two buffers in
        // parallel.
        ASSERT_EQ(fresh.size(), 110406u);
        ASSERT_EQ(committed.size(), fresh.size());
        // The 54 bytes of BMP headers must match exactly; tolerance applies only to the bytes
        // after them.
        EXPECT_TRUE(std::equal(fresh.begin(), fresh.begin() + 54, committed.begin()));
        double sum = 0;
        int worst = 0;
        for (std::size_t i = 54; i < fresh.size(); ++i) {
            const int d = std::abs(int(fresh[i]) - int(committed[i]));
            sum += d;
            worst = std::max(worst, d);
        }
        // Over 110352 bytes the summed difference must stay below 55176, so 862 bytes that are off
        // by 64 still pass and 863 do not.
        EXPECT_LT(sum / double(fresh.size() - 54), 0.5);
        EXPECT_LE(worst, 64);  // a pixel whose probe grazes an edge
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "picture_141.bmp"));  // only those two
}

TEST_F(PresetPictures, UnknownPictureIdIsRefused) {
    EXPECT_NE(run("--only 161,999"), 0);
    const std::vector<unsigned char> log = read_file((dir_ / "log.txt").string());
    EXPECT_NE(std::string(log.begin(), log.end()).find("999 is not the id of a preset picture"),
              std::string::npos);
    // The valid id comes first in the list, yet it must leave no picture behind.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "picture_161.bmp"));
}

}  // namespace
