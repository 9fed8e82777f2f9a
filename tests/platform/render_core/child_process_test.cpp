/*
 * Runs each piece of work through pv::run_in_child_process and looks at the result only from the
 * parent. One test makes the child die, hang, run out of memory or leave early, and compares the
 * reason text. The other checks the bytes the child hands back.
 */
#include "pv/child_process.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Each way the child can end, and the text the parent makes of it.
TEST(ChildProcess, HowTheChildEndedIsReported) {
    const struct {
        const char* name;
        std::function<void(std::vector<unsigned char>*)> work;
        // The first limit is a time in seconds, as the hang case's text shows; the second is a
        // memory size in bytes.
        pv::ChildLimits limits;
        const char* text;
    } cases[] = {
        {"segfault", [](std::vector<unsigned char>*) { ::raise(SIGSEGV); }, {}, "crashed (signal 11)"},
        {"abort", [](std::vector<unsigned char>*) { std::abort(); }, {}, "crashed (signal 6)"},
        {"hang", [](std::vector<unsigned char>*) { for (;;) ::pause(); }, {0.2, 0},
         "took longer than 0.2 s"},
        {"runaway allocation",
         [](std::vector<unsigned char>* out) {
             // Blocks of 64 MiB are kept and filled with ones, so four of them alone reach the 256
             // MiB limit.
             std::vector<std::vector<unsigned char>> hold;
             for (;;) hold.emplace_back(std::size_t(64) << 20, 1);
             out->push_back(0);
         },
         {30, std::uint64_t(256) << 20}, "ran out of memory"},
        {"exception", [](std::vector<unsigned char>*) { throw 5; }, {}, "failed (an exception left it)"},
        {"exit", [](std::vector<unsigned char>*) { ::_exit(3); }, {}, "failed (exit status 3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stale 9 shows that a failed run empties the output.
        std::vector<unsigned char> bytes{9};
        std::string why;
        EXPECT_FALSE(pv::run_in_child_process(c.work, c.limits, &bytes, &why));
        EXPECT_EQ(why, c.text);
        EXPECT_TRUE(bytes.empty());
    }
}

// A result larger than any pipe buffer arrives whole; an empty one too; and
// the parent's memory is untouched by what the child changes.
TEST(ChildProcess, BytesComeBackWhole) {
    int in_parent = 1;
    for (std::size_t size : {std::size_t(0), std::size_t(5), std::size_t(3) << 20}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> bytes;
        std::string why;
        const bool ok = pv::run_in_child_process(
            [&](std::vector<unsigned char>* out) {
                in_parent = 2;
                // Since 7 is odd, the low byte of i * 7 takes 256 different values before the
                // pattern repeats.
                for (std::size_t i = 0; i < size; ++i) out->push_back(static_cast<unsigned char>(i * 7));
            },
            {10, 0}, &bytes, &why);
        ASSERT_TRUE(ok) << why;
        ASSERT_EQ(bytes.size(), size);
        for (std::size_t i = 0; i < size; ++i)
            if (bytes[i] != static_cast<unsigned char>(i * 7)) FAIL() << "byte " << i;
    }
    EXPECT_EQ(in_parent, 1);
}

}  // namespace
