// The answer of the importer's child process: taken whole when it is whole,
// refused (never over-read, never believed) when it is cut short or lies.
#include "pv/assimp_answer.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pv {
namespace {

constexpr std::uint64_t kMaxBytes = std::uint64_t(1) << 20;

// Two parts (one with normals and both uv sets, one with neither and two
// triangles, the second without uvs) and a camera.
AssimpRead small_read() {
    AssimpRead r;
    r.format = "gltf";
    r.frame.has_axes = true;
    r.frame.axes[0][1] = 0.5f;
    r.frame.metres = 0.01;
    r.frame.applied = 2.0;
    AssimpPart a;
    a.name = "a";
    a.mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    a.mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    a.mesh.uvs = {0, 0, 1, 0, 0, 1};
    a.mesh.uvs1 = {0.5f, 0.5f, 1, 0.5f, 0.5f, 1};
    a.mesh.indices = {0, 1, 2};
    a.tri_has_uv = {1};
    AssimpPart b;
    b.name = "b";
    b.mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    b.mesh.indices = {0, 1, 2, 2, 1, 3};
    b.tri_has_uv = {0, 0};
    r.parts = {a, b};
    FileCamera c;
    c.name = "c";
    c.desc.fov_degrees = 40.0f;
    r.cameras = {c};
    return r;
}

// Where the fields of small_read()'s answer lie.
constexpr std::size_t kFlag = 0, kHasAxes = 13, kPartCount = 66, kNameA = 74, kNormalsA = 91,
                      kUvsA = 99, kUvs1A = 107, kIndicesA = 115, kFlagsA = 123,
                      kPositionsB = 140, kCameraCount = 188, kTriFlagA = 377, kSize = 452;

// The bytes a child sends for `read`.
std::vector<unsigned char> answer_bytes(bool ok, const AssimpRead& read, const std::string& error) {
    std::vector<unsigned char> bytes;
    std::string why;
    const bool sent = run_in_child_process(
        [&](ChildAnswer* a) { send_assimp_answer(a, ok, read, error); },
        [&](ChildReader* r) {
            unsigned char b;
            while (r->read(&b, 1)) bytes.push_back(b);
            return true;
        },
        {30, 0}, &why);
    EXPECT_TRUE(sent) << why;
    return bytes;
}

struct Taken {
    bool whole = false;
    std::string why;  // how the child "ended", when not whole
    bool ok = false;
    AssimpRead read;
    std::string error;
};

// `bytes` sent by a child as its answer, taken by the parent.
Taken take(const std::vector<unsigned char>& bytes) {
    Taken t;
    t.whole = run_in_child_process(
        [&](ChildAnswer* a) { a->write(bytes.data(), bytes.size()); },
        [&](ChildReader* r) { return read_assimp_answer(r, kMaxBytes, &t.ok, &t.read, &t.error); },
        {30, 0}, &t.why);
    return t;
}

void put_count(std::vector<unsigned char>* b, std::size_t at, std::uint64_t v) {
    std::memcpy(b->data() + at, &v, sizeof v);
}

template <class T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

TEST(AssimpAnswer, AReadAndAnErrorArriveAsSent) {
    const AssimpRead sent = small_read();
    const std::vector<unsigned char> bytes = answer_bytes(true, sent, "");
    ASSERT_EQ(bytes.size(), kSize);
    const Taken t = take(bytes);
    ASSERT_TRUE(t.whole) << t.why;
    ASSERT_TRUE(t.ok);
    const AssimpRead& got = t.read;
    EXPECT_EQ(got.format, sent.format);
    EXPECT_EQ(got.frame.has_axes, true);
    EXPECT_EQ(0, std::memcmp(got.frame.axes, sent.frame.axes, sizeof sent.frame.axes));
    EXPECT_EQ(got.frame.metres, sent.frame.metres);
    EXPECT_EQ(got.frame.applied, sent.frame.applied);
    ASSERT_EQ(got.parts.size(), sent.parts.size());
    for (std::size_t k = 0; k < sent.parts.size(); ++k) {
        SCOPED_TRACE(k);
        const AssimpPart &a = got.parts[k], &b = sent.parts[k];
        EXPECT_EQ(a.name, b.name);
        EXPECT_TRUE(same_bytes(a.mesh.positions, b.mesh.positions));
        EXPECT_TRUE(same_bytes(a.mesh.normals, b.mesh.normals));
        EXPECT_TRUE(same_bytes(a.mesh.uvs, b.mesh.uvs));
        EXPECT_TRUE(same_bytes(a.mesh.uvs1, b.mesh.uvs1));
        EXPECT_EQ(a.mesh.indices, b.mesh.indices);
        EXPECT_EQ(a.tri_has_uv, b.tri_has_uv);
    }
    ASSERT_EQ(got.cameras.size(), 1u);
    EXPECT_EQ(got.cameras[0].name, "c");
    EXPECT_EQ(got.cameras[0].desc.fov_degrees, 40.0f);
    EXPECT_EQ(got.cameras[0].desc.position.y, sent.cameras[0].desc.position.y);

    const Taken e = take(answer_bytes(false, AssimpRead{}, "cannot read mesh 'x': no scene"));
    ASSERT_TRUE(e.whole) << e.why;
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.error, "cannot read mesh 'x': no scene");
}

