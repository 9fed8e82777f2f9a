// The farm's chunk-by-chunk EXR files against OpenImageIO (and through it
// OpenEXR): what it writes is read row for row, what is written back reads
// the same and, for zip, is stored in the very bytes OpenEXR stores; files of
// kinds not read here, and damaged ones, are refused with a text saying what
// they are. The merge of tiles of mixed channel types into a frame whose
// tiles do not start on chunk rows.
#include <OpenImageIO/half.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>

#include "exr_scanline_file.h"
#include "farm_test_support.h"
#include "job_manifest.h"
#include "tile_files.h"
#include "tile_grid.h"

namespace {

using namespace farm_test;
using patinova_farm::ExrHeader;
using patinova_farm::ExrScanlineFile;

struct Channel {
    const char* name;
    OIIO::TypeDesc type;
};

// Values of channel c at (x, y): smooth, or noise that deflate cannot shrink.
enum Values { smooth, noise, noise_left };  // noise_left: noise left of x = 16

double value(int x, int y, int c, Values values) {
    if (values == smooth || (values == noise_left && x >= 16))
        return 0.25 * c + 0.001 * x + 0.01 * y;
    std::uint32_t h =
        std::uint32_t(x * 73856093) ^ std::uint32_t(y * 19349663) ^ std::uint32_t(c * 83492791);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return double(h) / 4294967296.0 * 1000.0;
}

// One pixel's values in the channels' own types, as OpenImageIO takes them.
void put_pixel(const std::vector<Channel>& channels, int x, int y, Values noise,
               std::vector<unsigned char>* out) {
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const double v = value(x, y, int(c), noise);
        unsigned char b[4];
        if (channels[c].type == OIIO::TypeDesc::HALF) {
            const half h = half(float(v));
            std::memcpy(b, &h, 2);
            out->insert(out->end(), b, b + 2);
        } else if (channels[c].type == OIIO::TypeDesc::UINT) {
            const std::uint32_t u = std::uint32_t(v * 1000);
            std::memcpy(b, &u, 4);
            out->insert(out->end(), b, b + 4);
        } else {
            const float f = float(v);
            std::memcpy(b, &f, 4);
            out->insert(out->end(), b, b + 4);
        }
    }
}

// Writes an EXR of the window (in a frame) through OpenImageIO.
void write_oiio(const fs::path& path, const std::vector<Channel>& channels,
                const patinova_farm::TileWindow& w, int frame_w, int frame_h,
                const std::string& compression, Values noise, int tile_size = 0) {
    OIIO::ImageSpec image_desc(w.x1 - w.x0, w.y1 - w.y0, int(channels.size()), OIIO::TypeDesc::FLOAT);
    image_desc.x = w.x0;
    image_desc.y = w.y0;
    image_desc.full_width = frame_w;
    image_desc.full_height = frame_h;
    image_desc.channelnames.clear();
    image_desc.channelformats.clear();
    for (const Channel& c : channels) {
        image_desc.channelnames.push_back(c.name);
        image_desc.channelformats.push_back(c.type);
    }
    image_desc.attribute("compression", compression);
    if (tile_size) image_desc.tile_width = image_desc.tile_height = tile_size;
    std::vector<unsigned char> pixels;
    for (int y = w.y0; y < w.y1; ++y)
        for (int x = w.x0; x < w.x1; ++x) put_pixel(channels, x, y, noise, &pixels);
    auto out = OIIO::ImageOutput::create(path.string());
    ASSERT_TRUE(out && out->open(path.string(), image_desc)) << OIIO::geterror();
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UNKNOWN, pixels.data())) << out->geterror();
    ASSERT_TRUE(out->close());
}

// Every channel of a file as OpenImageIO reads it, in its own type, by name.
std::map<std::string, std::vector<unsigned char>> read_oiio(const fs::path& path) {
    std::map<std::string, std::vector<unsigned char>> out;
    auto in = OIIO::ImageInput::open(path.string());
    EXPECT_TRUE(in) << OIIO::geterror();
    if (!in) return out;
    const OIIO::ImageSpec& s = in->spec();
    for (int c = 0; c < s.nchannels; ++c) {
        const OIIO::TypeDesc t = s.channelformat(c);
        std::vector<unsigned char>& v = out[s.channelnames[std::size_t(c)]];
        v.resize(std::size_t(s.width) * std::size_t(s.height) * t.size());
        EXPECT_TRUE(in->read_image(0, 0, c, c + 1, t, v.data())) << in->geterror();
    }
    return out;
}

