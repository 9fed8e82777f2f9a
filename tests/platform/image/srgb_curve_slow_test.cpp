// The sRGB curve against OpenImageIO's conversion for every one of the 2^32
// floats, bit for bit (a few minutes of CPU, on all cores).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pv/image_file.h"
#include "pv/srgb_curve.h"

namespace pv {
namespace {

// Shares the range of bit patterns among threads: each takes the next chunk from an atomic
// counter, converts a copy with the library and another with our bulk function, and adds its
// mismatches to a shared total. The checks run after the join, when the counts are final.
TEST(SrgbCurveEveryFloat, GivesTheImageLibrarysFloats) {
    std::string why;
    const ImageFileBackend* oiio = image_file_backend(&why);
    ASSERT_NE(oiio, nullptr) << why;
    constexpr std::uint64_t kAll = std::uint64_t(1) << 32;
    constexpr std::uint64_t kChunk = std::uint64_t(3) << 20;  // 2^20 RGB pixels
    std::atomic<std::uint64_t> next{0}, differ{0}, failed{0};
    auto work = [&] {
        std::vector<float> in(kChunk), ours(kChunk), theirs(kChunk);
        for (std::uint64_t start = next.fetch_add(kChunk); start < kAll;
             start = next.fetch_add(kChunk)) {
            const std::uint64_t n = std::min(kChunk, kAll - start);
            for (std::uint64_t i = 0; i < kChunk; ++i) {
                // 2^32 is no multiple of 3, so the last chunk is short: 1365 full chunks leave
                // 1,048,576 patterns. The rest of the buffer repeats the chunk's first pattern to
                // keep whole pixels, and the count below stops at n.
                const std::uint32_t b = std::uint32_t(start + (i < n ? i : 0));
                std::memcpy(&in[i], &b, sizeof b);
            }
            theirs = in;
            std::string e;
            if (!oiio->linear_to_srgb(theirs.data(), int(kChunk / 3), 1, &e)) {
                ++failed;
                return;
            }
            ours = in;
            linear_to_srgb_colours(ours.data(), kChunk / 3, 3);
            std::uint64_t d = 0;
            for (std::uint64_t i = 0; i < n; ++i)
                d += std::memcmp(&ours[i], &theirs[i], sizeof(float)) != 0;
            differ += d;
        }
    };
    std::vector<std::thread> pool;
    // hardware_concurrency() may return 0 when the number is unknown.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    EXPECT_EQ(failed.load(), 0u);
    EXPECT_EQ(differ.load(), 0u);
}

}  // namespace
}  // namespace pv
