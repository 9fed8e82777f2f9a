// Hostile input for `patinova render`: malformed and oversized scenes, deep
// and long parameter texts, special files, images whose headers declare
// huge sizes, oversized frames and broken ini files. Every run is bounded by
// a CPU limit, a watchdog alarm and an address-space limit set in the child,
// so a hang or a memory blow-up fails the case instead of the machine; no
// case measures time.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

#include <gtest/gtest.h>

#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro and Clang through __has_feature. The second test is
// nested because a preprocessor without __has_feature could not parse its call on the same line as
// the defined() check.
constexpr bool kAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAsan = true;
#else
constexpr bool kAsan = false;
#endif
#else
constexpr bool kAsan = false;
#endif

// The cast comes before the shift because 3 << 30 is 3221225472, which does not fit a 32-bit int.
constexpr rlim_t kMemoryLimit = rlim_t(3) << 30;  // 3 GiB

// The defaults describe a run that never started, so a failed fork or wait shows up as exited ==
// false with signal 0.
struct Outcome {
    bool exited = false;  // false: killed by a signal (crash, watchdog, CPU limit)
    // Stays -1 unless the process exited. 120, 121 and 122 come from the child's own set-up in
    // run(): chdir, opening the streams and execv.
    int code = -1;
    int signal = 0;
    std::string err;
};

// Runs patinova with args in dir, stdout and stderr to files, under limits.
Outcome run(const std::vector<std::string>& args, const fs::path& dir) {
    // dir has to be absolute: the child opens this path after its chdir, while the parent opens it
    // from its own working directory.
    const fs::path errf = dir / ".stderr";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // _exit rather than exit, so that the forked copy of the test program does not flush the
        // parent's buffered output or run its exit handlers.
        if (::chdir(dir.c_str()) != 0) ::_exit(120);
        const int out = ::open("/dev/null", O_WRONLY);
        const int err = ::open(errf.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0) ::_exit(121);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // Resource limits and a pending alarm both survive execv, so setting them here binds the
        // program that replaces this child.
        struct rlimit cpu = {60, 60};
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::alarm(120);  // watchdog for runs that block without using the CPU
        if (kAsan) {
            // The sanitizer reserves a vast shadow address range; it checks
            // the resident size itself.
            std::string opts = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
            // Appended after a colon to keep the caller's options: "a=1" becomes
            // "a=1:hard_rss_limit_mb=3072". The figure equals kMemoryLimit in MiB.
            opts += (opts.empty() ? "" : ":") + std::string("hard_rss_limit_mb=3072");
            ::setenv("ASAN_OPTIONS", opts.c_str(), 1);
        } else {
            struct rlimit as = {kMemoryLimit, kMemoryLimit};
            ::setrlimit(RLIMIT_AS, &as);
        }
        // The pointers borrow from args, which stays alive in the child until execv replaces the
        // process. execv wants non-const pointers but does not write through them, and it needs
        // the closing null.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(PATINOVA_BIN));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(PATINOVA_BIN, argv.data());
        ::_exit(122);
    }
    Outcome o;
    int status = 0;
    // Waiting comes before reading the file, so the text read below is complete.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return o;
    o.exited = WIFEXITED(status);
    o.code = o.exited ? WEXITSTATUS(status) : -1;
    o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    std::ifstream in(errf);
    o.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Removed because listing() would otherwise report it as something the run left behind.
    fs::remove(errf);
    return o;
}

// Builds length, type, data and checksum. The length counts the data alone, while the CRC covers
// type and data, so an empty IEND chunk is 12 bytes with length 0. type must be four characters.
std::string png_chunk(const char* type, const std::string& data) {
    std::string c;
    // PNG numbers are big-endian: 100000 is 0x000186a0 and is written as 00 01 86 a0.
    const auto be32 = [&c](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) c.push_back(char((v >> s) & 0xff));
    };
    be32(std::uint32_t(data.size()));
    const std::string body = std::string(type) + data;
    c += body;
    be32(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    return c;
}

// A valid PNG header declaring width x height RGB pixels, with almost no data.
std::string tiny_png(std::uint32_t width, std::uint32_t height) {
    std::string ihdr;
    for (std::uint32_t v : {width, height})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(char((v >> s) & 0xff));
    // The explicit length keeps the zero bytes, which would end a plain C string. With the two
    // sizes this makes the 13 bytes of an IHDR: 8 bits per channel, RGB, no interlacing.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    const unsigned char idat[] = {0x78, 0x9c, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01};
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
           png_chunk("IDAT", std::string(reinterpret_cast<const char*>(idat), sizeof idat)) +
           png_chunk("IEND", "");
}