// The raw rows of a file, decoded chunk by chunk.
std::vector<unsigned char> decode_all(const ExrScanlineFile& f) {
    std::vector<unsigned char> rows, raw;
    std::string stored, why;
    patinova_farm::ExrChunkScratch scratch;
    for (int i = 0; i < f.header().chunk_count(); ++i) {
        EXPECT_TRUE(f.read_chunk(i, &raw, &stored, &scratch, &why)) << why;
        rows.insert(rows.end(), raw.begin(), raw.end());
    }
    return rows;
}

// The raw rows OpenImageIO's values make: each row every channel of the
// file's channel list in turn.
std::vector<unsigned char> rows_of(const ExrHeader& h,
                                   const std::map<std::string, std::vector<unsigned char>>& v) {
    std::vector<unsigned char> rows;
    const int w = h.data.x1 - h.data.x0;
    for (int y = 0; y < h.data.y1 - h.data.y0; ++y)
        for (const auto& c : h.channels) {
            const unsigned char* p = v.at(c.name).data() + std::size_t(y) * w * c.bytes;
            rows.insert(rows.end(), p, p + std::size_t(w) * c.bytes);
        }
    return rows;
}

class ExrFiles : public Scratch {};

TEST_F(ExrFiles, ReadsWhatOpenExrWritesAndWritesWhatOpenExrReads) {
    const std::vector<Channel> floats{
        {"R", OIIO::TypeDesc::FLOAT},    {"G", OIIO::TypeDesc::FLOAT},
        {"B", OIIO::TypeDesc::FLOAT},    {"A", OIIO::TypeDesc::FLOAT},
        {"ao.R", OIIO::TypeDesc::FLOAT}, {"Z", OIIO::TypeDesc::FLOAT}};
    const std::vector<Channel> mixed{{"R", OIIO::TypeDesc::HALF},
                                     {"G", OIIO::TypeDesc::HALF},
                                     {"B", OIIO::TypeDesc::HALF},
                                     {"objectid", OIIO::TypeDesc::UINT},
                                     {"N.X", OIIO::TypeDesc::FLOAT}};
    struct Case {
        const char* name;
        const std::vector<Channel>* channels;
        patinova_farm::TileWindow window;
        const char* compression;
        Values values;
    };
    const Case cases[] = {
        // 29 rows: the last zip chunk holds 13.
        {"zip", &floats, {5, 3, 42, 32}, "zip", smooth},
        {"zip_mixed_types", &mixed, {0, 0, 37, 29}, "zip", smooth},
        // Noise deflates to more than it is: those chunks are stored raw.
        {"zip_noise", &mixed, {2, 7, 19, 40}, "zip", noise},
        {"zips", &mixed, {1, 1, 12, 6}, "zips", noise_left},
        {"none", &floats, {0, 4, 9, 9}, "none", smooth},
        {"one_pixel", &floats, {3, 3, 4, 4}, "zip", smooth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path original = dir / (std::string(c.name) + ".exr");
        write_oiio(original, *c.channels, c.window, 48, 40, c.compression, c.values);
        ExrScanlineFile f;
        std::string why;
        ASSERT_TRUE(f.open(original.string(), &why)) << why;
        const ExrHeader& h = f.header();
        EXPECT_TRUE(h.data == c.window);
        EXPECT_TRUE((h.display == patinova_farm::TileWindow{0, 0, 48, 40}));
        ASSERT_EQ(c.channels->size(), h.channels.size());
        EXPECT_TRUE(std::is_sorted(h.channels.begin(), h.channels.end(),
                                   [](const auto& a, const auto& b) { return a.name < b.name; }));
        const auto values = read_oiio(original);
        const std::vector<unsigned char> rows = decode_all(f);
        EXPECT_TRUE(rows == rows_of(h, values));

        // Encoded again and written: OpenImageIO reads the same values, and
        // the zip chunks are OpenEXR's own bytes.
        std::vector<std::string> chunks(std::size_t(h.chunk_count()));
        patinova_farm::ExrChunkEncoder encoder;
        ASSERT_TRUE(encoder.start(h, &why)) << why;
        patinova_farm::ExrChunkScratch scratch;
        for (int i = 0; i < h.chunk_count(); ++i)
            ASSERT_TRUE(encoder.encode(
                i, rows.data() + std::size_t(i) * h.rows_per_chunk() * h.row_bytes(), &scratch,
                &chunks[std::size_t(i)], &why))
                << why;
        const fs::path copy = dir / (std::string(c.name) + "-copy.exr");
        ASSERT_TRUE(patinova_farm::write_exr_file(copy.string(), h, chunks, &why)) << why;
        EXPECT_TRUE(values == read_oiio(copy));
        bool stored_raw = false;
        for (int i = 0; i < h.chunk_count(); ++i) {
            std::string theirs;
            ASSERT_TRUE(f.read_stored_chunk(i, &theirs, &why)) << why;
            EXPECT_TRUE(theirs == chunks[std::size_t(i)]) << "chunk " << i;
            stored_raw = stored_raw || theirs.size() == h.chunk_rows(i) * h.row_bytes();
        }
        if (c.values == noise) {
            EXPECT_TRUE(stored_raw);
        }
    }
}

TEST_F(ExrFiles, RefusesFilesItDoesNotReadSayingWhatTheyAre) {
    const std::vector<Channel> rgb{
        {"R", OIIO::TypeDesc::FLOAT}, {"G", OIIO::TypeDesc::FLOAT}, {"B", OIIO::TypeDesc::FLOAT}};
    const patinova_farm::TileWindow w{0, 0, 40, 40};
    write_oiio(dir / "good.exr", rgb, w, 40, 40, "zip", smooth);
    write_oiio(dir / "tiled.exr", rgb, w, 40, 40, "zip", smooth, 16);
    write_oiio(dir / "piz.exr", rgb, w, 40, 40, "piz", smooth);
    std::ofstream(dir / "text.exr") << "not an image at all";
    const std::string good = slurp(dir / "good.exr");
    ExrScanlineFile g;
    std::string why;
    ASSERT_TRUE(g.open((dir / "good.exr").string(), &why)) << why;
    std::string stored;
    ASSERT_TRUE(g.read_stored_chunk(1, &stored, &why)) << why;
    // The second chunk's deflated bytes with one byte changed in the middle.
    const std::size_t in_chunk1 = good.find(stored) + stored.size() / 2;
    std::string flipped = good;
    flipped[in_chunk1] = char(flipped[in_chunk1] ^ 0x55);
    std::ofstream(dir / "flipped.exr", std::ios::binary) << flipped;
    std::ofstream(dir / "cut.exr", std::ios::binary) << good.substr(0, 200);
    std::ofstream(dir / "cut_chunk.exr", std::ios::binary) << good.substr(0, in_chunk1);

    struct Case {
        const char* file;
        const char* says;  // on open, or else on reading chunk 1
    };
    const Case cases[] = {
        {"text.exr", "not an OpenEXR file"},
        {"tiled.exr", "a tiled OpenEXR file"},
        {"piz.exr", "compressed with piz, which is not read here"},
        {"cut.exr", "cut short"},
        {"cut_chunk.exr", "it is cut short"},
        {"flipped.exr", "chunk 1 is damaged (it does not inflate)"},
        {"missing.exr", "No such file"},
    };
    for (const Case& c : cases) {
        ExrScanlineFile f;
        std::string text;
        std::vector<unsigned char> raw;
        patinova_farm::ExrChunkScratch scratch;
        if (f.open((dir / c.file).string(), &text)) {
            EXPECT_FALSE(f.read_chunk(1, &raw, &stored, &scratch, &text)) << c.file;
        }
        EXPECT_NE(std::string::npos, text.find(c.says)) << c.file << ": " << text;
    }
}

TEST_F(ExrFiles, TilesOfMixedTypesOffTheChunkRowsMergeToTheWholeFrame) {
    // Tile rows start at 15 and 30, inside zip chunks of the frame.
    const int width = 37, height = 45;
    const std::vector<Channel> channels{
        {"R", OIIO::TypeDesc::HALF},        {"G", OIIO::TypeDesc::HALF},
        {"B", OIIO::TypeDesc::HALF},        {"A", OIIO::TypeDesc::FLOAT},
        {"objectid", OIIO::TypeDesc::UINT}, {"N.Z", OIIO::TypeDesc::FLOAT}};
    patinova_farm::JobManifest m;
    m.inputs_sha256 = "inputs";
    m.grid = {2, 3};
    m.frames.push_back({"", path("merged.exr"), width, height});
    std::vector<patinova_farm::TileWindow> windows;
    std::string error;
    ASSERT_TRUE(patinova_farm::split_frame(width, height, m.grid, &windows, &error));
    fs::create_directories(dir / "tiles");
    for (std::size_t i = 0; i < windows.size(); ++i) {
        patinova_farm::FarmTask t;
        t.index = t.tile = int(i);
        t.window = windows[i];
        t.tile_file = "tiles/t" + std::to_string(i) + ".exr";
        m.tasks.push_back(t);
        write_oiio(dir / "rendered.exr", channels, windows[i], width, height, "zip", noise_left);
        ASSERT_TRUE(patinova_farm::stamp_tile(path("rendered.exr"), path(t.tile_file), "inputs",
                                              int(i), &error))
            << error;
        EXPECT_TRUE(patinova_farm::tile_done(dir.string(), m, t, true, &error)) << error;
    }
    std::vector<std::string> written;
    ASSERT_TRUE(patinova_farm::merge_frame(dir.string(), m, 0, &written, &error)) << error;
    ASSERT_EQ(std::vector<std::string>{path("merged.exr")}, written);

    // The same values rendered as one frame, written by OpenEXR: the same
    // values and, chunk for chunk, the same stored bytes.
    write_oiio(dir / "whole.exr", channels, {0, 0, width, height}, width, height, "zip",
               noise_left);
    EXPECT_TRUE(read_oiio(dir / "whole.exr") == read_oiio(dir / "merged.exr"));
    ExrScanlineFile whole, merged;
    ASSERT_TRUE(whole.open(path("whole.exr"), &error)) << error;
    ASSERT_TRUE(merged.open(path("merged.exr"), &error)) << error;
    EXPECT_TRUE(merged.header().data == whole.header().data);
    EXPECT_TRUE(merged.header().channels == whole.header().channels);
    EXPECT_TRUE(merged.header().string_attribute(patinova_farm::kPixelsAttribute).empty());
    ASSERT_EQ(whole.header().chunk_count(), merged.header().chunk_count());
    for (int i = 0; i < whole.header().chunk_count(); ++i) {
        std::string a, b;
        ASSERT_TRUE(whole.read_stored_chunk(i, &a, &error)) << error;
        ASSERT_TRUE(merged.read_stored_chunk(i, &b, &error)) << error;
        EXPECT_TRUE(a == b) << "chunk " << i;
    }
}

// A damaged header may promise rows far larger than a chunk's bytes can
// inflate to; the chunk is refused before its rows are allocated, so a
// merge of such a tile does not take gigabytes per decoding thread.
TEST_F(ExrFiles, ChunkPromisingMoreThanDeflateCanHoldIsRefusedUnallocated) {
    const std::vector<Channel> rgba{{"A", OIIO::TypeDesc::FLOAT},
                                    {"B", OIIO::TypeDesc::FLOAT},
                                    {"G", OIIO::TypeDesc::FLOAT},
                                    {"R", OIIO::TypeDesc::FLOAT}};
    write_oiio(dir / "small.exr", rgba, {0, 0, 4, 16}, 4, 16, "zip", smooth);
    // The data window's last column moved to a million: 16 rows of a
    // million pixels, 256 MiB raw, in the one small chunk.
    std::string file = slurp(dir / "small.exr");
    const std::string key = std::string("dataWindow") + '\0' + "box2i" + '\0';
    const std::size_t at = file.find(key);
    ASSERT_NE(at, std::string::npos);
    const std::int32_t x1 = (1 << 20) - 1;
    std::memcpy(&file[at + key.size() + 4 + 8], &x1, 4);
    std::ofstream(dir / "wide.exr", std::ios::binary) << file;
    ExrScanlineFile f;
    std::string why, stored;
    std::vector<unsigned char> raw;
    patinova_farm::ExrChunkScratch scratch;
    if (f.open(path("wide.exr"), &why)) {
        EXPECT_FALSE(f.read_chunk(0, &raw, &stored, &scratch, &why));
        EXPECT_NE(std::string::npos, why.find("chunk 0 is damaged")) << why;
    } else {
        EXPECT_FALSE(why.empty());
    }
    EXPECT_LT(raw.capacity(), std::size_t(1) << 20);
}

}  // namespace
