// Exit codes of the real program, one table: 0 when the command did its work,
// 1 when it failed (files it could not read or write, a scene with faults),
// 2 for a usage error (what was typed is wrong), each with the message that
// names the fault. No case renders a picture: the faults are found first.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "run_command.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

using pv_test::RunResult;

// Runs the program in a scratch folder with a private configuration folder inside it. SetUp leaves
// one fault in each file, so a row that names it can fail for that reason alone. Because the tests
// start the program through patinova(), the file names in their tables can be relative.
struct ExitCodes : pv_test::ScratchTest {
    void SetUp() override {
        fs::create_directories(dir / "config");
        // The stray comma is on the second line, matching the "broken.json:2:" that the table
        // expects. The built-in mesh means that no mesh file is needed.
        std::ofstream(dir / "broken.json") << "{\"objects\": [\n  {\"mesh\": \"builtin:facade\",}\n]}\n";
        // Sound JSON with a mesh that can be found; only the parameter name is wrong. The same
        // kind of mistake typed with --set exits with 2, but inside a scene file it is a fault of
        // the file and exits with 1.
        std::ofstream(dir / "unknown_parameter.json")
            << R"({"objects": [{"mesh": "builtin:facade"}], "parameters": {"Bogus": 1}})";
        // Present but not an image, as opposed to none.exr, which the table names and nobody
        // creates.
        std::ofstream(dir / "not_an_image.exr") << "plain text\n";
    }

    // Runs patinova in the fixture's folder with its own configuration folder.
    RunResult patinova(const std::string& args) const {
        // The working directory makes names such as broken.json and nodir/out.png resolve inside
        // the scratch folder. XDG_CONFIG_HOME keeps the user's own saved defaults from changing a
        // result, and keeps a save from touching them.
        return pv_test::run_program(
            PATINOVA_BIN, args,
            {dir.string(), "", {{"XDG_CONFIG_HOME", (dir / "config").string()}}});
    }
};

