// The command line: bad input gets one clear message, a non-zero exit and no
// output file; good input writes the images it names.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli_options.h"
#include "run_command.h"
#include "scratch_folder.h"
#include "progress_bar.h"
#include "pv/image_io.h"
#include "render_command.h"
#include "reuse_image_check.h"
#include "scene_setup.h"

namespace {

namespace fs = std::filesystem;

using pv_test::RunResult;

// Runs patinova with the arguments (split as a shell splits them, nothing
// expanded), capturing what it prints.
RunResult run(const std::string& args) {
    // The flag goes after the caller's text, so args must start with a command that accepts it;
    // the tests here pass only render. Without it a progress line could mix with the stderr text
    // that the tests search.
    return pv_test::run_program(PATINOVA_BIN, args + " --no-progress");
}

// Gives each test a scratch folder, dir, filled with one small mesh and several faulty inputs.
// SetUp writes into dir at once, so the folder must exist by then. Tests name their outputs
// through out(), which keeps them in dir where no_images() looks for them.
struct Cli : pv_test::ScratchTest {
    void SetUp() override {
        // A flat square, 100 units a side at z = 0, cut into two triangles along the diagonal from
        // vertex 1 to vertex 3. The temporary stream closes at the end of the statement, so the
        // text is on disk before any program reads it.
        std::ofstream(dir / "cube.obj") << "v 0 0 0\nv 100 0 0\nv 100 100 0\nv 0 100 0\n"
                                           "f 1 2 3\nf 1 3 4\n";
        // The comma before the closing brace makes this invalid JSON. It stands on the third line,
        // which is why the test expects "bad.json:3:".
        std::ofstream(dir / "bad.json")
            << "{\n  \"objects\": [\n    {\"mesh\": \"cube.obj\",}\n  ]\n}\n";
        // Valid JSON whose mesh file is never written, so the failure has to come from opening the
        // mesh and not from parsing the scene.
        std::ofstream(dir / "nomesh.json") << R"({"objects": [{"mesh": "gone.obj"}]})";
        std::ofstream(dir / "badmesh.json") << R"({"objects": [{"mesh": "junk.obj"}]})";
        // Exists and can be opened but holds no vertex or face lines, which sets this case apart
        // from the absent gone.obj.
        std::ofstream(dir / "junk.obj") << "not a mesh at all\n";
    }
    std::string out(const char* name = "out.png") const { return (dir / name).string(); }
    // Only the fixture's own files are left in the folder.
    bool no_images() const {
        // The iterator does not descend, so only files directly in dir are seen, which is where
        // out() puts them.
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string ext = e.path().extension().string();
            if (ext == ".png" || ext == ".exr") return false;
            // rfind with position 0 is a prefix test. It catches a half-written file such as
            // ".out.png.tmp", whose last extension would slip past the check above.
            if (e.path().filename().string().rfind(".out", 0) == 0) return false;  // temporaries
        }
        return true;
    }
};

TEST_F(Cli, BadInputNamesTheProblemAndWritesNothing) {
    // The spaces at both ends let this stand between other arguments without running into them.
    const std::string small = " --width 16 --height 12 ";
    // Each row pairs the arguments after "render" with a piece of text that stderr must hold: the
    // file, the parameter or the option word at fault. The single quotes are for the argument
    // splitter and keep a value such as Flags=AO+Sparkle in one piece.
    const struct {
        std::string args;
        std::string expect;
    } cases[] = {
        {(dir / "bad.json").string() + " -o " + out(), "bad.json:3:"},
        {(dir / "nomesh.json").string() + " -o " + out(), "gone.obj"},
        {(dir / "badmesh.json").string() + " -o " + out(), "junk.obj"},
        {(dir / "missing.json").string() + " -o " + out(), "missing.json"},
        {"-o " + out() + small + "--set 'Radius=3'", "'Radius'"},
        {"-o " + out() + small + "--set 'Iradius=three'", "'Iradius'"},
        {"-o " + out() + small + "--set Iradius", "Iradius"},
        {"-o " + out() + small + "--set 'Flags=AO+Sparkle'", "Sparkle"},
        {"-o " + out() + small + "--set 'Flags=+'", "empty option name in '+'"},
        {"-o " + out() + small +
             "--set 'useFile=1' --set 'valuesInFile=" + (dir / "none.exr").string() + "'",
         "none.exr"},
        {"-o " + (dir / "nodir" / "x.png").string() + small, "nodir"},
        {"-o " + out("out.bmp") + small, ".bmp"},
    };
    for (const auto& c : cases) {
        const RunResult r = run("render " + c.args);
        // Any failure code will do here; the choice between 1 and 2 is pinned down by the table in
        // the exit code tests.
        EXPECT_NE(r.code, 0) << c.args;
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find("error"), std::string::npos) << r.err;
        // Checked after each run and not once at the end, so the first row reported is the one
        // that left the file. The folder is shared by all rows, so later rows would then fail as
        // well.
        EXPECT_TRUE(no_images()) << c.args;
    }
}

