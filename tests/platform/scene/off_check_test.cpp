/*
 * Writes small files into a directory of its own, runs pv::check_off_file on each, and compares
 * the verdict and, for a refusal, a part of the message. The cases vary one structural point at a
 * time: the keyword, the counts, the vertex lines, the face lines. Others check which files count
 * as OFF at all.
 */
#include "pv/off_check.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// OFF files whose structure holds pass, whatever their keyword, comments or
// trailing colours; files whose faces do not match their counts are refused
// with the line, and files of other formats are left alone.
TEST(OffCheck, OnlyWellFormedOffFilesPass) {
    const fs::path dir = fs::temp_directory_path() / ("pv_off_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Starts at the counts (4 vertices, 1 face) so that cases can put different keyword lines, or
    // none, in front of it.
    const std::string quad = "4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n";
    // Vertices and faces are numbered from 0, so "before face 1" means the second is absent and
    // index 3 is out of range with 3 vertices. A file counts as OFF by its extension (empty.off)
    // or by its first word (renamed.txt), but that word must match whole: OFFSET does not.
    const struct {
        const char* name;
        std::string text;
        bool accepted;
        const char* reason;
    } cases[] = {
        {"quad.off", "OFF\n" + quad, true, ""},
        {"nokeyword.off", quad, true, ""},
        {"comments.off", "# made by hand\nOFF # keyword\n" + quad + "\n\n", true, ""},
        {"colours.off",
         "COFF\n3 1 0\n0 0 0 1 0 0 1\n1 0 0 1 0 0 1\n0 1 0 1 0 0 1\n3 0 1 2 255 0 0\n", true, ""},
        {"oneline.off", "OFF 3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", true, ""},
        {"fuzzed.off", "1 1 0\n0 1 2# A wall bench\nf 10//6 11//6 15//6\nf 10//6 15//6 ", false,
         "line 3: expected a corner count"},
        {"index.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n", false, "not below 3"},
        {"short.off", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", false, "ends before face 1"},
        {"corners.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n4 0 1 2\n", false, "fewer vertex"},
        {"counts.off", "OFF\nmany faces\n", false, "counts"},
        {"huge.off", "OFF\n99999999999 1 0\n", false, "counts"},
        {"vertex.off", "OFF\n3 1 0\n0 0\n1 0 0\n0 1 0\n3 0 1 2\n", false, "three coordinates"},
        {"empty.off", "", false, "no vertex and face counts"},
        {"renamed.txt", "OFF\n3 1 0\n0 0 0\n", false, "ends before vertex 1"},
        {"cube.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", true, ""},
        {"offset.txt", "OFFSET 12\n", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / c.name, std::ios::binary) << c.text;
        std::string why;
        EXPECT_EQ(pv::check_off_file((dir / c.name).string(), &why), c.accepted) << why;
        if (!c.accepted) {
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