// A child that ends half-way through its answer, wherever that is.
TEST(AssimpAnswer, EveryCutIsRefused) {
    const std::vector<unsigned char> bytes = answer_bytes(true, small_read(), "");
    ASSERT_EQ(bytes.size(), kSize);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const Taken t = take(std::vector<unsigned char>(bytes.begin(), bytes.begin() + n));
        ASSERT_FALSE(t.whole) << "cut at " << n;
        ASSERT_EQ(t.why, "failed (its result was cut short)") << "cut at " << n;
        ASSERT_TRUE(t.read.parts.empty() && t.read.format.empty()) << "cut at " << n;
    }
}

// Answers whose sizes or flags lie. Sizes beyond the limit are refused
// before any memory is taken for them; sizes within it are read only as far
// as the bytes go.
TEST(AssimpAnswer, LyingAnswersAreRefused) {
    const std::vector<unsigned char> good = answer_bytes(true, small_read(), "");
    ASSERT_EQ(good.size(), kSize);
    const char* kRefused = "failed (its result does not hold together)";
    const char* kCut = "failed (its result was cut short)";
    const struct {
        const char* name;
        std::size_t at;
        std::uint64_t count;  // written as 8 bytes at `at`, unless `byte` is given
        unsigned char byte;
        const char* why;
    } cases[] = {
        {"flag neither 0 nor 1", kFlag, 0, 2, kRefused},
        {"has_axes neither 0 nor 1", kHasAxes, 0, 7, kRefused},
        {"a triangle's uv flag of 2", kTriFlagA, 0, 2, kRefused},
        {"normals for fewer vertices", kNormalsA, 2, 0, kRefused},
        {"an odd number of uvs", kUvsA, 5, 0, kRefused},
        {"a second uv set for fewer vertices", kUvs1A, 4, 0, kRefused},
        {"a triangle cut in two", kIndicesA, 4, 0, kRefused},
        {"uv flags for more triangles", kFlagsA, 2, 0, kRefused},
        {"a name of 2^63 bytes", kNameA, std::uint64_t(1) << 63, 0, kRefused},
        {"a name longer than the answer", kNameA, 5000, 0, kCut},
        {"2^60 positions", kPositionsB, std::uint64_t(1) << 60, 0, kRefused},
        {"positions beyond the limit", kPositionsB, kMaxBytes / 12 + 1, 0, kRefused},
        {"positions within the limit but never sent", kPositionsB, kMaxBytes / 12 - 100, 0, kCut},
        {"2^40 parts", kPartCount, std::uint64_t(1) << 40, 0, nullptr},
        {"2^40 cameras", kCameraCount, std::uint64_t(1) << 40, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = good;
        if (c.byte != 0 || c.count == 0)
            bytes[c.at] = c.byte;
        else
            put_count(&bytes, c.at, c.count);
        const Taken t = take(bytes);
        EXPECT_FALSE(t.whole);
        // Reading on from a false count of parts or cameras, the parser may
        // run out of bytes or meet a size that cannot be: either refuses.
        if (c.why != nullptr) {
            EXPECT_EQ(t.why, c.why);
        } else {
            EXPECT_TRUE(t.why == kCut || t.why == kRefused) << t.why;
        }
        EXPECT_TRUE(t.read.parts.empty());
        EXPECT_TRUE(t.read.cameras.empty());
    }
    // An answer of endless empty parts (each a few bytes, none with an
    // array) is cut off at the limit, not taken whole into memory.
    std::vector<unsigned char> empty_parts(good.begin(), good.begin() + kPartCount);
    const std::uint64_t many = kMaxBytes / 56;  // 56 bytes sent per empty part
    auto count = [&empty_parts](std::uint64_t v) {
        const std::size_t at = empty_parts.size();
        empty_parts.resize(at + sizeof v);
        std::memcpy(empty_parts.data() + at, &v, sizeof v);
    };
    count(many);
    for (std::uint64_t k = 0; k < many; ++k)
        for (int field = 0; field < 7; ++field) count(0);  // no name, six empty arrays
    count(0);  // no cameras
    const Taken endless = take(empty_parts);
    EXPECT_FALSE(endless.whole);
    EXPECT_EQ(endless.why, kRefused);

    // A whole answer and then more: the parser took its answer, the rest
    // makes it a lie.
    std::vector<unsigned char> longer = good;
    longer.push_back(0);
    const Taken t = take(longer);
    EXPECT_FALSE(t.whole);
    EXPECT_EQ(t.why, kRefused);
}

}  // namespace
}  // namespace pv