TEST_F(Cli, WritesTheImageAndTheFramebufferBesideIt) {
    RunResult r = run("render -o " + out() + " --width 32 --height 24 --threads 2 --set Samples=4");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(out()));
    // A failed render aimed at m.exr comes first; the good render below uses the same name and
    // must still succeed.
    r = run("render " + (dir / "nomesh.json").string() + " -o " + out("m.exr"));
    EXPECT_NE(r.code, 0);
    r = run("render -o " + out("m.exr") +
            " --width 32 --height 24 --set useFile=4 --set Samples=4");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(out("m.exr")));
    // The second file takes the image's name with ".patinova" put before the extension, the rule
    // that framebuffer_path is tested for further down.
    EXPECT_TRUE(fs::exists(out("m.patinova.exr")));
}

// A mesh file in place of a scene file renders that mesh, seen by a camera
// that frames it (the flat quad, seen from 25 degrees up, covers a tenth of
// the image or more on both paths; a built-in camera would show a speck);
// a broken mesh is named.
TEST_F(Cli, AMeshFileAloneIsAScene) {
    for (const char* renderer : {"mentalray", "vray"}) {
        SCOPED_TRACE(renderer);
        // Drops the image of the previous renderer, so a run that writes nothing cannot pass on
        // the old file. Removing a file that is not there is no error.
        fs::remove(out());
        const RunResult r = run("render " + (dir / "cube.obj").string() + " -o " + out() +
                                " --width 64 --height 48 --renderer " + renderer);
        ASSERT_EQ(r.code, 0) << r.err;
        pv::Image img;
        std::string why;
        ASSERT_TRUE(pv::read_image(out(), &img, &why)) << why;
        std::size_t hit = 0;
        // The comparison adds 1 for a covered pixel and 0 for an empty one.
        for (const pv::Color4f& p : img.pixels) hit += p.a > 0.0f;
        // At 64 by 48 there are 3072 pixels, so more than 307 of them must be covered.
        EXPECT_GT(hit, img.pixels.size() / 10);
    }
    const RunResult r = run("render " + (dir / "junk.obj").string() + " -o " + out());
    // Exactly 1: the command line itself is fine and the fault lies in the file, so this is not
    // the usage error 2.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("junk.obj"), std::string::npos) << r.err;
}

// The m44f attribute `name` of an EXR header (16 floats, row vectors).
bool exr_matrix(const fs::path& file, const std::string& name, float m[4][4]) {
    // Searches the raw bytes instead of using an EXR reader. An attribute is stored as its name, a
    // zero byte, its type name, a zero byte, a 4-byte size and then the value.
    std::ifstream in(file, std::ios::binary);
    const std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The zero bytes are added as one-character strings because a literal turned into a
    // std::string ends at its first zero. With them in the key, a longer name that merely begins
    // the same way does not match.
    const std::string key = name + std::string(1, '\0') + "m44f" + std::string(1, '\0');
    const std::size_t at = d.find(key);
    // The 4 skips the size field and 64 is 16 floats of 4 bytes. The test keeps the copy below
    // inside the data when the file is cut short.
    if (at == std::string::npos || at + key.size() + 4 + 64 > d.size()) return false;
    // Copies the bytes as they are. EXR stores little-endian numbers, so this relies on a
    // little-endian host.
    std::memcpy(m, d.data() + at + key.size() + 4, 64);
    return true;
}