std::string tiny_tga(std::uint16_t width, std::uint16_t height) {
    // A TGA header is 18 bytes. Whatever size it declares, only 30 bytes follow, enough for ten
    // 24-bit pixels.
    std::string t(18, '\0');
    t[2] = 2;  // uncompressed true colour
    // Sizes are 16-bit little-endian, so 65535 is the largest a TGA can declare.
    t[12] = char(width & 0xff);
    t[13] = char(width >> 8);
    t[14] = char(height & 0xff);
    t[15] = char(height >> 8);
    t[16] = 24;
    return t + std::string(30, '\0');
}

// The file size field is honest (54 header bytes plus 30 data bytes), so only the declared
// dimensions disagree with the content.
std::string tiny_bmp(std::int32_t width, std::int32_t height) {
    std::string b = "BM";
    auto le = [&b](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(char((v >> (8 * i)) & 0xff));
    };
    le(54 + 30, 4);
    le(0, 4);
    le(54, 4);
    le(40, 4);
    le(std::uint32_t(width), 4);
    le(std::uint32_t(height), 4);
    le(1, 2);
    le(24, 2);
    // The remaining 24 bytes of the 40-byte info header, from compression to the colour counts;
    // zero means uncompressed with no palette.
    for (int i = 0; i < 6; ++i) le(0, 4);
    return b + std::string(30, '\0');
}

// n must not be negative: converted to size_t it would ask reserve for an impossible size.
std::string repeat(const std::string& s, int n) {
    std::string r;
    r.reserve(s.size() * std::size_t(n));
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

struct BadInput : pv_test::ScratchTest {
    void SetUp() override {
        fs::create_directories(dir / "cfg");
        put("cube.obj", "v 0 0 0\nv 100 0 0\nv 100 100 0\nv 0 100 0\nf 1 2 3\nf 1 3 4\n");
        // Opening a FIFO for reading blocks until a writer appears, and none does here. Such a
        // hang uses no CPU time, so only the alarm would end it.
        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
        // Reading this to its end would never finish. As it is a link, the program has to judge
        // the target's type.
        fs::create_symlink("/dev/zero", dir / "zero");
        // The links point at each other, so resolving either fails. The first can be made before
        // its target exists.
        fs::create_symlink(dir / "loop2", dir / "loop1");
        fs::create_symlink(dir / "loop1", dir / "loop2");
        put("huge.png", tiny_png(100000, 100000));
        // Within the pixel limit, but far more pixels than its bytes can hold.
        put("wide.png", tiny_png(16000, 16000));
        // One row stands in for 100000000 vertices. Three numbers of at least one digit plus a
        // separator take 6 bytes, which gives the 600000000 bytes expected in the millions.json
        // case.
        put("millions.ply", "ply\nformat ascii 1.0\nelement vertex 100000000\n"
                            "property float x\nproperty float y\nproperty float z\nend_header\n"
                            "0 0 0\n");
        put("millions.json", R"({"objects": [{"mesh": "millions.ply"}]})");
        put("huge.tga", tiny_tga(65535, 65535));
        put("huge.bmp", tiny_bmp(30000, 30000));
        // Left open after a comma, so each scene below adds one more member and the closing brace.
        const std::string facade = R"({"objects": [{"mesh": "builtin:facade"}], )";
        // Valid JSON syntax, but far above the largest double, about 1.8e308.
        put("fov.json", facade + R"("camera": {"fov": 1e400}})");
        put("deep.json",
            facade + R"("parameters": {"x": )" + repeat("[", 100000) + repeat("]", 100000) + "}}");
        // Long instead of deep: 1000001 values in a single string.
        put("commas.json",
            facade + R"("parameters": {"Occluded Color": ")" + repeat("1,", 1000000) + "1\"}}");
        // To the JSON parser this is one flat string; the 40000 levels appear only when the
        // parameter text itself is parsed.
        put("nested.json", facade + R"("parameters": {"Iradius": ")" +
                               repeat("@constant(Color=", 40000) + "1" + repeat(")", 40000) +
                               "\"}}");
        put("fifomesh.json", R"({"objects": [{"mesh": "fifo"}]})");
        put("noend.ply",
            "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
            "property float y\nproperty float z\n0 0 0\n1 0 0\n0 1 0\n");
        put("noend.json", R"({"objects": [{"mesh": "noend.ply"}]})");
        put("zeromesh.json", R"({"objects": [{"mesh": "zero"}]})");
        put("samples.json", facade + R"("image": {"width": 8, "height": 8}, )" +
                                R"("parameters": {"Samples": -5}})");
        // A marker: listing() records this file's contents, so even a truncated or rewritten
        // output is noticed.
        put("out.png", "previous contents");
    }
    void put(const std::string& name, const std::string& text) { scratch.write(name, text); }
    // Maps each name directly in dir to its kind, without descending into cfg. Only out.png is
    // read, since reading the fifo or zero would hang the test itself.
    std::map<std::string, std::string> listing() const {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(dir)) {
            // The link test comes first because is_regular_file follows links, and loop1 and loop2
            // have no target to resolve.
            std::string what = e.is_symlink() ? "link" : e.is_regular_file() ? "file" : "other";
            if (e.path().filename() == "out.png") {
                std::ifstream in(e.path(), std::ios::binary);
                what.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            files[e.path().filename().string()] = what;
        }
        return files;
    }
};

