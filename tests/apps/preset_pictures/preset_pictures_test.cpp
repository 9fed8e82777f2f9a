// The committed preset pictures are what the picture tool renders: two of
// them rendered again match the files (up to the last bits of floating-point
// arithmetic on another processor), and bad arguments are refused.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_command.h"
#include "scratch_folder.h"

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty vector rather
// than an error, so callers notice it through their size or text checks.
std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
}

class PresetPictures : public pv_test::ScratchTest {
  protected:
    // The picture tool, writing into the test's folder; log holds what it
    // printed. Returns its exit code.
    int run(const std::string& args) {
        const pv_test::RunResult r =
            pv_test::run_program(PICTURES_BIN, "--out " + dir.string() + " " + args);
        log = r.out + r.err;
        return r.code;
    }
    std::string log;
};

TEST_F(PresetPictures, RenderedAgainTheyMatchTheCommittedFiles) {
    ASSERT_EQ(run("--only 161,237"), 0) << log;
    for (const char* id : {"161", "237"}) {
        SCOPED_TRACE(id);
        const std::string name = std::string("picture_") + id + ".bmp";
        const std::vector<unsigned char> fresh = read_file((dir / name).string());
        const std::vector<unsigned char> committed =
            read_file(std::string(PATINOVA_PICTURES_DIR) + "/" + name);
        ASSERT_EQ(fresh.size(), 110406u);
        ASSERT_EQ(committed.size(), fresh.size());
        EXPECT_TRUE(std::equal(fresh.begin(), fresh.begin() + 54, committed.begin()));
        double sum = 0;
        int worst = 0;
        for (std::size_t i = 54; i < fresh.size(); ++i) {
            const int d = std::abs(int(fresh[i]) - int(committed[i]));
            sum += d;
            worst = std::max(worst, d);
        }
        EXPECT_LT(sum / double(fresh.size() - 54), 0.5);
        EXPECT_LE(worst, 64);  // a pixel whose probe grazes an edge
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "picture_141.bmp"));  // only those two
}

TEST_F(PresetPictures, UnknownPictureIdIsRefused) {
    EXPECT_NE(run("--only 161,999"), 0);
    EXPECT_NE(log.find("999 is not the id of a preset picture"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(dir / "picture_161.bmp"));
}

}  // namespace
