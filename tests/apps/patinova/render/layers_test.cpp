// `patinova render --layers` and `--colorspace`: one EXR with the beauty and
// the named layer channels, rendered once; the beauty is the image a render
// without layers gives; ao, io and sill are the false colours the same map
// renders in its false-colour mode; the eye layers describe the geometry;
// the rain layer holds the drop marks alone; the ID mattes read back as the
// Cryptomatte convention describes them. PNG colour images are sRGB by
// default, false colours stay linear. Bad requests are refused up front.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <murmurhash.h>

#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

#include "run_command.h"
#include "scratch_folder.h"

#include "pv/layered_image.h"

namespace {

namespace fs = std::filesystem;

using pv_test::RunResult;

// Shared fixture: render writes into the scratch folder that path points to, and read loads the
// result from there, so a test names its files by bare name and must render one before reading it.
class Layers : public pv_test::ScratchTest {
  protected:
    // The config folder starts out empty and each render is pointed at it, so settings saved
    // elsewhere by a user do not enter the images compared here.
    void SetUp() override { fs::create_directories(dir / "cfg"); }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Hands back the exit code and stderr unchecked, because the refusal test needs failing runs
    // as well. Size and thread count are the same in each call, so two images can be compared
    // pixel by pixel. TMPDIR is set to the scratch folder for the run.
    RunResult render(const std::string& args) {
        return pv_test::run_program(PATINOVA_BIN,
                                    "render --width 80 --height 60 --threads 3 --config-dir " +
                                        (dir / "cfg").string() + " " + args + " --no-progress",
                                    {"", "", {{"TMPDIR", dir.string()}}});
    }
    // A failed read is recorded as a test failure but does not stop the test; the caller then goes
    // on with whatever the image holds.
    pv::LayeredImage read(const std::string& name) {
        pv::LayeredImage img;
        std::string error;
        EXPECT_TRUE(pv::read_layered_image(path(name), &img, &error)) << error;
        return img;
    }
};

// Looks up a channel index by name. A missing channel fails the test, yet index 0 is returned
// instead of the negative one, so the caller's pixel reads do not use a negative index.
int channel(const pv::LayeredImage& img, const std::string& name) {
    const int c = img.channel(name);
    EXPECT_GE(c, 0) << "no channel " << name;
    return c < 0 ? 0 : c;
}

// How many pixels differ between channel a of x and channel b of y.
int differing(const pv::LayeredImage& x, const std::string& a, const pv::LayeredImage& y,
              const std::string& b) {
    // The comparison is exact, with no tolerance, and two infinities count as equal. The loop
    // follows the frame of x, so y must be at least as large.
    const int ca = channel(x, a), cb = channel(y, b);
    int n = 0;
    for (int py = 0; py < x.frame_height; ++py)
        for (int px = 0; px < x.frame_width; ++px)
            if (x.at(px, py, ca) != y.at(px, py, cb)) ++n;
    return n;
}

TEST_F(Layers, OneExrWithTheBeautyAndTheLayersOfTheSameRender) {
    // An empty false_colour does double duty: it skips the false-colour comparison and takes the
    // ao, io and sill channels out of the expected set, as in the scanline row.
    const struct {
        const char* name;
        std::string args;
        std::string false_colour;  // the same render's false-colour mode; "" when none
        std::string layers;
    } paths[] = {
        {"mentalray", "--samples 1", "--set useFile=2", "ao,io,sill,mask,depth,normal,objectid"},
        {"vray", "--renderer vray --map Samples=16", "--map ReuseMode=2",
         "ao,io,sill,mask,depth,normal,objectid"},
        {"scanline", "--renderer scanline", "", "mask,depth,normal,objectid"},
    };
    // The full set has 23 channels, nine of them ao, io and sill, so the scanline path is expected
    // to have 14. The depth layer is stored as Z and the normal layer as N.X, N.Y and N.Z.
    const std::set<std::string> expected_channels = {
        "R",    "G",    "B",      "A",      "ao.R",       "ao.G",       "ao.B",      "io.R",
        "io.G", "io.B", "sill.R", "sill.G", "sill.B",     "mask.R",     "mask.G",    "mask.B",
        "Z",    "N.X",  "N.Y",    "N.Z",    "objectid.R", "objectid.G", "objectid.B"};
    for (const auto& p : paths) {
        const std::string n = p.name;
        RunResult r = render(p.args + " --layers " + p.layers + " -o " + path(n + "-layers.exr"));
        ASSERT_EQ(r.code, 0) << n << "\n" << r.err;
        // The same arguments without --layers give the reference beauty, which the layered file
        // must match bit for bit in R, G, B and A.
        r = render(p.args + " -o " + path(n + "-plain.exr"));
        ASSERT_EQ(r.code, 0) << r.err;
        const pv::LayeredImage img = read(n + "-layers.exr"), plain = read(n + "-plain.exr");
        std::set<std::string> names(img.channels.begin(), img.channels.end());
        std::size_t expected = 0;
        for (const std::string& c : expected_channels) {
            const bool weathering =
                c.rfind("ao.", 0) == 0 || c.rfind("io.", 0) == 0 || c.rfind("sill.", 0) == 0;
            if (weathering && p.false_colour.empty()) continue;  // the path has no such values
            ++expected;
            EXPECT_TRUE(names.count(c)) << n << " lacks " << c;
        }
        // Each expected name was looked up above, so an equal count also rules out any extra
        // channel.
        EXPECT_EQ(names.size(), expected) << n;
        // Only the element buffer the layers needed; nothing else beside the image.
        EXPECT_FALSE(fs::exists(path(n + "-layers.vrayextratex.exr"))) << n;
        EXPECT_FALSE(fs::exists(path(n + "-layers.patinova.exr"))) << n;
        for (const char* c : {"R", "G", "B", "A"})
            EXPECT_EQ(differing(img, c, plain, c), 0) << n << ": the beauty changed in " << c;
        if (!p.false_colour.empty()) {
            // One false-colour render serves three layers: ao is compared with its red, io with
            // its green and sill with its blue.
            r = render(p.args + " " + p.false_colour + " -o " + path(n + "-false.exr"));
            ASSERT_EQ(r.code, 0) << r.err;
            const pv::LayeredImage f = read(n + "-false.exr");
            EXPECT_EQ(differing(img, "ao.R", f, "R"), 0) << n;
            EXPECT_EQ(differing(img, "io.G", f, "G"), 0) << n;
            EXPECT_EQ(differing(img, "sill.B", f, "B"), 0) << n;
        }
        // The eye layers: geometry where the mask is set, zeros elsewhere.
        const int mask = channel(img, "mask.R"), z = channel(img, "Z"),
                  id = channel(img, "objectid.R");
        const int nx = channel(img, "N.X"), ny = channel(img, "N.Y"), nz = channel(img, "N.Z");
        int covered = 0;
        std::set<float> ids;
        for (int y = 0; y < img.frame_height; ++y) {
            for (int x = 0; x < img.frame_width; ++x) {
                const float m = img.at(x, y, mask);
                const float len = std::sqrt(img.at(x, y, nx) * img.at(x, y, nx) +
                                            img.at(x, y, ny) * img.at(x, y, ny) +
                                            img.at(x, y, nz) * img.at(x, y, nz));
                if (m > 0.0f) {
                    ++covered;
                    // The bound of 100 tells a real distance from a zero or a value squeezed into
                    // 0 to 1.
                    EXPECT_GT(img.at(x, y, z), 100.0f) << n << " " << x << "," << y;
                    EXPECT_NEAR(len, 1.0f, 1e-3f) << n;
                    ids.insert(img.at(x, y, id));
                } else {
                    // Nothing hit: infinitely far, not at the lens.
                    EXPECT_EQ(img.at(x, y, z), std::numeric_limits<float>::infinity());
                    EXPECT_EQ(len, 0.0f);
                }
            }
        }
        // Without this an empty mask would pass, since the checks on hit pixels would never run.
        // At 80 x 60 more than 2400 pixels must be covered.
        EXPECT_GT(covered, img.frame_width * img.frame_height / 2) << n;
        EXPECT_GE(ids.size(), 3u) << n << ": the facade's objects have several labels";
        // Labels must not be blended between objects: averaging labels 1 and 8 would give 4.5,
        // which is no object's label.
        for (float v : ids) EXPECT_EQ(v, std::floor(v)) << n;
    }
}

TEST_F(Layers, RainLayerHoldsTheDropMarksAlone) {
    RunResult r = render("--rain 20000 --layers rain -o " + path("rain.exr"));
    ASSERT_EQ(r.code, 0) << r.err;
    const pv::LayeredImage img = read("rain.exr");
    const int a = channel(img, "rain.A"), b = channel(img, "rain.B"), beauty_b = channel(img, "B");
    int marked = 0;
    for (int y = 0; y < img.frame_height; ++y) {
        for (int x = 0; x < img.frame_width; ++x) {
            // Alpha 0 means no drop on this pixel, and then blue must be zero too. The checks
            // below apply to marked pixels alone.
            if (img.at(x, y, a) == 0.0f) {
                EXPECT_EQ(img.at(x, y, b), 0.0f);
                continue;
            }
            ++marked;
            // 0.7 of blue per drop marked on the pixel.
            const float drops = img.at(x, y, b) / 0.7f;
            // Overlapping drops add up, so blue is a whole multiple of 0.7: two drops give 1.4,
            // and 1.4 / 0.7 is 2.
            EXPECT_NEAR(drops, std::round(drops), 1e-3f);
            // The beauty contains the marks on top of the shaded surface, so its blue cannot be
            // lower than the layer's; the 1e-4 allows for rounding.
            EXPECT_GE(img.at(x, y, beauty_b), img.at(x, y, b) - 1e-4f);
        }
    }
    // Makes sure the loop really met marked pixels and did not pass on an empty layer.
    EXPECT_GT(marked, 50);
}

TEST_F(Layers, PngColoursAreSrgbUnlessLinearIsAsked) {
    // Clean white and black dirt replace the default colours, which gives the flat, known value
    // that the PNG encodings are checked against.
    const std::string scan = "--renderer scanline --map \"Clean=1 1 1\" --map \"Dirt=0 0 0\" ";
    ASSERT_EQ(render(scan + "-o " + path("s.png")).code, 0);
    ASSERT_EQ(render(scan + "--colorspace linear -o " + path("l.png")).code, 0);
    ASSERT_EQ(render(scan + "-o " + path("e.exr")).code, 0);
    const pv::LayeredImage s = read("s.png"), l = read("l.png"), e = read("e.exr");
    const int x = 40, y = 30;  // the facade: every hit is 0.7 (linear)
    // The EXR settles the linear value first; if it were not 0.7, the two PNG expectations below
    // would mean nothing.
    ASSERT_NEAR(e.at(x, y, 0), 0.7f, 1e-6f);
    // The sRGB curve gives 1.055 * 0.7^(1/2.4) - 0.055 = 0.8543. An 8-bit channel rounds by up to
    // half a step, and 0.7 * 255 = 178.5 is just such a case, so the tolerance is 0.6 of a step.
    EXPECT_NEAR(s.at(x, y, 0), 0.8543f, 0.6f / 255);
    EXPECT_NEAR(l.at(x, y, 0), 0.7f, 0.6f / 255);
    // False colours are values: linear in a PNG unless sRGB is asked for.
    const std::string bake = "--renderer vray --map Samples=16 --map ReuseMode=2 ";
    ASSERT_EQ(render(bake + "-o " + path("f.png")).code, 0);
    ASSERT_EQ(render(bake + "-o " + path("f.exr")).code, 0);
    const pv::LayeredImage fp = read("f.png"), fe = read("f.exr");
    // Keeps the largest error over all pixels and checks it once, so a wrong encoding gives one
    // failure instead of thousands. The EXR value is capped at 1 because a PNG cannot hold more.
    double worst = 0;
    for (int py = 0; py < fe.frame_height; ++py)
        for (int px = 0; px < fe.frame_width; ++px)
            for (int c = 0; c < 3; ++c)
                worst = std::max(
                    worst, double(std::fabs(fp.at(px, py, c) - std::min(1.0f, fe.at(px, py, c)))));
    EXPECT_LT(worst, 0.6 / 255);
}

// A reader of ID mattes as the Cryptomatte convention describes them, kept
// apart from the writer: a name's id is MurmurHash3_x86_32 (seed 0) with
// exponent bit 23 flipped when the exponent is 0 or 255; the header key of a
// layer is the first seven hex digits of its name's id.
std::uint32_t convention_id(const std::string& name) {
    std::uint32_t h[1];
    lmmh_x86_32(name.data(), unsigned(name.size()), 0, h);
    // Bits 23 to 30 are the exponent of a 32-bit float. Flipping bit 23 turns exponent 0 into 1
    // and 255 into 254, so the id is a normal, finite float either way.
    const std::uint32_t e = (h[0] >> 23) & 0xff;
    return (e == 0 || e == 255) ? h[0] ^ (1u << 23) : h[0];
}

// Zero padding matters because the header key takes the first seven digits: 0x00eb9649 must give
// 00eb964, not eb9649. The buffer holds eight digits and the terminator.
std::string hex8(std::uint32_t v) {
    char t[9];
    std::snprintf(t, sizeof t, "%08x", v);
    return t;
}

// Even entries of channels are ids and the entry after each is its coverage. With six ranks there
// are twelve entries, the most covering rank first.
struct CryptoLayer {
    std::map<std::uint32_t, std::string> names;  // id -> name, from the manifest
    std::vector<int> channels;                   // id, coverage, id, coverage, ...
};

// Opens the file again for its header attributes, while img supplies the channel indices, so both
// must come from the same render. It stops early with an incomplete result if the file does not
// open or the manifest is not a JSON object.
CryptoLayer read_crypto_layer(const std::string& file, const pv::LayeredImage& img,
                              const std::string& layer) {
    CryptoLayer out;
    auto in = OIIO::ImageInput::open(file);
    EXPECT_TRUE(in) << OIIO::geterror();
    if (!in) return out;
    // The header is a reference into the open input, so that must stay alive until the last
    // attribute is read.
    const OIIO::ImageSpec& header = in->spec();
    // For CryptoObject the id is 3ae39a58, so the key starts with cryptomatte/3ae39a5/.
    const std::string key = "cryptomatte/" + hex8(convention_id(layer)).substr(0, 7) + "/";
    EXPECT_EQ(header.get_string_attribute(key + "name"), layer);
    EXPECT_EQ(header.get_string_attribute(key + "hash"), "MurmurHash3_32");
    EXPECT_EQ(header.get_string_attribute(key + "conversion"), "uint32_to_float32");
    // The last argument turns parse exceptions off: malformed text gives a discarded value, which
    // the is_object check then catches.
    const nlohmann::json manifest =
        nlohmann::json::parse(header.get_string_attribute(key + "manifest"), nullptr, false);
    EXPECT_TRUE(manifest.is_object()) << layer;
    if (!manifest.is_object()) return out;
    // Each id written in the manifest is compared with one computed here from the name, and the
    // computed one becomes the key for looking up pixels.
    for (const auto& [name, id] : manifest.items()) {
        EXPECT_EQ(id.get<std::string>(), hex8(convention_id(name))) << name;
        out.names[convention_id(name)] = name;
    }
    // Two ranks share one RGBA group: even ranks use R and G, odd ranks B and A. Rank 3 of
    // CryptoObject is therefore CryptoObject01.B with CryptoObject01.A.
    for (int rank = 0; rank < 6; ++rank) {
        const std::string group = layer + "0" + std::to_string(rank / 2) + ".";
        out.channels.push_back(channel(img, group + (rank % 2 ? "B" : "R")));
        out.channels.push_back(channel(img, group + (rank % 2 ? "A" : "G")));
    }
    return out;
}

// Copies the bits as they are. A numeric cast would convert the float's value and lose the hash.
std::uint32_t id_bits(float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    return v;
}

// The facade's objects by label, as it names them.
std::string facade_name(int label) {
    const std::map<int, std::string> names = {{1, "wall"},    {3, "balcony"},      {4, "parapet"},
                                              {5, "stair"},   {6, "sidewalk"},     {7, "street"},
                                              {8, "cornice"}, {9, "string course"}};
    // All labels from 20 up share the name sill, which together with the eight names above makes
    // the nine distinct names the manifest must list. An unknown label gives a question mark,
    // which matches no object.
    return label >= 20 ? "sill" : names.count(label) ? names.at(label) : "?";
}

TEST_F(Layers, IdMattesReadBackAsTheConventionDescribes) {
    // The reader's hash is the 32-bit x86 MurmurHash3 with seed 0.
    EXPECT_EQ(convention_id("hello"), 0x248bfa47u);
    // The reference value is written as a signed number; the cast wraps it to 0xf6a5c420. Its
    // exponent is neither 0 nor 255, so no bit is flipped.
    EXPECT_EQ(convention_id("foo"), std::uint32_t(-156908512));
    EXPECT_EQ(convention_id(""), 0x00800000u) << "0 has exponent 0: bit 23 flipped";
    const char* paths[] = {"--samples 16", "--renderer vray --samples 16 --map Samples=4",
                           "--renderer scanline --samples 16"};
    for (const std::string args : paths) {
        // Each path overwrites the same file, so it is read back in full before the next render.
        const std::string file = path("crypto.exr");
        const RunResult r = render(args + " --layers mask,objectid,cryptomatte -o " + file);
        ASSERT_EQ(r.code, 0) << args << "\n" << r.err;
        const pv::LayeredImage img = read("crypto.exr");
        const CryptoLayer objects = read_crypto_layer(file, img, "CryptoObject");
        const CryptoLayer materials = read_crypto_layer(file, img, "CryptoMaterial");
        EXPECT_EQ(objects.names.size(), 9u) << args << ": the facade's distinct names";
        ASSERT_EQ(materials.names.size(), 1u) << args;
        EXPECT_EQ(materials.names.begin()->second, "weathering");
        const int mask = channel(img, "mask.R"), label = channel(img, "objectid.R");
        int single = 0, shared = 0;
        for (int y = 0; y < img.frame_height; ++y) {
            for (int x = 0; x < img.frame_width; ++x) {
                for (const CryptoLayer* layer : {&objects, &materials}) {
                    // Starting last at 2 lets the first rank pass, as a coverage does not exceed
                    // 1; each later rank must not exceed the one before it.
                    float sum = 0.0f, last = 2.0f;
                    int ranks = 0;
                    for (std::size_t k = 0; k + 1 < layer->channels.size(); k += 2) {
                        const float id = img.at(x, y, layer->channels[k]);
                        const float coverage = img.at(x, y, layer->channels[k + 1]);
                        // Zero coverage marks an unused rank, whose id is not checked.
                        if (coverage == 0.0f) continue;
                        ++ranks;
                        EXPECT_LE(coverage, last) << "ranks run from the most covering";
                        last = coverage;
                        sum += coverage;
                        EXPECT_TRUE(std::isfinite(id) && std::fpclassify(id) != FP_SUBNORMAL);
                        EXPECT_TRUE(layer->names.count(id_bits(id)))
                            << args << " " << x << "," << y << ": an id not in the manifest";
                    }
                    // The ranks hold all of the pixel's samples that hit.
                    EXPECT_NEAR(sum, img.at(x, y, mask), 1e-5f) << args << " " << x << "," << y;
                    // Only objects can share a pixel here, since the material layer has a single
                    // name.
                    if (layer == &objects && ranks > 1) ++shared;
                }
                // A pixel wholly inside one object: its id is its name's.
                const float c0 = img.at(x, y, objects.channels[1]);
                // Full coverage means one name, not always one label: neighbouring sills have
                // different labels but share an id, and facade_name maps both to the same name.
                if (c0 == 1.0f) {
                    ++single;
                    const auto it = objects.names.find(id_bits(img.at(x, y, objects.channels[0])));
                    // Has to stop the test, because the next line dereferences the iterator.
                    ASSERT_NE(it, objects.names.end());
                    EXPECT_EQ(it->second, facade_name(int(img.at(x, y, label))))
                        << args << " " << x << "," << y;
                }
            }
        }
        EXPECT_GT(single, img.frame_width * img.frame_height / 2) << args;
        EXPECT_GT(shared, 20) << args << ": edges between objects share their pixels";
    }
}

TEST_F(Layers, BadRequestsAreRefusedAndWriteNothing) {
    // The expected text is a piece of stderr that names the cause, so a case cannot pass by being
    // refused for some other reason. The ao,AO row shows that layer names are compared without
    // regard to case.
    const struct {
        std::string args;
        const char* expect;
    } cases[] = {
        {"--layers ao,shadow -o " + path("x.exr"), "'shadow'"},
        {"--layers ao,AO -o " + path("x.exr"), "twice"},
        {"--layers crypto_object,cryptomatte -o " + path("x.exr"), "crypto_object"},
        {"--layers ao -o " + path("x.png"), ".exr"},
        {"--renderer scanline --layers sill -o " + path("x.exr"), "sill"},
        {"--layers rain -o " + path("x.exr"), "--rain"},
        {"--renderer vray --layers rain -o " + path("x.exr"), "--rain"},
        {"--set useFile=1 --layers io -o " + path("x.exr"), "useFile 1"},
        {"--renderer vray --map ReuseMode=3 --layers ao -o " + path("x.exr"), "ReuseMode 3"},
        {"--colorspace srgb -o " + path("x.exr"), "always linear"},
    };
    for (const auto& c : cases) {
        const RunResult r = render(c.args);
        EXPECT_NE(r.code, 0) << c.args;
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << c.args << "\n" << r.err;
        // Both names are checked since the cases ask for one or the other; a refusal must come
        // before any image is written.
        EXPECT_FALSE(fs::exists(path("x.exr")) || fs::exists(path("x.png"))) << c.args;
    }
    // Unlike the cases above this is a valid request, the same kind of command that succeeds in
    // the PNG colour test; what matters here is the message about alpha on stderr.
    const RunResult r = render("--renderer scanline -o " + path("s.png"));
    EXPECT_NE(r.err.find("alpha 0"), std::string::npos) << r.err;
}

}  // namespace
