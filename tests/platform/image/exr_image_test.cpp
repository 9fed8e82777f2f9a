// EXRs through OpenEXR's own library against the same files through
// OpenImageIO: a file either one writes reads back through both with the
// same windows, channel names in the same order and bit-identical values;
// the header attributes OpenImageIO sees (camera matrices, compression, ...)
// are those of the file it writes itself. Kinds read only by OpenImageIO
// (tiled) still read; damaged files fail with a text.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include "image_folder_test.h"
#include "pv/exr_image.h"
#include "pv/image_file.h"
#include "pv/image_file_read.h"

namespace pv {
namespace {

namespace fs = std::filesystem;

struct ExrFiles : ImageFolderTest {
    ExrFiles() : ImageFolderTest("pv_exr_") {}
};

// A window of a frame with the given channels; values of every kind
// (noise that does not compress, exact zeros, +inf depth).
struct Case {
    std::vector<std::string> channels;
    int x, y, width, height, frame_width, frame_height;
};

ImageFileWrite description(const Case& c) {
    ImageFileWrite how;
    how.image_desc.x = c.x;
    how.image_desc.y = c.y;
    how.image_desc.width = c.width;
    how.image_desc.height = c.height;
    how.image_desc.full_width = c.frame_width;
    how.image_desc.full_height = c.frame_height;
    how.image_desc.nchannels = int(c.channels.size());
    how.image_desc.channels = c.channels;
    for (std::size_t k = 0; k < c.channels.size(); ++k) {
        if (c.channels[k] == "A") how.alpha_channel = int(k);
        if (c.channels[k] == "Z") how.z_channel = int(k);
    }
    how.has_camera = true;
    for (int i = 0; i < 16; ++i) {
        how.camera.world_to_camera[i / 4][i % 4] = 0.5f * float(i) - 3.0f;
        how.camera.world_to_ndc[i / 4][i % 4] = 1.0f / float(i + 1);
    }
    return how;
}

std::vector<float> values(const Case& c) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-4.0f, 4.0f);
    std::vector<float> v(std::size_t(c.width) * c.height * c.channels.size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = i % 7 == 0 ? 0.0f : noise(random);
    for (std::size_t k = 0; k < c.channels.size(); ++k)
        if (c.channels[k] == "Z") v[k] = std::numeric_limits<float>::infinity();
    return v;
}

struct Read {
    ImageFileSpec desc;
    std::vector<float> pixels;
};

void expect_same(const Read& a, const Read& b, const std::string& shown) {
    EXPECT_EQ(a.desc.x, b.desc.x) << shown;
    EXPECT_EQ(a.desc.y, b.desc.y) << shown;
    EXPECT_EQ(a.desc.width, b.desc.width) << shown;
    EXPECT_EQ(a.desc.height, b.desc.height) << shown;
    EXPECT_EQ(a.desc.full_x, b.desc.full_x) << shown;
    EXPECT_EQ(a.desc.full_y, b.desc.full_y) << shown;
    EXPECT_EQ(a.desc.full_width, b.desc.full_width) << shown;
    EXPECT_EQ(a.desc.full_height, b.desc.full_height) << shown;
    EXPECT_EQ(a.desc.channels, b.desc.channels) << shown;
    ASSERT_EQ(a.pixels.size(), b.pixels.size()) << shown;
    EXPECT_EQ(std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(float)), 0)
        << shown;
}

const Case kCases[] = {
    {{"R", "G", "B", "A"}, 0, 0, 1, 1, 1, 1},
    {{"R", "G", "B", "A", "ao.R", "ao.G", "ao.B", "N.X", "N.Y", "N.Z", "Z", "objectid"},
     11,
     7,
     3,
     2,
     40,
     30},
    // Long names, mixed case, layers that sort before the unnamed one,
    // alpha and depth inside layers.
    {{"Y", "alpha", "depth.Z", "depth.A", "Red", "green", "Blue", "a.b.R", "a.b.A", "AO.x", "_x",
      "zz"},
     0,
     0,
     5,
     3,
     5,
     3},
    // X, Y, Z as a vector's components or not.
    {{"A", "X"}, 0, 0, 1, 1, 1, 1},
    {{"A", "X", "Z", "u"}, 0, 0, 1, 1, 1, 1},
    {{"A", "x", "y"}, 0, 0, 1, 1, 1, 1},
    {{"A", "Y", "Z"}, 0, 0, 1, 1, 1, 1},
    {{"BY", "RY", "Y", "Z", "B", "A"}, 0, 0, 1, 1, 1, 1},
    {{"real", "imag", "Zback", "Depth", "AR", "BA", "Alpha", "n.x", "n.Y", "n.z", "n.w"},
     0,
     0,
     2,
     1,
     2,
     1},
    // Enough rows for several chunks and pieces, and a window that is not
    // at the frame's corner.
    {{"R", "G", "B", "A", "Z"}, 37, 5, 61, 300, 200, 400},
};