// Each bad input: one error line naming what is wrong, a non-zero exit, the
// output file as it was and nothing left behind.
TEST_F(BadInput, EachIsAnsweredWithOneMessageAndLeavesTheOutputAlone) {
    const std::string small_w = "--width", small_h = "--height";
    struct Case {
        std::vector<std::string> args;
        // Text that must occur somewhere in the error output.
        const char* expect;
    };
    // The command-line nesting stops at 7000 levels because Linux caps one argument at 128 KiB:
    // 7000 times 17 characters is about 119000 bytes. The 40000 levels of nested.json would make
    // execv fail and the child exit with 122.
    const Case cases[] = {
        {{"fov.json"}, "number overflow"},
        {{"deep.json"}, "nested deeper than"},
        {{"deep.json", "--renderer", "vray"}, "nested deeper than"},
        {{"commas.json"}, "Occluded Color"},
        {{"nested.json"}, "nested deeper than 32"},
        {{"--set", "Iradius=" + repeat("@constant(Color=", 7000) + "1" + repeat(")", 7000)},
         "nested deeper than 32"},
        {{"zero"}, "not a regular file"},
        {{"fifo"}, "not a regular file"},
        {{"loop1"}, "symbolic links"},
        {{"cfg"}, "is a directory"},
        {{"fifomesh.json"}, "fifo"},
        {{"zeromesh.json"}, "zero"},
        {{"noend.json"}, "end_header"},
        {{"--set", "valuesInFile=huge.png", "--set", "useFile=1"}, "100000 x 100000"},
        {{"--set", "valuesInFile=wide.png", "--set", "useFile=1"},
         "16000 x 16000 pixels cannot be in a"},
        {{"millions.json"}, "declares elements needing at least 600000000 bytes"},
        {{"--set", "valuesInFile=huge.tga", "--set", "useFile=1"}, "65535 x 65535"},
        {{"--submap", "CleanMap=Bitmap(Filename=huge.bmp)"}, "30000 x 30000"},
        {{"--set", "valuesInFile=zero", "--set", "useFile=1"}, "not a regular file"},
        {{"--set", "valuesInFile=fifo", "--set", "useFile=1"}, "not a regular file"},
        {{"--width", "65536", "--height", "65536"}, "65536 x 65536"},
        {{"--renderer", "vray", "--width", "65536", "--height", "65536"}, "65536 x 65536"},
        {{"--renderer", "scanline", "--width", "65536", "--height", "65536"}, "65536 x 65536"},
    };
    // Taken once, so every case is held to the state before the first run.
    const auto before = listing();
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        for (const char* a : {"-o", "out.png", "--threads", "2", "--no-progress"})
            args.push_back(a);
        // Cut to 60 characters because some arguments are over 100000 long.
        std::string shown = c.args[0].substr(0, 60);
        for (std::size_t i = 1; i < c.args.size(); ++i) shown += " " + c.args[i].substr(0, 60);
        SCOPED_TRACE(shown);
        const Outcome o = run(args, dir);
        ASSERT_TRUE(o.exited) << "killed by signal " << o.signal << "\n" << o.err.substr(0, 2000);
        EXPECT_NE(o.code, 0);
        int error_lines = 0;
        std::istringstream lines(o.err);
        for (std::string line; std::getline(lines, line);)
            if (line.find("error") != std::string::npos) ++error_lines;
        EXPECT_EQ(error_lines, 1) << o.err.substr(0, 2000);
        // rfind with position 0 matches only at the very start, so nothing may be printed before
        // the error.
        EXPECT_EQ(o.err.rfind("patinova: error: ", 0), 0u) << o.err.substr(0, 2000);
        EXPECT_NE(o.err.find(c.expect), std::string::npos) << o.err.substr(0, 2000);
        // Keeps the message from echoing the huge input back.
        EXPECT_LT(o.err.size(), 1000u);
        EXPECT_EQ(listing(), before);
    }
}

