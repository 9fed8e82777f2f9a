// The shell-free runner: words, captured streams, exit codes, input,
// environment and working folder.
#include "run_command.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_folder.h"

namespace {

using pv_test::run_command;
using pv_test::split_words;

// Empty text gives no words, while a pair of empty quotes gives one empty word.
TEST(SplitWords, QuotesKeepBlanksAndNothingIsExpanded) {
    const struct {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"  render   -o out.png ", {"render", "-o", "out.png"}},
        {"--set 'Streak Map=@noise3d(Size=20)'", {"--set", "Streak Map=@noise3d(Size=20)"}},
        {"--map \"Name=a b\" x", {"--map", "Name=a b", "x"}},
        {"a'b c'd", {"ab cd"}},
        {"'' \"\"", {"", ""}},
        {"$HOME *.png ;", {"$HOME", "*.png", ";"}},
        {"a\\ b \"q\\\"q\" 'x\\y'", {"a b", "q\"q", "x\\y"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_words(c.text), c.words) << c.text;
}

// Each stream gets its own text, so swapped or merged pipes would show up.
TEST(RunCommand, CapturesBothStreamsAndTheExitCode) {
    const pv_test::RunResult r =
        run_command({"/bin/sh", "-c", "echo to-out; echo to-err >&2; exit 3"});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "to-out\n");
    EXPECT_EQ(r.err, "to-err\n");
    EXPECT_EQ(r.signal, 0);
}

TEST(RunCommand, ArgumentsReachTheProgramUntouched) {
    // printf repeats its format for each remaining argument, so the brackets show where each one
    // begins and ends.
    const pv_test::RunResult r = run_command({"printf", "[%s]", "a b", "$HOME", "*"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "[a b][$HOME][*]");
}

TEST(RunCommand, InputEnvironmentAndFolder) {
    pv_test::ScratchFolder folder("pv_run_command");
    pv_test::RunOptions o;
    o.dir = folder.path().string();
    o.input = std::string(200000, 'x');  // more than a pipe holds
    o.env = {{"PV_RUN_COMMAND_VALUE", "given"}};
    o.unset = {"HOME"};
    // wc prints its count only at the end of its input, so 200000 shows that the text arrived
    // whole and that the pipe was then closed. ${HOME-unset} gives the fallback only when HOME is
    // absent, not when it is empty.
    const pv_test::RunResult r = run_command(
        {"/bin/sh", "-c", "pwd; echo $PV_RUN_COMMAND_VALUE; wc -c; echo ${HOME-unset}"}, o);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, folder.path().string() + "\ngiven\n200000\nunset\n");
}

// The failed start is reported by the forked child, so it looks like a normal exit with code 127.
// In the second command $$ is the shell's own process id: it ends itself by signal 9, and code
// keeps its initial -1.
TEST(RunCommand, AProgramThatCannotStartOrIsKilled) {
    const pv_test::RunResult missing = run_command({"/nonexistent/program"});
    EXPECT_EQ(missing.code, 127);
    EXPECT_NE(missing.err.find("cannot start"), std::string::npos);
    const pv_test::RunResult killed = run_command({"/bin/sh", "-c", "kill -9 $$"});
    EXPECT_EQ(killed.code, -1);
    EXPECT_EQ(killed.signal, 9);
}

}  // namespace
