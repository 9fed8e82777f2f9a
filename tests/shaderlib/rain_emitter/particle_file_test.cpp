// The particle file: exact header and record bytes, block order, write
// chunking, failures and the replacement of a planted symbolic link.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "rain_emitter/particle_file.h"
#include "rain_test_fixture.h"

namespace {

const char kHeaderTwo[] =
    "Vellarix Particle File;Delimiter=;Version=1;NumParticles=2;Layout=3f,3f,1f,1f,1f;"
    "LayoutDescription=Position,Direction,Mass,DotProd,HiddenLength;";

std::string le_floats(std::initializer_list<std::uint32_t> bits) {
    std::string s;
    for (std::uint32_t b : bits) {
        for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>((b >> (8 * k)) & 0xFF));
    }
    return s;
}

class ParticleFileTest : public RainTest {
  protected:
    std::vector<std::string> files_in_dir() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }
};

TEST_F(ParticleFileTest, HeaderAndRecordBytes) {
    rain_store_append(g_rainDropStore, {{1, 2, 3}, {0, 0, -1}, 0.75f, -0.5f, 2.5f});
    rain_store_append(g_rainDropStore, {{-2, 0, 0}, {0, 0, 0}, 1.5f, 0.0f, 0.0f});
    ASSERT_TRUE(rain_write_particle_file(g_rainDropStore));

    // The second record: -2, 0, 0 | 0, 0, 0 | 1.5 | 0 | 0.
    const std::string second = le_floats({0xC0000000, 0, 0, 0, 0, 0, 0x3FC00000, 0, 0});
    EXPECT_EQ(read_file(particle_path()),
              std::string(kHeaderTwo) +
                  le_floats({0x3F800000, 0x40000000, 0x40400000, 0, 0, 0xBF800000, 0x3F400000,
                             0xBF000000, 0x40200000}) +
                  second);
    // Writing leaves the store as it was.
    EXPECT_EQ(rain_store_count(g_rainDropStore), 2);
    EXPECT_EQ(files_in_dir(), std::vector<std::string>{"VLR1267.TMP"});
}

// The 250,001st drop starts a second block from the renderer's allocator; the
// file still holds one run of records in append order.
TEST_F(ParticleFileTest, SecondBlockKeepsBodyContiguous) {
    const int n = kRainBlockCapacity + 1;
    for (int i = 0; i < n; ++i) {
        rain_store_append(g_rainDropStore, {{float(i), 0, 0}, {0, 0, -1}, 1.0f, 0.0f, 0.0f});
    }
    ASSERT_NE(g_rainDropStore.first->next, nullptr);
    EXPECT_EQ(g_rainDropStore.first->count, kRainBlockCapacity);
    EXPECT_EQ(g_rainDropStore.last->count, 1);
    EXPECT_EQ(fake::live_bytes(),
              2 * (sizeof(rainDrop) * kRainBlockCapacity + sizeof(rainDropBlock)));
    for (const std::string& tag : fake::live_tags()) EXPECT_EQ(tag, "rain_emitter");

    ASSERT_TRUE(rain_write_particle_file(g_rainDropStore));
    const std::string file = read_file(particle_path());
    char header[kRainHeaderBufferSize];
    const std::size_t h = rain_particle_header(header, n);
    ASSERT_EQ(file.size(), h + sizeof(rainDrop) * n);
    EXPECT_EQ(file.compare(0, h, header), 0);
    EXPECT_NE(file.find("NumParticles=250001;"), std::string::npos);
    for (int i = 0; i < n; ++i) {
        float x;
        std::memcpy(&x, file.data() + h + sizeof(rainDrop) * i, 4);
        ASSERT_EQ(x, float(i)) << "record " << i;
    }
}

