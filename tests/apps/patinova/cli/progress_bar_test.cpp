// The progress styles: plain lines for a driving program (one per whole
// percentage as it grows, never back, nothing twice), none at all, and the
// bar, which stays off when standard error is not a terminal (as under
// ctest); and the real program's `--progress-lines` on render and bake.
#include "progress_bar.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using patinova_cli::ProgressBar;
using patinova_cli::ProgressStyle;

std::string shown(ProgressStyle style, const std::vector<double>& reports) {
    ::testing::internal::CaptureStderr();
    {
        ProgressBar bar(style);
        for (double f : reports) bar.update(f);
    }
    return ::testing::internal::GetCapturedStderr();
}

TEST(ProgressBar, StylesShowWhatTheyPromise) {
    // Reports arrive out of order from the workers: 0.013 before 0.012.
    const std::vector<double> reports = {0.004, 0.013, 0.012, 0.019, 0.5, 0.49, 1.0};
    EXPECT_EQ(shown(ProgressStyle::lines, reports),
              "patinova: progress: rendering 0%\n"
              "patinova: progress: rendering 1%\n"
              "patinova: progress: rendering 50%\n"
              "patinova: progress: rendering 100%\n");
    EXPECT_EQ(shown(ProgressStyle::none, reports), "");
    ASSERT_EQ(::isatty(2), 0) << "run with standard error not a terminal";
    EXPECT_EQ(shown(ProgressStyle::bar, reports), "");
}

TEST(ProgressBar, StyleOfTheOptions) {
    EXPECT_EQ(patinova_cli::progress_style(true, false), ProgressStyle::bar);
    EXPECT_EQ(patinova_cli::progress_style(true, true), ProgressStyle::lines);
    EXPECT_EQ(patinova_cli::progress_style(false, true), ProgressStyle::none);
}

// The program's standard error for `args` (run in a scratch folder).
std::string program_stderr(const std::string& args, int* code) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("pv_progress_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string cmd = "cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + dir.string() +
                            "/config' '" PATINOVA_BIN "' " + args + " 2>&1 >/dev/null";
    std::string err;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) err.append(buf, n);
        const int status = ::pclose(p);
        *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::remove_all(dir);
    return err;
}

TEST(ProgressBar, ProgramWritesLinesWhenAsked) {
    struct Case {
        const char* args;
        bool lines;
    } cases[] = {
        {"render --width 40 --height 30 --threads 2 --progress-lines -o out.png", true},
        {"render --width 40 --height 30 --threads 2 --progress-lines --renderer vray -o out.png",
         true},
        {"bake --size 64 --threads 2 --objects sill --progress-lines -o baked", true},
        {"render --width 40 --height 30 --threads 2 -o out.png", false},
        {"render --width 40 --height 30 --progress-lines --no-progress -o out.png", false},
    };
    for (const Case& c : cases) {
        int code = -1;
        const std::string err = program_stderr(c.args, &code);
        EXPECT_EQ(code, 0) << c.args << "\n" << err;
        EXPECT_EQ(err.find("patinova: progress: rendering 100%\n") != std::string::npos, c.lines)
            << c.args << "\n" << err;
    }
}

}  // namespace