// Ini files holding values no control could set, and special files where
// the ini files belong: the render goes ahead with safe values, without
// blocking, and writes its image. A defaults file that cannot be read in the
// folder given with --config-dir stops the render instead (exit 1, nothing
// written), with the file named.
TEST_F(BadInput, BrokenIniFilesGiveASafeRender) {
    struct Case {
        const char* file;
        const char* text;  // nullptr: a special file under the name
        std::vector<std::string> args;
        const char* warning = nullptr;  // a line the log must show
        int code = 0;
    };
    // -3.5e38 is finite as a double but beyond the float range of about 3.4e38, and 2147483647 is
    // the largest 32-bit int.
    const Case cases[] = {
        {"patinova-preset-06.ini",
         "[MAINPRESET]\naospread=-3.5e38\n",
         {"--preset", "6"},
         "warning: cfg/patinova-preset-06.ini: [MAINPRESET] aospread=-3.5e38 is outside"},
        {"patinova-preset-06.ini",
         "[MAINPRESET]\naospread=-inf\nfalloff=nan\n",
         {"--preset", "6", "--renderer", "vray"}},
        {"patinova.ini",
         "[IGNOREALLDEFAULTVALUES]\nDummy=0\n[MAINDEFAULTS]\nbiasz=nan\n"
         "[TOPDEFAULTS]\nsamples=2147483647\nclean-red=inf\n",
         {"--renderer", "vray"},
         "warning: cfg/patinova.ini: [TOPDEFAULTS] samples=2147483647 is outside"},
        {"patinova.ini",
         "[IGNOREALLDEFAULTVALUES]\nDummy=0\n[MAINDEFAULTS]\naospread=-3.5e38\n"
         "[TOPDEFAULTS]\nsamples=2147483647\n",
         {"--preset", "1"}},
        {"patinova.ini", nullptr, {"--preset", "1"},
         "error: cannot read the defaults file 'cfg/patinova.ini': it is not a regular file", 1},
        {"patinova-preset-06.ini", nullptr, {"--preset", "6", "--renderer", "vray"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + (c.text ? c.text : "(special file)"));
        // Rebuilt for each case so that an ini file from the previous one cannot influence this
        // run.
        fs::remove_all(dir / "cfg");
        fs::create_directories(dir / "cfg");
        if (c.text != nullptr)
            put(std::string("cfg/") + c.file, c.text);
        else
            ASSERT_EQ(::mkfifo((dir / "cfg" / c.file).c_str(), 0600), 0);
        // Without this, an image from an earlier case would pass for this run's output.
        fs::remove(dir / "ok.png");
        std::vector<std::string> args = {"render", "--config-dir", "cfg", "-o",
                                         "ok.png", "--width",      "8",   "--height",
                                         "8",      "--threads",    "2",   "--no-progress"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = run(args, dir);
        ASSERT_TRUE(o.exited) << "killed by signal " << o.signal << "\n" << o.err.substr(0, 2000);
        EXPECT_EQ(o.code, c.code) << o.err;
        // Checks both directions: an image must exist after an expected success and must be absent
        // after an expected failure.
        EXPECT_EQ(fs::is_regular_file(dir / "ok.png"), c.code == 0);
        if (c.warning != nullptr) {
            EXPECT_NE(o.err.find(c.warning), std::string::npos) << o.err;
        }
    }

    // A sample count outside 1 to 1024 in a scene is rendered as given, with a warning.
    fs::remove(dir / "ok.png");
    // The 8 x 8 size comes from the scene file here, not from the command line.
    const Outcome o = run({"render", "samples.json", "-o", "ok.png", "--no-progress"}, dir);
    ASSERT_TRUE(o.exited);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.err.find("warning: \"Samples\" is -5"), std::string::npos) << o.err;
}

}  // namespace