// EXRs record their camera (worldToCamera, worldToNDC) on both renderer
// paths, with and without layers: the point looked at lands in the middle,
// one on the image's right edge at NDC x = 1, and w is the distance.
TEST_F(Cli, ExrImagesRecordTheirCamera) {
    // The camera stands 500 units from the point it looks at, level with it and facing along +y,
    // so the expected distances can be worked out by hand.
    std::ofstream(dir / "seen.json")
        << R"({"objects": [{"mesh": "cube.obj"}], "image": {"width": 64, "height": 48},
              "camera": {"position": [0, -500, 100], "look_at": [0, 0, 100], "fov": 60}})";
    // Half the width seen at the look-at distance: 500 * tan(30 degrees), about 288.7. The half
    // angle is used because the 60 degrees span the whole image width.
    const float right = 500.0f * std::tan(30.0f * 3.14159265f / 180.0f);
    const struct {
        const char* options;
    } cases[] = {{"--renderer mentalray"}, {"--renderer vray"}, {"--layers ao,mask"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // All rows write the same name, so an old file would otherwise hide a run that wrote none.
        fs::remove(out("cam.exr"));
        const RunResult r = run("render " + (dir / "seen.json").string() + " -o " + out("cam.exr") +
                                " " + c.options);
        ASSERT_EQ(r.code, 0) << r.err;
        float w2c[4][4], w2n[4][4];
        ASSERT_TRUE(exr_matrix(out("cam.exr"), "worldToCamera", w2c));
        ASSERT_TRUE(exr_matrix(out("cam.exr"), "worldToNDC", w2n));
        // Multiplies a row vector by the matrix with w taken as 1, which is why row 3, the
        // translation, is added unscaled. The result is not yet divided by its own w.
        auto times = [](const float p[3], const float m[4][4], float o[4]) {
            for (int k = 0; k < 4; ++k)
                o[k] = p[0] * m[0][k] + p[1] * m[1][k] + p[2] * m[2][k] + m[3][k];
        };
        // The first point is the look_at position itself; the second is moved along +x, which is
        // to the right for a camera facing +y with z up.
        const float centre[3] = {0, 0, 100}, edge[3] = {right, 0, 100};
        float cam[4], ndc[4];
        times(centre, w2c, cam);
        EXPECT_NEAR(cam[2], -500.0f, 1e-2f);  // in front of the camera, down -z
        times(centre, w2n, ndc);
        // For worldToNDC the fourth component is the distance along the view axis, so x and y must
        // be divided by it before they are compared.
        EXPECT_NEAR(ndc[3], 500.0f, 1e-2f);
        EXPECT_NEAR(ndc[0] / ndc[3], 0.0f, 1e-5f);
        EXPECT_NEAR(ndc[1] / ndc[3], 0.0f, 1e-5f);
        // The edge point has the same depth as the centre, so x / w is 288.7 / 288.7 = 1.
        times(edge, w2n, ndc);
        EXPECT_NEAR(ndc[0] / ndc[3], 1.0f, 1e-4f);
    }
}

TEST(CliParts, AssignmentsAndOptionFlags) {
    patinova_cli::NameValue nv;
    std::string err;
    // Spaces at the ends and around the equals sign go, while those inside the name stay, since
    // parameter names may contain them.
    ASSERT_TRUE(patinova_cli::split_assignment(" Streak Ao Len = 12 ", &nv, &err));
    EXPECT_EQ(nv.first, "Streak Ao Len");
    EXPECT_EQ(nv.second, "12");
    // A value without a name is refused.
    EXPECT_FALSE(patinova_cli::split_assignment("=3", &nv, &err));
    std::uint32_t bits = 0;
    // Both separators may be mixed in one text, and the lower-case "io" shows that case does not
    // matter.
    ASSERT_TRUE(patinova_cli::parse_option_flags("AO+io|StreakForAO", &bits, &err));
    EXPECT_EQ(bits, (1u << 4) | (1u << 2) | (1u << 24));
    // A number is taken as the mask itself: 0x14 is 16 + 4, bits 4 and 2.
    ASSERT_TRUE(patinova_cli::parse_option_flags("0x14", &bits, &err));
    EXPECT_EQ(bits, 0x14u);
    // Texts that name no option somewhere are refused, and the message quotes the text.
    for (const char* bad : {"+", "AO+", "+AO", "AO++IO", "AO| |IO", "AO+Bogus", "", "0x1g"}) {
        // A marker value that a failed parse must leave alone; the check at the end of the loop
        // body proves that bits is written only on success.
        bits = 0xdeadu;
        err.clear();
        EXPECT_FALSE(patinova_cli::parse_option_flags(bad, &bits, &err)) << '"' << bad << '"';
        EXPECT_NE(err.find("Flags"), std::string::npos) << err;
        // An empty string is found in every text, so the search would prove nothing for that row.
        if (*bad != '\0') {
            EXPECT_NE(err.find(bad), std::string::npos) << err;
        }
        EXPECT_EQ(bits, 0xdeadu) << bad;
    }
    // The word "none" is how to ask for no options, whereas empty text is refused above. bits
    // still holds the marker here, so the zero has to come from this call.
    ASSERT_TRUE(patinova_cli::parse_option_flags("none", &bits, &err));
    EXPECT_EQ(bits, 0u);
    EXPECT_EQ(patinova_cli::framebuffer_path("a/b.png", "patinova"), "a/b.patinova.png");
}

