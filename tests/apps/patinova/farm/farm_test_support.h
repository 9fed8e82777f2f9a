// What the farm tests share: a scratch folder, running the program with an
// argument list and extra environment, and comparing images bit for bit.
#pragma once

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_run.h"
#include "pv/layered_image.h"

namespace farm_test {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs patinova with the arguments in folder cwd; the output and the exit
// code are in the result.
inline patinova_farm::ProgramRun patinova(const std::vector<std::string>& args, const fs::path& cwd,
                                          const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv{PATINOVA_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    patinova_farm::ProgramRun run;
    std::string error;
    EXPECT_TRUE(patinova_farm::run_program(argv, env, cwd.string(), 600, &run, &error)) << error;
    return run;
}

// Frame, window, channel names and every channel of every pixel are equal.
inline void expect_identical(const fs::path& expected, const fs::path& actual) {
    pv::LayeredImage a, b;
    std::string error;
    ASSERT_TRUE(pv::read_layered_image(expected.string(), &a, &error)) << error;
    ASSERT_TRUE(pv::read_layered_image(actual.string(), &b, &error)) << error;
    EXPECT_EQ(a.frame_width, b.frame_width);
    EXPECT_EQ(a.frame_height, b.frame_height);
    EXPECT_TRUE(a.window == b.window) << actual;
    EXPECT_EQ(a.channels, b.channels) << actual;
    ASSERT_EQ(a.pixels.size(), b.pixels.size()) << actual;
    EXPECT_EQ(0, std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(float)))
        << actual << " differs from " << expected;
}

class Scratch : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = fs::temp_directory_path() / ("pv_farm_" + name + "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "cfg");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

}  // namespace farm_test