TEST_F(ExrFiles, OurFilesAndOpenImageIOsReadTheSameBothWays) {
    for (const Case& c : kCases) {
        const ImageFileWrite how = description(c);
        const std::vector<float> v = values(c);
        const std::string shown =
            c.channels[0] + "... " + std::to_string(c.width) + "x" + std::to_string(c.height);
        std::string why;
        const std::string ours = path("ours.exr"), theirs = path("theirs.exr");
        ASSERT_EQ(write_exr_image(ours, how, v.data(), &why), ImageFileResult::ok) << why;
        ASSERT_EQ(oiio->write(theirs, theirs, how, v.data(), &why), ImageFileResult::ok) << why;
        for (const std::string& file : {ours, theirs}) {
            ASSERT_TRUE(is_plain_exr_file(file));
            Read direct, through;
            ASSERT_EQ(
                read_exr_image(file, true, &direct.desc, nullptr, nullptr, &direct.pixels, &why),
                ImageFileResult::ok)
                << why;
            ASSERT_EQ(oiio->read(file, true, true, &through.desc, nullptr, nullptr, &through.pixels,
                                 &why),
                      ImageFileResult::ok)
                << why;
            expect_same(direct, through, shown + (file == ours ? " (ours)" : " (OpenImageIO's)"));
        }
    }
}

// The header as OpenImageIO reports it, every attribute by name and value.
std::vector<std::string> header_of(const std::string& file) {
    auto in = OIIO::ImageInput::open(file);
    std::vector<std::string> out;
    if (!in) return {"cannot open " + file};
    const OIIO::ImageSpec& s = in->spec();
    // OpenImageIO stamps the time of writing; ours are the same file
    // whenever they are written.
    for (const auto& a : s.extra_attribs)
        if (a.name() != "DateTime") out.push_back(a.name().string() + " = " + a.get_string(32));
    std::sort(out.begin(), out.end());
    out.push_back("channels " + OIIO::Strutil::join(s.channelnames, ","));
    out.push_back("alpha " + std::to_string(s.alpha_channel) + " z " + std::to_string(s.z_channel));
    out.push_back("format " + std::string(s.format.c_str()));
    return out;
}

TEST_F(ExrFiles, HeaderAsOpenImageIOWritesIt) {
    const Case& c = kCases[1];
    ImageFileWrite how = description(c);
    const std::vector<float> v = values(c);
    std::string why;
    ASSERT_EQ(write_exr_image(path("ours.exr"), how, v.data(), &why), ImageFileResult::ok) << why;
    ASSERT_EQ(oiio->write(path("t.exr"), path("t.exr"), how, v.data(), &why), ImageFileResult::ok);
    EXPECT_EQ(header_of(path("ours.exr")), header_of(path("t.exr")));
    how.has_camera = false;
    ASSERT_EQ(write_exr_image(path("ours.exr"), how, v.data(), &why), ImageFileResult::ok) << why;
    ASSERT_EQ(oiio->write(path("t.exr"), path("t.exr"), how, v.data(), &why), ImageFileResult::ok);
    EXPECT_EQ(header_of(path("ours.exr")), header_of(path("t.exr")));
}

TEST_F(ExrFiles, OtherKindsGoToOpenImageIOAndDamageFails) {
    // A tiled EXR and a half-float one are read through OpenImageIO.
    const std::string tiled = path("tiled.exr");
    {
        OIIO::ImageSpec s(20, 10, 3, OIIO::TypeDesc::HALF);
        s.tile_width = s.tile_height = 16;
        auto out = OIIO::ImageOutput::create(tiled);
        std::vector<float> px(600, 0.25f);
        ASSERT_TRUE(out && out->open(tiled, s) &&
                    out->write_image(OIIO::TypeDesc::FLOAT, px.data()));
        out->close();
    }
    EXPECT_TRUE(is_exr_file(tiled));
    EXPECT_FALSE(is_plain_exr_file(tiled));
    Read r;
    std::string why;
    ASSERT_EQ(read_image_file(tiled, true, true, &r.desc, nullptr, nullptr, &r.pixels, &why),
              ImageFileResult::ok)
        << why;
    EXPECT_EQ(r.desc.channels, (std::vector<std::string>{"R", "G", "B"}));
    EXPECT_EQ(r.pixels[599], 0.25f);

    // A file cut short after its header: the chunks are missing.
    const Case& c = kCases[3];
    const std::vector<float> v = values(c);
    ASSERT_EQ(write_exr_image(path("whole.exr"), description(c), v.data(), &why),
              ImageFileResult::ok);
    fs::copy_file(path("whole.exr"), path("cut.exr"));
    fs::resize_file(path("cut.exr"), fs::file_size(path("whole.exr")) / 2);
    why.clear();
    EXPECT_NE(
        read_image_file(path("cut.exr"), true, true, &r.desc, nullptr, nullptr, &r.pixels, &why),
        ImageFileResult::ok);
    EXPECT_FALSE(why.empty());
    // Not an EXR at all.
    std::ofstream(path("text.exr")) << "not an image";
    EXPECT_FALSE(is_exr_file(path("text.exr")));
    EXPECT_NE(
        read_image_file(path("text.exr"), true, true, &r.desc, nullptr, nullptr, &r.pixels, &why),
        ImageFileResult::ok);
}

}  // namespace
}  // namespace pv