TEST_F(ExitCodes, UsageErrorsExitWith2AndFailuresWith1) {
    // What decides between 1 and 2 is where the fault lies: a misspelt name or a value out of
    // range on the command line gives 2, a file that is absent or unreadable gives 1. The limits
    // differ by route: --samples stops at 4096, while the shader's own Samples stops at 1024.
    // Region rows give no size and so are measured against the 640x480 default.
    const struct {
        // Split like a shell line, so single quotes hold together a value with spaces, such as
        // 'Streak Map=@noise3d(Sise=2)'.
        const char* args;
        int code;
        const char* fragment;  // in stdout after 0, in stderr otherwise
    } cases[] = {
        // Help and version.
        {"help", 0, "  defaults reset "},
        {"help", 0, "  preset save-custom "},
        {"help render", 0, "Usage: patinova render [OPTIONS]"},
        {"render --help", 0, "Usage: patinova render [OPTIONS]"},
        {"params --help", 0, "Usage: patinova params [OPTIONS]"},
        {"help params", 0, "Usage: patinova params [OPTIONS]"},
        {"help defaults save", 0, "Usage: patinova defaults save"},
        {"help farm", 0, "patinova farm submit"},
        {"--version", 0, "patinova 2.0.0"},
        // Commands.
        {"", 2, "a command is required"},
        {"frobnicate", 2, "unknown command 'frobnicate'"},
        {"rendr", 2, "unknown command 'rendr'; did you mean render?"},
        {"parms Radius", 2, "did you mean params"},
        {"help rendr", 2, "did you mean render?"},
        {"defaults", 2, "defaults needs a command: save or reset"},
        {"defaults --config-dir x", 2, "defaults needs a command"},
        {"preset save-cutsom", 2, "did you mean preset save-custom?"},
        // Options and their values.
        {"render --bogus", 2, "--bogus"},
        {"presets --bogus", 2, "--bogus"},
        {"render --samples many", 2, "--samples"},
        {"render --samples 5000", 2, "1 to 4096"},
        {"render --threads", 2, "--threads"},
        {"render --region 1,2", 2, "--region"},
        {"render --renderer povray", 2, "--renderer"},
        {"edit --port x", 2, "--port"},
        {"params --map --shader", 2, "--shader"},
        {"render -o out.bmp", 2, "unsupported image format '.bmp'"},
        {"render --colorspace srgb -o out.exr", 2, "always linear"},
        {"render --layers bogus -o out.exr", 2, "unknown layer 'bogus'"},
        {"render --layers ao -o out.png", 2, "must be an .exr"},
        {"render --layers rain -o out.exr", 2, "need --rain N"},
        {"render --rain-box 1,2,3,4", 2, "--rain-box needs --rain"},
        {"render --rain 10 --rain-box 1,2", 2, "is not X0,Y0,X1,Y1"},
        {"render --rain 10 --rain-dir 0,0,1", 2, "a direction that falls"},
        {"render --region 0,0,5000,5000", 2, "outside the 640x480 frame"},
        {"render --renderer vray --region 0,0,5000,5000", 2, "outside the 640x480 frame"},
        {"render --renderer vray --set Iradius=3", 2, "set map parameters with --map"},
        {"render --renderer scanline --rain 10", 2, "needs --renderer mentalray"},
        // Shader parameters (--set).
        {"render --set Iradius", 2, "expected \"Name=value\""},
        {"render --set Iradius=three", 2, "'Iradius' of shader 'Patinova2' expects a number"},
        {"render --set 'Radius=3'", 2, "no parameter 'Radius'"},
        {"render --set 'Flags=AO+Sparkle'", 2, "unknown option 'Sparkle'"},
        {"render --set 'Streak Map=@noise3d(Sise=2)'", 2, "Sise"},
        {"render --set Samples=100000", 2, "100000 is outside the range 1 to 1024"},
        {"render --set Samples=0", 2, "0 is outside the range 1 to 1024"},
        // Map parameters, presets, sub-maps.
        {"render --map Falloff=50", 2, "Falloff: 50 is outside the range 0.05 to 20"},
        {"render --map Bogus=1", 2, "unknown parameter \"Bogus\""},
        {"render --map Radius=abc", 2, "\"abc\" is not a length"},
        {"render --renderer vray --map Samples=100000", 2, "outside the range 1 to 1024"},
        {"render --preset nosuch", 2, "unknown preset \"nosuch\""},
        {"render --submap Foo=Bar", 2, "unknown sub-map slot 'Foo'"},
        {"render --submap 'CleanMap=Sparkle()'", 2, "CleanMap"},
        {"defaults save --map Bogus=1", 2, "unknown parameter \"Bogus\""},
        {"preset save-custom --preset nosuch", 2, "unknown preset"},
        {"params Radus", 2, "did you mean Radius or Iradius?"},
        // Failed commands: files, scenes, the plug-in.
        {"render missing.json", 1, "missing.json"},
        {"render broken.json", 1, "broken.json:2:"},
        {"render unknown_parameter.json", 1, "scene parameters: shader 'Patinova2' has no parameter 'Bogus'"},
        {"render --renderer vray broken.json", 1, "broken.json:2:"},
        {"render -o nodir/out.png", 1, "directory 'nodir' does not exist"},
        {"render --set useFile=1 --set valuesInFile=none.exr", 1, "cannot read image 'none.exr'"},
        {"render --set useFile=1 --set valuesInFile=not_an_image.exr", 1, "not_an_image.exr"},
        {"render --set 'Streak Map=@image(Texture=none.png)'", 1, "none.png"},
        {"render --submap 'CleanMap=Bitmap(Filename=none.png)'", 1, "none.png"},
        {"params --plugin none.dlt", 1, "none.dlt"},
        {"defaults save missing.json", 1, "missing.json"},
    };
    for (const auto& c : cases) {
        const RunResult r = patinova(c.args);
        // Help and version text counts as the result and goes to stdout; error messages go to
        // stderr. Both choices are members of r, so the reference stays valid for the whole pass.
        const std::string& shown = c.code == 0 ? r.out : r.err;
        // These are EXPECT checks, so one wrong row does not stop the rest of the table from
        // running.
        EXPECT_EQ(r.code, c.code) << "patinova " << c.args << "\n" << r.err;
        EXPECT_NE(shown.find(c.fragment), std::string::npos)
            << "patinova " << c.args << ": no \"" << c.fragment << "\" in\n"
            << shown;
        if (c.code != 0) {
            // Searching backwards from position 0 can match only at the start, so 0 means that
            // stderr opens with this prefix. A warning printed ahead of the error would fail here.
            EXPECT_EQ(r.err.rfind("patinova: error: ", 0), 0u) << c.args << "\n" << r.err;
        }
    }
    // Nothing was written, nothing saved.
    for (const char* name : {"out.png", "out.exr", "out.bmp", "patinova.png"})
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    // The rows for "defaults save" and "preset save-custom" all fail, so the settings file must
    // not have appeared in the private configuration folder.
    EXPECT_FALSE(fs::exists(dir / "config" / "patinova" / "patinova.ini"));
}