// --renderer, --shading and --colorspace are parsed into their enums once:
// each word lands on its own value, and a word outside the set (also in
// another case) is a usage error before anything runs.
TEST(CliParts, ChoiceWordsBecomeEnumsAtTheEdge) {
    using patinova_cli::Colorspace;
    using patinova_cli::RendererKind;
    using patinova_cli::Shading;
    // The first row passes no options and so fixes the defaults. The last uses the --name=value
    // form, and there "auto" is a valid word for --shading.
    const struct {
        std::vector<std::string> args;
        RendererKind renderer;
        Shading shading;
        Colorspace colorspace;
    } cases[] = {
        {{}, RendererKind::mentalray, Shading::automatic, Colorspace::automatic},
        {{"--renderer", "vray", "--shading", "lit", "--colorspace", "srgb"},
         RendererKind::vray, Shading::lit, Colorspace::srgb},
        {{"--renderer", "scanline", "--shading", "flat", "--colorspace", "linear"},
         RendererKind::scanline, Shading::flat, Colorspace::linear},
        {{"--renderer=mentalray", "--shading=auto"}, RendererKind::mentalray, Shading::automatic,
         Colorspace::automatic},
    };
    // Takes the arguments by value because the parser wants writable char pointers. The two
    // leading words go in before any pointer is collected; inserting later could move the strings
    // and leave argv dangling.
    auto parse = [](std::vector<std::string> args, patinova_cli::RenderOptions* o) {
        args.insert(args.begin(), {"patinova", "render"});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        return patinova_cli::parse_command_line(int(argv.size()), argv.data(), o);
    };
    for (const auto& c : cases) {
        patinova_cli::RenderOptions o;
        // -1 means the line was accepted and the command should go on; other results are exit
        // codes, such as the 2 expected below.
        ASSERT_EQ(parse(c.args, &o), -1) << testing::PrintToString(c.args);
        EXPECT_EQ(o.renderer, c.renderer) << testing::PrintToString(c.args);
        EXPECT_EQ(o.shading, c.shading) << testing::PrintToString(c.args);
        EXPECT_EQ(o.colorspace, c.colorspace) << testing::PrintToString(c.args);
    }
    // One capture spans all the bad lines, so err holds their messages together. It must be ended
    // by GetCapturedStderr, which also restores the stream.
    testing::internal::CaptureStderr();
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--renderer", "VRAY"}, {"--renderer", "1"}, {"--shading", "0"},
          {"--colorspace", "auto"}, {"--colorspace", "2"}}) {
        // A fresh set of options for each line, so nothing carries over from the one before.
        patinova_cli::RenderOptions o;
        EXPECT_EQ(parse(bad, &o), 2) << testing::PrintToString(bad);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("--renderer: VRAY not in {vray,mentalray,scanline}"), std::string::npos)
        << err;
    // "auto" is no word for --colorspace: the automatic value comes only from leaving the option
    // out.
    EXPECT_NE(err.find("--colorspace: auto not in {srgb,linear}"), std::string::npos) << err;
}

