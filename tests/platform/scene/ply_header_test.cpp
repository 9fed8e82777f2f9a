/*
 * Writes small files and checks that pv::check_ply_header accepts or refuses each, with a refusal
 * naming "end_header". Header and data are not otherwise judged here.
 */
#include "pv/ply_header.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Only PLY files without an "end_header" line are refused; other files and
// other formats are left to the importer.
TEST(PlyHeader, FilesWithoutEndHeaderAreRefused) {
    const fs::path dir = fs::temp_directory_path() / ("pv_ply_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string ok = "ply\nformat ascii 1.0\nelement vertex 0\nend_header\n";
    const std::string no_end = "ply\nformat ascii 1.0\nelement vertex 3\n0 0 0\n";
    // Either the extension (empty.ply) or the first line (no_end.bin) makes a file PLY, but the
    // line must be exactly "ply", so "plywood" passes. Likewise "end_header" must be a line of its
    // own, not the tail of a comment, though a carriage return after it is allowed.
    const struct {
        const char* name;
        std::string text;
        bool accepted;
    } cases[] = {
        {"good.ply", ok, true},
        {"good_crlf.ply", "ply\r\nformat ascii 1.0\r\nend_header\r\n", true},
        {"no_end.ply", no_end, false},
        {"no_end.bin", no_end, false},  // the magic line names the format
        {"inline.ply", "ply\ncomment xend_header\n", false},
        {"empty.ply", "", false},
        {"cube.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", true},
        {"plywood.obj", "plywood\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / c.name, std::ios::binary) << c.text;
        std::string why;
        EXPECT_EQ(pv::check_ply_header((dir / c.name).string(), &why), c.accepted);
        if (!c.accepted) {
            EXPECT_NE(why.find("end_header"), std::string::npos);
        }
    }
    fs::remove_all(dir);
}

}  // namespace
