// PNGs written by our encoder: the same file as OpenImageIO's writer made
// before (pixels, chunks) for every kind of value, whatever the pieces, and
// nothing left behind when a write fails. The sRGB curve gives OpenImageIO's
// floats bit for bit.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_folder_test.h"
#include "pv/image_file.h"
#include "pv/image_io.h"
#include "pv/layered_image.h"
#include "pv/png_file.h"
#include "pv/srgb_curve.h"

namespace pv {
namespace {

namespace fs = std::filesystem;

// Encodes images full of difficult values and checks the PNGs against what the image library makes
// of the same floats. awkward_values() supplies most of the pixels, a PngImage points at them
// without owning them, write_png_file() or encode_png() produces the PNG, and decode() or
// chunks_but_pixels() takes it apart again. reference_png() builds the counterpart through the
// library. Other tests cover refused input, strides, 16-bit grey, stated colour spaces and writes
// cut short by FileSizeLimit; names() lists the folder to show what stayed behind. `oiio`, `dir`
// and path() are inherited from ImageFolderTest.
struct PngFiles : ImageFolderTest {
    PngFiles() : ImageFolderTest("pv_png_") {}
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
        return n;
    }
    // The file's pixels as OpenImageIO reads them (colours as stored).
    std::vector<float> decode(const std::string& file, ImageFileSpec* image_desc) const {
        // A failed read is only recorded here, as gtest's ASSERT macros need a function returning
        // void. The caller then gets whatever pixels were filled in, so it must compare sizes
        // before indexing them.
        std::vector<float> px;
        std::string why;
        EXPECT_EQ(oiio->read(file, true, true, image_desc, nullptr, nullptr, &px, &why),
                  ImageFileResult::ok)
            << file << ": " << why;
        return px;
    }
};

// Every chunk but the pixels (IDAT): type and contents.
std::vector<std::string> chunks_but_pixels(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    // Starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the contents
    // and a 4-byte checksum, hence 12 bytes besides the contents: a chunk with 13 bytes of
    // contents moves i on by 25. The list keeps the file's order, so comparing two lists compares
    // that too.
    for (std::size_t i = 8; i + 12 <= d.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(d.data() + i);
        // The length is big-endian. The top byte is widened first, because shifting an int of 128
        // or more by 24 would overflow it.
        const std::size_t n = (std::size_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        const std::string type = d.substr(i + 4, 4);
        if (type != "IDAT") out.push_back(type + ":" + d.substr(i + 8, n));
        i += 12 + n;
    }
    return out;
}

// Values of every kind: special floats, the rounding ties k + 0.5 of 255
// and their neighbours, out of range, then plain ones; the specials start
// `shift` values in, so that images of different sizes see them in
// different channels and row positions.
std::vector<float> awkward_values(std::size_t count, unsigned shift) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> v = {std::nanf(""), -std::nanf(""),
                            inf,           -inf,
                            -0.0f,         0.0f,
                            1.0f,          -1.0f,
                            2.0f,          1e-40f,
                            3e38f,         -3e38f,
                            0.0031308f,    std::nextafter(0.0031308f, 1.0f),
                            0.5f / 255,    std::nextafter(0.5f / 255, 0.0f)};
    for (int k = 0; k < 255; ++k) {
        const float t = (k + 0.5f) / 255.0f;
        v.insert(v.end(), {t, std::nextafter(t, 0.0f), std::nextafter(t, 1.0f)});
    }
    // Seeded with the shift, so the same arguments give the same values in every run.
    std::mt19937 rng(shift);
    std::uniform_real_distribution<float> u(-0.1f, 1.1f);
    while (v.size() < count + shift) v.push_back(u(rng));
    // Moves the last `shift` values to the front. For the 3 x 5 image with 4 channels, count is 60
    // and shift is 7: the list has 781 values before any random one is needed, so 7 ties or
    // neighbours come first, then the 16 specials, then 37 more ties and neighbours.
    std::rotate(v.begin(), v.end() - shift, v.end());
    v.resize(count);
    return v;
}

// The reference: what the image code did before our encoder, through
// OpenImageIO: the sRGB conversion of the colours as given, then not
// finite -> 0 and clamping, then its 8-bit PNG writer.
bool reference_png(const ImageFileBackend& oiio, const std::string& file, const PngImage& image,
                   std::string* why) {
    const int n = image.width * image.height, nc = image.channels;
    std::vector<float> data(image.pixels, image.pixels + std::size_t(n) * nc);
    if (image.srgb_curve) {
        // The library's conversion is given packed RGB, so the colours are copied out and back,
        // and an alpha value stays in `data` unconverted.
        std::vector<float> rgb(std::size_t(n) * 3);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) rgb[3 * i + k] = data[std::size_t(nc) * i + k];
        if (!oiio.linear_to_srgb(rgb.data(), image.width, image.height, why)) return false;
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) data[std::size_t(nc) * i + k] = rgb[3 * i + k];
    }
    // The test for finite values has to come first: std::min and std::max in this order would let
    // a NaN through, and positive infinity would clamp to 1 instead of becoming 0.
    for (float& f : data) f = std::isfinite(f) ? std::min(std::max(f, 0.0f), 1.0f) : 0.0f;
    ImageFileWrite how;
    how.image_desc.x = image.x;
    how.image_desc.y = image.y;
    how.image_desc.width = image.width;
    how.image_desc.height = image.height;
    how.image_desc.nchannels = nc;
    how.image_desc.channels = {"R", "G", "B", "A"};
    // Cuts the names to the channel count: with three channels "A" goes, and alpha_channel below
    // is -1.
    how.image_desc.channels.resize(std::size_t(nc));
    how.uint8 = true;
    how.alpha_channel = nc == 4 ? 3 : -1;
    how.color_space = image.color_space == PngColorSpace::srgb     ? "sRGB"
                      : image.color_space == PngColorSpace::linear ? "linear"
                                                                   : "";
    return oiio.write(file, file, how, data.data(), why) == ImageFileResult::ok;
}