// The frame's geometry is where its alpha is above 0; the reuse image is
// looked at there, at the same relative position whatever its size.
TEST(CliParts, ReuseImageBlankOnGeometry) {
    // Geometry sits at pixels (1,0) and (2,1) of a 4 by 2 frame. The alpha of 0.25 shows that
    // partial cover counts too.
    pv::Film film(4, 2);
    film.at(1, 0).a = 1.0f;
    film.at(2, 1).a = 0.25f;
    // Builds an image that is zero except for the green channel of the listed pixels. Their alpha
    // stays 0, so a check that looked at alpha alone would call them blank.
    auto image = [](int w, int h, std::vector<std::pair<int, int>> lit) {
        pv::Image img;
        img.width = w;
        img.height = h;
        img.pixels.assign(std::size_t(w) * h, pv::Color4f{0, 0, 0, 0});
        for (auto [x, y] : lit) img.pixels[std::size_t(y) * w + x] = {0, 0.3f, 0, 0};
        return img;
    };
    // At 8 by 4, frame pixel (1,0) covers columns 2 to 3 and rows 0 to 1, so a value at (2,0) lies
    // on the geometry. (1,0) and (6,3) fall in frame pixels (0,0) and (3,1), which are empty. An
    // image without pixels is not reported as blank.
    const struct {
        const char* what;
        pv::Image img;
        bool blank;
    } cases[] = {
        {"zeros everywhere", image(4, 2, {}), true},
        {"values only off the geometry", image(4, 2, {{0, 0}, {3, 1}, {2, 0}}), true},
        {"a value on the geometry", image(4, 2, {{2, 1}}), false},
        {"twice the size, a value on the geometry", image(8, 4, {{2, 0}}), false},
        {"twice the size, values beside it", image(8, 4, {{1, 0}, {6, 3}}), true},
        {"empty image", pv::Image(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(patinova_cli::reuse_image_blank_on_geometry(film, c.img), c.blank) << c.what;
    // A frame without geometry says nothing about the image.
    EXPECT_FALSE(patinova_cli::reuse_image_blank_on_geometry(pv::Film(4, 2), image(4, 2, {})));
}

TEST(CliParts, ProgressLineAndRainReports) {
    using patinova_cli::format_progress;
    // The bar has 30 cells, rounded to the nearest: 0.25 gives 7.5 and so 8 marks. A negative time
    // leaves the remaining time out, and so does a finished bar even when given 9 seconds. A
    // fraction of 1.7 is held at 100%.
    const struct {
        double fraction, seconds_left;
        const char* expect;
    } bars[] = {
        {0.0, -1.0, "rendering [                              ]   0%"},
        {0.5, 10.0, "rendering [###############               ]  50%  10 s left"},
        {0.25, 89.2, "rendering [########                      ]  25%  1 min 30 s left"},
        {0.1, 6480.0, "rendering [###                           ]  10%  1 h 48 min left"},
        {0.005, -1.0, "rendering [                              ]   1%"},  // too early to tell
        {0.9, 0.0, "rendering [###########################   ]  90%  0 s left"},
        {1.0, 9.0, "rendering [##############################] 100%"},
        {1.7, 9.0, "rendering [##############################] 100%"},
    };
    for (const auto& b : bars)
        EXPECT_EQ(format_progress("rendering", b.fraction, b.seconds_left), b.expect)
            << b.fraction;
    using patinova_cli::rain_progress_from_log;
    // 50000 drops out of the expected 200000 is 0.25; the 31 hits later in the line play no part.
    EXPECT_DOUBLE_EQ(
        rain_progress_from_log(
            "rain:  emitted 50000 drops. 31 hit visible part of building/street/etc  ", 200000),
        0.25);
    // More drops than expected, 9 of 4, is capped at 1.
    EXPECT_DOUBLE_EQ(rain_progress_from_log("rain:  emitted 9 drops. 0 hit", 4), 1.0);
    // A negative result means the line gives no progress. That covers other rain messages, a count
    // that is not a number and an expected total of 0, which could not be divided by.
    EXPECT_LT(rain_progress_from_log("rain emission: total 5 drops.", 5), 0.0);
    EXPECT_LT(rain_progress_from_log("rain:  emitted many drops.", 5), 0.0);
    EXPECT_LT(rain_progress_from_log("rain:  emitted 5 drops.", 0), 0.0);
}

}  // namespace
