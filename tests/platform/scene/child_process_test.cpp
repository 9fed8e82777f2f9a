#include "pv/child_process.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Work = std::function<void(pv::ChildAnswer*)>;
using Take = std::function<bool(pv::ChildReader*)>;

// Reads exactly `size` bytes of answer into *out.
Take take_bytes(std::size_t size, std::vector<unsigned char>* out) {
    return [size, out](pv::ChildReader* r) {
        out->assign(size, 0);
        return size == 0 || r->read(out->data(), size);
    };
}

// Each way the child can end, and the text the parent makes of it.
TEST(ChildProcess, HowTheChildEndedIsReported) {
    static const std::vector<unsigned char> page(4096, 7);
    auto begun = [](pv::ChildAnswer* a) { a->lend(page.data(), page.size()); };
    const struct {
        const char* name;
        Work work;
        pv::ChildLimits limits;
        std::size_t expected;  // bytes the parent asks for
        const char* text;
    } cases[] = {
        {"segfault", [&](pv::ChildAnswer* a) { begun(a); ::raise(SIGSEGV); }, {}, 8192,
         "crashed (signal 11)"},
        {"abort", [](pv::ChildAnswer*) { std::abort(); }, {}, 1, "crashed (signal 6)"},
        {"hang", [&](pv::ChildAnswer* a) { begun(a); for (;;) ::pause(); }, {0.2, 0}, 8192,
         "took longer than 0.2 s"},
        // All its answer sent, and still not ending.
        {"hang after the answer", [&](pv::ChildAnswer* a) { begun(a); for (;;) ::pause(); },
         {0.2, 0}, 4096, "took longer than 0.2 s"},
        {"runaway allocation",
         [](pv::ChildAnswer* a) {
             std::vector<std::vector<unsigned char>> hold;
             for (;;) hold.emplace_back(std::size_t(64) << 20, 1);
             a->write("x", 1);
         },
         {30, std::uint64_t(256) << 20}, 1, "ran out of memory"},
        {"exception", [](pv::ChildAnswer*) { throw 5; }, {}, 1, "failed (an exception left it)"},
        {"exit", [](pv::ChildAnswer*) { ::_exit(3); }, {}, 1, "failed (exit status 3)"},
        // Status 0, but the parent did not get what it asked for.
        {"answer cut short", begun, {}, 4097, "failed (its result was cut short)"},
        {"exit 0 half-way", [&](pv::ChildAnswer* a) { begun(a); ::_exit(0); }, {}, 8192,
         "failed (its result was cut short)"},
        // More than the parent took: not the answer it understood.
        {"answer beyond its end", begun, {}, 4095, "failed (its result does not hold together)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes;
        std::string why;
        EXPECT_FALSE(pv::run_in_child_process(c.work, take_bytes(c.expected, &bytes), c.limits,
                                              &why));
        EXPECT_EQ(why, c.text);
    }
}

// A reader that refuses what it is told stops the child there, whatever the
// child would still do.
TEST(ChildProcess, ARefusedAnswerStopsTheChild) {
    std::string why;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(pv::run_in_child_process(
        [](pv::ChildAnswer* a) {
            a->write("lie!", 4);
            ::sleep(20);
        },
        [](pv::ChildReader* r) {
            char head[4];
            return r->read(head, 4) && std::memcmp(head, "true", 4) == 0;
        },
        {}, &why));
    EXPECT_EQ(why, "failed (its result does not hold together)");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

// Another process that holds the pipe's other end (a child forked by another
// thread meanwhile inherits it) neither holds up an answer that has come,
// nor hides a crash.
TEST(ChildProcess, AnInheritedPipeEndDoesNotHoldTheParent) {
    const struct {
        const char* name;
        bool crash;
        const char* text;
    } cases[] = {{"answered", false, ""}, {"crashed", true, "crashed (signal 11)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t holder = 0;
        std::string why;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = pv::run_in_child_process(
            [&](pv::ChildAnswer* a) {
                const pid_t p = ::fork();
                if (p == 0) {
                    ::sleep(60);
                    ::_exit(0);
                }
                a->write(&p, sizeof p);
                if (c.crash) ::raise(SIGSEGV);
                a->write("end", 3);
            },
            [&](pv::ChildReader* r) {
                char end[3];
                return r->read(&holder, sizeof holder) && r->read(end, 3);
            },
            {30, 0}, &why);
        const auto took = std::chrono::steady_clock::now() - t0;
        if (holder > 0) ::kill(holder, SIGKILL);
        EXPECT_EQ(ok, !c.crash);
        EXPECT_EQ(why, c.text);
        EXPECT_GT(holder, 0);
        EXPECT_LT(took, std::chrono::seconds(20));
    }
}

// An answer larger than any pipe buffer arrives whole, lent or copied, in
// one piece or many; an empty one too; and the parent's memory is untouched
// by what the child changes.
TEST(ChildProcess, BytesComeBackWhole) {
    const std::size_t big = std::size_t(3) << 20;
    static std::vector<unsigned char> source(big);
    for (std::size_t i = 0; i < big; ++i) source[i] = static_cast<unsigned char>(i * 7 + i / 4093);
    int in_parent = 1;
    const struct {
        const char* name;
        std::size_t size;
        bool lend;
        std::size_t pieces;
    } cases[] = {{"empty", 0, false, 1},         {"five copied", 5, false, 1},
                 {"five lent", 5, true, 1},       {"3 MiB copied", big, false, 1},
                 {"3 MiB lent", big, true, 1},    {"3 MiB lent in 1000 pieces", big, true, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes;
        std::string why;
        const bool ok = pv::run_in_child_process(
            [&](pv::ChildAnswer* a) {
                in_parent = 2;
                const std::size_t step = (c.size + c.pieces - 1) / c.pieces;
                for (std::size_t at = 0; at < c.size; at += step) {
                    const std::size_t n = std::min(step, c.size - at);
                    if (c.lend)
                        a->lend(source.data() + at, n);
                    else
                        a->write(source.data() + at, n);
                }
            },
            take_bytes(c.size, &bytes), {30, 0}, &why);
        ASSERT_TRUE(ok) << why;
        ASSERT_EQ(bytes.size(), c.size);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), source.begin()));
    }
    EXPECT_EQ(in_parent, 1);
}

}  // namespace