// A usage error points to the usage of the command that was given.
TEST_F(ExitCodes, UsageErrorsPointToTheCommandsOwnHelp) {
    // A command of two words keeps both in the hint, as in "defaults save". When an option comes
    // without any command, the hint falls back to the general help.
    const struct {
        const char* args;
        const char* help;
    } cases[] = {
        {"render --bogus", "Run 'patinova render --help'"},
        {"bake --size 3 -o out", "Run 'patinova bake --help'"},
        {"defaults save --bogus", "Run 'patinova defaults save --help'"},
        {"info", "Run 'patinova info --help'"},
        {"--bogus", "Run 'patinova --help'"},
    };
    for (const auto& c : cases) {
        const RunResult r = patinova(c.args);
        // Checked with the hint because only a usage error is meant to send the reader to the
        // help.
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.err.find(c.help), std::string::npos) << c.args << "\n" << r.err;
    }
}

// Every usage text ends with the line naming its guide page, and the page is
// one of the checkout's: a renamed or missing page fails here.
TEST_F(ExitCodes, UsageEndsWithItsGuidePage) {
    // Both spellings, "help X" and "X --help", are covered for several commands and must lead to
    // the same page. One page may serve many commands, as maps-presets-parameters.md does.
    const struct {
        const char* args;
        const char* page;
    } cases[] = {
        {"help", "README.md"},
        {"--help", "README.md"},
        {"render --help", "rendering.md"},
        {"help render", "rendering.md"},
        {"params --help", "maps-presets-parameters.md"},
        {"presets --help", "maps-presets-parameters.md"},
        {"help defaults save", "maps-presets-parameters.md"},
        {"defaults reset --help", "maps-presets-parameters.md"},
        {"preset save-custom --help", "maps-presets-parameters.md"},
        {"edit --help", "editor.md"},
        {"bake --help", "reuse-and-bake.md"},
        {"help bake", "reuse-and-bake.md"},
        {"farm --help", "farm.md"},
        {"help farm", "farm.md"},
        {"farm submit --help", "farm.md"},
    };
    for (const auto& c : cases) {
        const RunResult r = patinova(c.args);
        EXPECT_EQ(0, r.code) << c.args << "\n" << r.err;
        // A copy, because r is const and the newlines at the end have to be removed before the
        // last line can be cut out.
        std::string text = r.out;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        // For text ending in "a\nGuide: x" this keeps what follows the last newline. With a single
        // line rfind returns npos, and adding 1 wraps to 0, so the whole text is kept; empty
        // output gives an empty string and fails the comparison.
        const std::string last = text.substr(text.rfind('\n') + 1);
        // Compares the entire line, so extra words before or after the page name fail as well.
        EXPECT_EQ("Guide: docs/" + std::string(c.page) + " (in the source checkout)", last)
            << c.args;
        // Looks in the source tree the tests were built from, so the page must exist there as a
        // regular file and not just be named in the text.
        EXPECT_TRUE(fs::is_regular_file(fs::path(PATINOVA_SOURCE_DIR) / "docs" / c.page))
            << c.page;
    }
}

}  // namespace
