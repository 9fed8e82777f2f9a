// `patinova render --threads 1` runs on one thread from start to end: the
// scene's build (reading the mesh, Embree's BVH on TBB) as well as the
// render. Run in a process of its own, since TBB keeps the workers it once
// started: after the render, the process has no pool of workers.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli_options.h"
#include "render_command.h"

namespace {

namespace fs = std::filesystem;

int threads_of_this_process() {
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/task")) n += e.is_directory() ? 1 : 0;
    return n;
}

// Bricks of 12 triangles in a grid: enough triangles for Embree to build in
// parallel when it may.
void write_bricks(const fs::path& path, int side) {
    std::ofstream f(path);
    int v = 1;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            for (int c = 0; c < 8; ++c)
                f << "v " << i * 1.5 + (c & 1) << ' ' << j * 1.5 + ((c >> 1) & 1) << ' '
                  << ((c >> 2) & 1) << '\n';
            const int faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5},
                                      {0, 4, 5}, {0, 5, 1}, {2, 3, 7}, {2, 7, 6},
                                      {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
            for (const auto& t : faces)
                f << "f " << v + t[0] << ' ' << v + t[1] << ' ' << v + t[2] << '\n';
            v += 8;
        }
}

TEST(ThreadLimit, OneThreadBuildsTheSceneAndRendersOnOneThread) {
    if (std::thread::hardware_concurrency() < 8) GTEST_SKIP() << "needs 8 cores to tell";
    const fs::path dir = fs::temp_directory_path() / ("pv_threads_" + std::to_string(::getpid()));
    fs::create_directories(dir / "config");
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    write_bricks(dir / "bricks.obj", 150);  // 270,000 triangles
    const std::string obj = (dir / "bricks.obj").string(), out = (dir / "out.png").string();
    std::vector<std::string> args{"patinova", "render",    obj, "--width",       "8",  "--height",
                                  "6",        "--threads", "1", "--no-progress", "-o", out};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    patinova_cli::RenderOptions o;
    ASSERT_LT(patinova_cli::parse_command_line(int(argv.size()), argv.data(), &o), 0);
    ASSERT_EQ(threads_of_this_process(), 1);
    EXPECT_EQ(patinova_cli::run_render(o), 0);
    EXPECT_TRUE(fs::exists(out));
    // Without the limit TBB keeps one worker per core after the build (15
    // threads on 15 cores); with it, none: besides the main thread only the
    // two threads TBB's thread pool starts for itself stay. Threads that are
    // ending (on a busy machine they may still be listed for a moment) get
    // two seconds to go; TBB's workers never go.
    int left = threads_of_this_process();
    for (int wait = 0; wait < 200 && left > 3; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        left = threads_of_this_process();
    }
    EXPECT_LE(left, 3);
    fs::remove_all(dir);
}

}  // namespace