TEST_F(PngFiles, SameFileAsTheImageLibraryWroteBesidesTheCompression) {
    const struct {
        int width, height, channels;
        bool srgb;
        PngColorSpace space;
        int x, y;
    } cases[] = {
        {1, 1, 4, false, PngColorSpace::unstated, 0, 0},
        {3, 5, 4, true, PngColorSpace::srgb, 7, 2},
        {5, 3, 3, true, PngColorSpace::srgb, 0, 0},  // 15 values a row: 3 rounded singly
        {7, 4, 3, false, PngColorSpace::linear, 1, 9},
        {1, 300, 3, true, PngColorSpace::unstated, 0, 0},  // every value rounded singly
        {1, 300, 3, false, PngColorSpace::unstated, 0, 0},
        {4099, 3, 4, true, PngColorSpace::unstated, 0, 0},   // rows of 16 KB
        {1021, 301, 3, false, PngColorSpace::linear, 0, 0},  // several pieces
        {700, 400, 4, true, PngColorSpace::srgb, 0, 0},
    };
    for (const auto& c : cases) {
        // The last letter keeps the two 1 x 300 cases in separate files.
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                                 std::to_string(c.channels) + (c.srgb ? "s" : "l");
        // The shift comes from the width and the channel count, so the specials start at index 8
        // for width 4099 (4099 % 7 + 4) and at index 9 for width 1021 (1021 % 7 + 3).
        const std::vector<float> values = awkward_values(
            std::size_t(c.width) * c.height * c.channels, unsigned(c.width % 7 + c.channels));
        PngImage image;
        image.width = c.width;
        image.height = c.height;
        image.channels = c.channels;
        image.pixels = values.data();
        image.srgb_curve = c.srgb;
        image.color_space = c.space;
        image.x = c.x;
        image.y = c.y;
        std::string why;
        ASSERT_TRUE(write_png_file(path(name + ".png"), image, &why)) << name << ": " << why;
        ASSERT_TRUE(reference_png(*oiio, path(name + ".ref.png"), image, &why))
            << name << ": " << why;
        ImageFileSpec ours, ref;
        const std::vector<float> a = decode(path(name + ".png"), &ours);
        const std::vector<float> b = decode(path(name + ".ref.png"), &ref);
        EXPECT_EQ(ours.width, c.width) << name;
        EXPECT_EQ(ours.nchannels, c.channels) << name;
        EXPECT_EQ(ours.x, c.x) << name;
        EXPECT_EQ(ours.y, ref.y) << name;
        ASSERT_EQ(a.size(), b.size()) << name;
        // Counted first and checked once, so that a wrong encoder gives one message instead of one
        // for each of up to 1.12 million values.
        std::size_t differ = 0;
        for (std::size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
        EXPECT_EQ(differ, 0u) << name;
        // Two correct encoders may compress differently, so IDAT is left to the pixel comparison
        // above. The other chunks must match byte for byte and in the same order.
        EXPECT_EQ(chunks_but_pixels(path(name + ".png")),
                  chunks_but_pixels(path(name + ".ref.png")))
            << name;
    }
}

TEST_F(PngFiles, AnyPiecesDecodeToTheSamePixelsAndTheSameBytesEachTime) {
    const int w = 613, h = 467;  // about 1.1 MB of rows: several automatic pieces
    const std::vector<float> values = awkward_values(std::size_t(w) * h * 4, 3);
    PngImage image;
    image.width = w;
    image.height = h;
    image.pixels = values.data();
    image.srgb_curve = true;
    // Pixels of the first round, the one-piece encoding, to which the later rounds must decode.
    // The bytes may differ from one piece size to the next, so between rounds only pixels are
    // compared.
    std::vector<float> first;
    // Neither 7 nor 100 divides 467: pieces of 7 rows leave 5 over and pieces of 100 leave 67, so
    // a short last piece is covered.
    for (const int rows : {h, 0, 1, 7, 100}) {  // one piece (serial), automatic, ...
        PngEncoding encoding;
        encoding.piece_rows = rows;
        std::vector<unsigned char> bytes, again;
        std::string why;
        ASSERT_TRUE(encode_png(image, encoding, &bytes, &why)) << why;
        ASSERT_TRUE(encode_png(image, encoding, &again, &why)) << why;
        EXPECT_EQ(bytes, again) << rows;
        const std::string file = path("p" + std::to_string(rows) + ".png");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ImageFileSpec image_desc;
        const std::vector<float> px = decode(file, &image_desc);
        ASSERT_EQ(px.size(), values.size()) << rows;
        if (first.empty())
            first = px;
        else
            EXPECT_TRUE(px == first) << "piece rows " << rows;
    }
}

TEST_F(PngFiles, MalformedImagesAreRefused) {
    // Twelve floats are enough, because these images must be refused before their pixels are read.
    // A width of 1 << 30 with 4 channels would mean 2^32 values, more than a 32-bit count can
    // hold.
    const float px[12] = {};
    const struct {
        int width, height, channels;
        const float* pixels;
        const char* expect;
    } cases[] = {
        {0, 1, 4, px, "empty"},           {1, 1, 4, nullptr, "empty"},
        {1, -2, 4, px, "empty"},          {1, 1, 2, px, "3 (RGB) or 4 (RGBA)"},
        {1 << 30, 1, 4, px, "too large"},
    };
    for (const auto& c : cases) {
        PngImage image;
        image.width = c.width;
        image.height = c.height;
        image.channels = c.channels;
        image.pixels = c.pixels;
        std::string why;
        EXPECT_FALSE(write_png_file(path("bad.png"), image, &why)) << c.expect;
        EXPECT_NE(why.find(c.expect), std::string::npos) << why;
    }
    // Neither a target nor a temporary may remain from the refusals.
    EXPECT_TRUE(names().empty());
}

// Pixels read with a stride (RGB of RGBA texels, one channel of four as
// 16-bit grey) give the bytes of the same values packed, the rounding of a
// row's last values included (613 x 3 is not a multiple of 4); a stride
// shorter than a pixel is refused.
TEST_F(PngFiles, AStrideWritesTheFirstChannelsOfWiderPixels) {
    const int w = 613, h = 37;
    const std::vector<float> wide = awkward_values(std::size_t(w) * h * 4, 5);
    const struct {
        int channels, bits, offset;
        bool srgb;
    } cases[] = {{3, 8, 0, true}, {3, 8, 0, false}, {1, 16, 1, false}, {1, 8, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
        std::vector<float> packed;
        // Picks out by hand what the encoder must pick with its stride: for the case with offset
        // 1, floats 1, 5, 9 and so on.
        for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
            for (int k = 0; k < c.channels; ++k) packed.push_back(wide[4 * i + c.offset + k]);
        PngImage image;
        image.width = w;
        image.height = h;
        image.channels = c.channels;
        image.bits = c.bits;
        image.srgb_curve = c.srgb;
        image.pixels = packed.data();
        std::vector<unsigned char> expected, strided;
        std::string why;
        ASSERT_TRUE(encode_png(image, PngEncoding{}, &expected, &why)) << why;
        // Only the start and the stride change between the two encodings. The stride counts floats
        // from one pixel to the next; offset plus channels stays within 4 in these cases, so the
        // last pixel still ends inside `wide`.
        image.pixels = wide.data() + c.offset;
        image.pixel_stride = 4;
        ASSERT_TRUE(encode_png(image, PngEncoding{}, &strided, &why)) << why;
        EXPECT_TRUE(strided == expected);
    }
    PngImage image;
    image.width = image.height = 1;
    image.channels = 3;
    image.pixels = wide.data();
    // With three channels, a step of 2 would make neighbouring pixels overlap.
    image.pixel_stride = 2;
    std::vector<unsigned char> bytes;
    std::string why;
    EXPECT_FALSE(encode_png(image, PngEncoding{}, &bytes, &why));
    EXPECT_NE(why.find("stride"), std::string::npos) << why;
}

// 16-bit grey: every value read back to the nearest 1/65535, finer than a
// byte could hold; 16 bits with colours, or the sRGB curve on grey, refused.
TEST_F(PngFiles, SixteenBitGreyKeepsValuesFinerThanAByte) {
    const int w = 7, h = 3;
    std::vector<float> v(w * h);
    // 21 values from 0.5 to 0.51 in steps of 0.0005. That is about 33 steps of a 16-bit sample but
    // only about an eighth of an 8-bit step: values 10 and 11, 0.505 and 0.5055, would both round
    // to byte 129.
    for (int i = 0; i < w * h; ++i) v[i] = float(i) / float(w * h - 1) * 0.01f + 0.5f;
    v[1] = -1.0f;  // clamped
    v[2] = 2.0f;
    PngImage image;
    image.width = w;
    image.height = h;
    image.channels = 1;
    image.bits = 16;
    image.pixels = v.data();
    std::string why;
    ASSERT_TRUE(write_png_file(path("grey.png"), image, &why)) << why;
    pv::Image back;
    ASSERT_TRUE(pv::read_image(path("grey.png"), &back, &why)) << why;
    ASSERT_EQ(back.width, w);
    ASSERT_EQ(back.height, h);
    for (int i = 0; i < w * h; ++i) {
        const float expect = std::min(1.0f, std::max(0.0f, v[i]));
        // Rounding to the nearest sample is off by at most half a 16-bit step; the extra 1e-7
        // allows for float error.
        EXPECT_NEAR(back.pixels[i].r, expect, 0.5f / 65535.0f + 1e-7f) << i;
        EXPECT_EQ(back.pixels[i].g, back.pixels[i].r);
    }
    // Neighbouring values 1/2100 apart stay apart (a byte would merge them).
    EXPECT_NE(back.pixels[10].r, back.pixels[11].r);

    const struct {
        int channels, bits;
        bool srgb;
        const char* expect;
    } bad[] = {{3, 16, false, "1 (grey)"}, {1, 12, false, "8 or 16 bits"},
               {1, 8, true, "sRGB curve"}};
    for (const auto& b : bad) {
        PngImage i = image;
        i.channels = b.channels;
        i.bits = b.bits;
        i.srgb_curve = b.srgb;
        // Four values a pixel are enough for both channel counts in the table, so the pixels are
        // never too few for the format asked for.
        std::vector<float> px(std::size_t(w * h * 4), 0.5f);
        i.pixels = px.data();
        EXPECT_FALSE(write_png_file(path("bad.png"), i, &why)) << b.expect;
        EXPECT_NE(why.find(b.expect), std::string::npos) << why;
    }
}

// Files may grow to `bytes` only while this lives; writing more fails
// (EFBIG) instead of stopping the process.
struct FileSizeLimit {
    // The limit and the signal handler belong to the whole process. While an object lives, files
    // written by other threads, or test output redirected to a file, are capped as well.
    rlimit old{};
    void (*old_handler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        // The signal is ignored before the limit drops, and its handler comes back only after the
        // limit is lifted. In the other order a write could meet the limit while the signal's
        // default action, ending the process, is in force.
        old_handler = signal(SIGXFSZ, SIG_IGN);
        rlimit r = old;
        // Only the soft limit is lowered. An unprivileged process may raise that again up to the
        // hard limit, but could not raise a hard limit once lowered, and the destructor could then
        // not restore it.
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, old_handler);
    }
};

// Whole-frame PNGs, like region PNGs, state their colour space: viewers and
// compositors read an sRGB image as sRGB and a linear one as linear.
TEST_F(PngFiles, WholeFramesStateTheirColourSpace) {
    const std::vector<Color4f> rgba(6, Color4f{0.25f, 0.5f, 0.75f, 1.0f});
    std::string why;
    ASSERT_TRUE(write_srgb_image(path("srgb.png"), 3, 2, rgba.data(), &why)) << why;
    ASSERT_TRUE(write_image(path("linear.png"), 3, 2, rgba.data(), &why)) << why;
    // Entries read "type:contents", so the colon is compared too and the contents are ignored.
    auto has = [](const std::vector<std::string>& chunks, const std::string& type) {
        for (const std::string& c : chunks)
            if (c.compare(0, type.size() + 1, type + ":") == 0) return true;
        return false;
    };
    const std::vector<std::string> srgb = chunks_but_pixels(path("srgb.png"));
    EXPECT_TRUE(has(srgb, "sRGB"));
    EXPECT_TRUE(has(srgb, "cHRM"));
    const std::vector<std::string> linear = chunks_but_pixels(path("linear.png"));
    EXPECT_FALSE(has(linear, "sRGB"));
    // gAMA stores gamma times 100000 as four big-endian bytes: 0x000186a0 is 100000, a gamma of 1.
    // The bytes are appended one at a time because a string built from a plain literal would end
    // at the zero byte.
    const std::string gamma_one = std::string("gAMA:") + '\0' + '\x01' + '\x86' + '\xa0';
    EXPECT_NE(std::find(linear.begin(), linear.end(), gamma_one), linear.end());
}

TEST_F(PngFiles, AFailedWriteLeavesNothingAndKeepsTheOldFile) {
    const int w = 300, h = 200;
    const std::vector<float> noise = awkward_values(std::size_t(w) * h * 4, 5);
    std::vector<Color4f> rgba(std::size_t(w) * h);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = {noise[4 * i], noise[4 * i + 1], noise[4 * i + 2], noise[4 * i + 3]};
    LayeredImage layered;
    layered.frame_width = w;
    layered.frame_height = h;
    layered.window = {0, 0, w, h};
    layered.channels = {"R", "G", "B", "A"};
    layered.pixels = noise;
    // Runs while the size limit is in force; its 13 bytes fit well within 4096.
    auto keep = [&](const std::string& name) { std::ofstream(path(name)) << "the old image"; };
    auto kept = [&](const std::string& name) {
        std::ifstream in(path(name));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string old = "the old image";
    std::string why;
    {
        FileSizeLimit limit(4096);  // far below the noise's compressed size
        PngImage image;
        image.width = w;
        image.height = h;
        image.pixels = noise.data();
        // Nothing was at this path before, so after the failure there must be no file at all, not
        // even a partial one.
        EXPECT_FALSE(write_png_file(path("direct.png"), image, &why));
        EXPECT_NE(why.find("cannot write the file"), std::string::npos) << why;
        EXPECT_FALSE(fs::exists(path("direct.png")));

        keep("plain.png");
        // Two writers fail in turn over the same existing file, and its text is checked after
        // both. A writer that opened the target directly would already have truncated it when the
        // limit struck.
        EXPECT_FALSE(write_image(path("plain.png"), w, h, rgba.data(), &why));
        EXPECT_EQ(why.find("cannot write '" + path("plain.png") + "': "), 0u) << why;
        EXPECT_FALSE(write_srgb_image(path("plain.png"), w, h, rgba.data(), &why));
        EXPECT_EQ(kept("plain.png"), old);

        keep("layered.png");
        EXPECT_FALSE(write_layered_image(path("layered.png"), layered, Transfer::srgb, &why));
        EXPECT_EQ(why.find("cannot write '" + path("layered.png") + "': "), 0u) << why;
        EXPECT_EQ(kept("layered.png"), old);
    }
    // The target is a folder: refused before a temporary is written.
    fs::create_directory(path("folder.png"));
    // The size limit ended with the block above, so this refusal has to come from the target
    // itself.
    EXPECT_FALSE(write_image(path("folder.png"), w, h, rgba.data(), &why));
    EXPECT_NE(why.find("it is a directory"), std::string::npos) << why;
    // Directory order is unspecified, hence the sort. Comparing the whole list also rules out
    // leftover temporaries and direct.png.
    std::vector<std::string> left = names();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"folder.png", "layered.png", "plain.png"}));
}