// Records go out in writes of at most 8000 records, block by block.
TEST_F(ParticleFileTest, RecordsAreWrittenInChunksOf8000) {
    struct Case {
        std::vector<int> blocks;
        std::vector<std::size_t> writes;
    };
    const std::size_t full = 8000 * sizeof(rainDrop);
    const Case cases[] = {
        {{8000}, {full}},
        {{8001}, {full, sizeof(rainDrop)}},
        {{16000, 3}, {full, full, 3 * sizeof(rainDrop)}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<rainDrop>> arrays;
        std::vector<rainDropBlock> blocks(c.blocks.size());
        for (std::size_t b = 0; b < c.blocks.size(); ++b) {
            arrays.emplace_back(static_cast<std::size_t>(c.blocks[b]));
            blocks[b] = {arrays.back().data(), kRainBlockCapacity, c.blocks[b],
                         b + 1 < blocks.size() ? &blocks[b + 1] : nullptr};
        }
        const rainDropStore store = {&blocks.front(), &blocks.back()};
        std::vector<std::size_t> writes;
        auto record = [](void* ctx, const void*, std::size_t bytes) {
            static_cast<std::vector<std::size_t>*>(ctx)->push_back(bytes);
            return true;
        };
        ASSERT_EQ(rain_write_particles(store, record, &writes), rainWriteResult::ok);
        ASSERT_FALSE(writes.empty());
        writes.erase(writes.begin());  // the header
        EXPECT_EQ(writes, c.writes);
    }
}

// An empty store gives a header-only file.
TEST_F(ParticleFileTest, EmptyStoreWritesHeaderOnly) {
    ASSERT_TRUE(rain_write_particle_file(g_rainDropStore));
    EXPECT_EQ(read_file(particle_path()),
              "Vellarix Particle File;Delimiter=;Version=1;NumParticles=0;Layout=3f,3f,1f,1f,1f;"
              "LayoutDescription=Position,Direction,Mass,DotProd,HiddenLength;");
}

// A symbolic link under the fixed name stays a link: its file (or the new
// name it points to) gets the particles. A link to a FIFO or a folder, or one
// another user planted in a shared sticky temporary folder, is refused; the
// link and what it points to are left as they were.
TEST_F(ParticleFileTest, SymbolicLinkIsFollowedOrRefusedNeverReplaced) {
    namespace fs = std::filesystem;
    const fs::path victim = dir_ / "victim";
    const fs::path fresh = dir_ / "created-through-the-link";
    const fs::path fifo = dir_ / "fifo";
    const fs::path folder = dir_ / "folder";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder);
    rain_store_append(g_rainDropStore, {{1, 2, 3}, {0, 0, -1}, 1.0f, 0.0f, 0.0f});
    char header[kRainHeaderBufferSize];
    const std::size_t size = rain_particle_header(header, 1) + sizeof(rainDrop);
    struct Case {
        fs::path target;
        bool ok;
    };
    const Case cases[] = {{victim, true}, {fresh, true}, {fifo, false}, {folder, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        { std::ofstream(victim) << "previous"; }
        fs::remove(fresh);
        fs::remove(particle_path());
        fs::create_symlink(c.target, particle_path());
        fake::reset();
        EXPECT_EQ(rain_write_particle_file(g_rainDropStore), c.ok);
        EXPECT_TRUE(fs::is_symlink(particle_path()));
        EXPECT_EQ(fs::read_symlink(particle_path()), c.target);
        if (c.ok) {
            EXPECT_EQ(read_file(c.target).size(), size);
        } else {
            EXPECT_TRUE(fake::has_message(
                true, "Could not open file for temporary storage of particles (error 5)\n"));
            EXPECT_TRUE(fs::is_fifo(fifo));
            EXPECT_TRUE(fs::is_empty(folder));
        }
        // No fresh file is left behind.
        for (const auto& e : fs::directory_iterator(dir_))
            EXPECT_EQ(e.path().filename().string().find("VLR1267.TMP."), std::string::npos)
                << e.path();
    }

    // The temporary folder shared by all (sticky, writable by anyone): a link
    // of another user is not followed.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    { std::ofstream(victim) << "previous"; }
    fs::remove(particle_path());
    fs::create_symlink(victim, particle_path());
    ASSERT_EQ(::lchown(particle_path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 01777), 0);
    EXPECT_FALSE(rain_write_particle_file(g_rainDropStore));
    ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
    EXPECT_EQ(read_file(victim), "previous");
    EXPECT_TRUE(fs::is_symlink(particle_path()));
}

// Failures report the expected message; a failed write leaves the previous
// file in place and no stray file behind.
TEST_F(ParticleFileTest, WriteFailureKeepsPreviousFile) {
    rain_store_append(g_rainDropStore, {{1, 2, 3}, {0, 0, -1}, 1.0f, 0.0f, 0.0f});
    ASSERT_TRUE(rain_write_particle_file(g_rainDropStore));
    const std::string previous = read_file(particle_path());
    for (int i = 0; i < 10; ++i) {
        rain_store_append(g_rainDropStore, {{1, 2, 3}, {0, 0, -1}, 1.0f, 0.0f, 0.0f});
    }

    struct Case {
        rlim_t limit;
        const char* message;
    };
    // The error code is ERROR_DISK_FULL (112): the file size limit was hit.
    const Case cases[] = {
        {50, "Could not write header of temporary particle file 112.\n"},
        {200, "Could not write to temporary particle file 112.\n"},
    };
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        fake::reset();
        rlimit lim = saved;
        lim.rlim_cur = c.limit;
        setrlimit(RLIMIT_FSIZE, &lim);
        const bool ok = rain_write_particle_file(g_rainDropStore);
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(fake::has_message(true, c.message));
        EXPECT_EQ(read_file(particle_path()), previous);
        EXPECT_EQ(files_in_dir(), std::vector<std::string>{"VLR1267.TMP"});
    }
    sigaction(SIGXFSZ, &old, nullptr);
}

TEST_F(ParticleFileTest, UnusableTemporaryDirectoryIsReported) {
    // A directory name too long for the 260-character buffer.
    setenv("TMPDIR", std::string(300, 'a').c_str(), 1);
    EXPECT_FALSE(rain_write_particle_file(g_rainDropStore));
    EXPECT_TRUE(fake::has_message(true, "GetTempPath failed with error 122.\n"));

    // The directory fits, but the file name does not: reported on stdout.
    setenv("TMPDIR", ("/" + std::string(250, 'a')).c_str(), 1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(rain_write_particle_file(g_rainDropStore));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GetTempFileName failed with error 111.\n");

    // A directory that does not exist.
    setenv("TMPDIR", (dir_ / "missing").c_str(), 1);
    EXPECT_FALSE(rain_write_particle_file(g_rainDropStore));
    EXPECT_TRUE(fake::has_message(
        true, "Could not open file for temporary storage of particles (error 2)\n"));
}

}  // namespace