TEST_F(PngFiles, SrgbCurveGivesTheImageLibrarysFloats) {
    // Special values and a spread of bit patterns over all floats.
    std::vector<float> values = awkward_values(600, 11);
    // The counter has 64 bits because a 32-bit one would wrap before reaching 2^32. The odd step
    // varies the low bits as well as the high ones and gives 1,049,345 patterns, with negative
    // numbers, subnormals and NaNs among them.
    for (std::uint64_t bits = 0; bits < (std::uint64_t(1) << 32); bits += 4093) {
        const std::uint32_t b = std::uint32_t(bits);
        float f;
        std::memcpy(&f, &b, sizeof f);
        values.push_back(f);
    }
    while (values.size() % 12 != 0) values.push_back(0.25f);
    // The padding to a multiple of 12 lets the same list divide evenly into pixels of three
    // channels and of four. The library gets it as one row of n RGB pixels.
    const int n = int(values.size() / 3);
    std::vector<float> expected = values;
    std::string why;
    ASSERT_TRUE(oiio->linear_to_srgb(expected.data(), n, 1, &why)) << why;
    // Comparing with == would not do: a NaN differs from itself, and -0 equals 0.
    auto same_bits = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    std::size_t differ = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
        differ += !same_bits(linear_to_srgb_value(values[i]), expected[i]);
    EXPECT_EQ(differ, 0u) << "single values";
    // In bulk: three channels all colour; four with alpha left alone.
    std::vector<float> rgb = values;
    linear_to_srgb_colours(rgb.data(), std::size_t(n), 3);
    std::vector<float> rgba = values;
    linear_to_srgb_colours(rgba.data(), values.size() / 4, 4);
    differ = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        differ += !same_bits(rgb[i], expected[i]);
        // With four channels, every fourth value is alpha and must come back with its bits
        // unchanged. The colours are held against the single-value function, which the loop above
        // compared with the library.
        differ += !same_bits(rgba[i], i % 4 == 3 ? values[i] : linear_to_srgb_value(values[i]));
    }
    EXPECT_EQ(differ, 0u) << "in bulk";
}

}  // namespace
}  // namespace pv
