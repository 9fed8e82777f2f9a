// `patinova params`, `--version`, `help` and the exit codes: the listing
// comes from the plug-in's block and string table and the shader's
// declaration, an unknown name gets the closest names, usage errors exit 2.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "name_suggestions.h"

namespace {

namespace fs = std::filesystem;

// The outcome of one run. code is the program's exit code, or -1 when it did not end by exiting,
// for instance after a signal; out and err hold everything it printed.
struct Output {
    int code;
    std::string out, err;
};

// Runs the program through the shell with both streams sent to files, reads the files back and
// deletes them. Calls within one process share the same file names, so they must run one after
// another.
Output patinova(const std::string& args) {
    const fs::path dir = fs::temp_directory_path();
    // The process id keeps test processes that run at the same time from overwriting each other's
    // files.
    const std::string tag = std::to_string(::getpid());
    const fs::path out = dir / ("pv_params_out_" + tag), err = dir / ("pv_params_err_" + tag);
    // args is pasted into a shell command as it stands, so names with spaces need quotes and shell
    // characters take effect. The variable set in front applies to this one command only.
    const int status =
        std::system((std::string("XDG_CONFIG_HOME=") + dir.string() + "/pv_params_cfg_" + tag +
                     " " + PATINOVA_BIN + " " + args + " >" + out.string() + " 2>" + err.string())
                        .c_str());
    // A file that cannot be opened reads as an empty string, so a failed run shows up in the
    // checks and not here.
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // WEXITSTATUS means something only after a normal exit. The files are read here, before the
    // removal below.
    Output r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    fs::remove(out);
    fs::remove(err);
    // Removed after every run, so the next call with the same process id starts without saved
    // settings.
    fs::remove_all(dir / ("pv_params_cfg_" + tag));
    return r;
}

// Entries start at the beginning of a line; their fields are indented.
int entries(const std::string& text) {
    int n = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::string line = text.substr(pos, end - pos);
        // Indented fields, blank lines and lines with a colon are passed over; what remains are
        // the names.
        if (!line.empty() && line[0] != ' ' && line.find(':') == std::string::npos) ++n;
        // Leaves before npos + 1 can wrap to 0 and restart the scan.
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return n;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Params, ListsTheMapsBlockAndTheShadersDeclaration) {
    const Output map = patinova("params --map");
    ASSERT_EQ(map.code, 0) << map.err;
    EXPECT_EQ(entries(map.out), 92) << map.out.substr(0, 400);
    // The listing's own total, checked against the same 92 that were counted line by line.
    EXPECT_TRUE(has(map.out, "92 in block \"Parameters\" (version 3)"));
    const Output shader = patinova("params --shader");
    ASSERT_EQ(shader.code, 0) << shader.err;
    EXPECT_TRUE(has(shader.out, "declared by \"Patinova2\" (version 3)"));
    EXPECT_FALSE(has(shader.out, "SillStyle"));
    EXPECT_GT(entries(shader.out), 50);
    const Output both = patinova("params");
    // Without an option the two sections follow each other, and no entry may be lost or merged,
    // not even one whose name occurs in both.
    EXPECT_EQ(entries(both.out), entries(map.out) + entries(shader.out));

    // One parameter: its fields as the declaration and the string table give them.
    const struct {
        const char* name;
        std::vector<std::string> expect;
    } one[] = {
        {"Falloff", {"map parameter Falloff", "type:     float", "range:    0.05 to 20"}},
        {"SillStyle",
         {"type:     list", "items:    0 Off, 1 Add, 2 Clean", "default:  0 (Off)",
          "tooltip:  Sill Edges"}},
        {"Radius",
         {"type:     length", "unit:     length; typed with mm, cm, m, in or ft",
          "default:  0cm; a new map starts with 150cm"}},
        {"--map Samples", {"default:  8; a new map starts with 32"}},
        {"Clean", {"label:    \"Unoccluded Color\"", "tooltip:  Unoccluded Color"}},
        {"streak ao len", {"shader parameter Streak Ao Len", "type:     scalar"}},
        {"--shader Samples", {"shader parameter Samples", "type:     integer"}},
    };
    for (const auto& c : one) {
        // A bare name is quoted so that "streak ao len" arrives as one argument; a text that
        // starts with '-' is left alone so that its option and name arrive as two.
        const Output r = patinova(std::string("params ") + (c.name[0] == '-' ? "" : "\"") + c.name +
                                  (c.name[0] == '-' ? "" : "\""));
        EXPECT_EQ(r.code, 0) << c.name << r.err;
        for (const std::string& e : c.expect)
            EXPECT_TRUE(has(r.out, e)) << c.name << ": " << e << "\n" << r.out;
    }
}

TEST(Params, UnknownNamesGetTheClosestOnes) {
    const struct {
        const char* args;
        const char* suggestion;
    } cases[] = {
        {"params Radus", "Radius"},
        {"params --map sillstyl", "SillStyle"},
        {"params --shader \"Streak Ao Lenght\"", "Streak Ao Len"},
    };
    for (const auto& c : cases) {
        const Output r = patinova(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_TRUE(has(r.err, "unknown parameter")) << r.err;
        // The expected name must come straight after the phrase, so it has to be the best match
        // and not just one of several.
        EXPECT_TRUE(has(r.err, std::string("did you mean ") + c.suggestion)) << c.args << "\n"
                                                                             << r.err;
    }
    // Renders name the closest parameters too.
    const std::string never = (fs::temp_directory_path() / "pv_params_never.png").string();
    // A misspelt name is tried through --map and through --set, so both the map's and the shader's
    // names are searched.
    for (const std::string& args :
         {"render --map Falof=2 -o " + never, "render --set \"Streak Ao Lenght=3\" -o " + never}) {
        const Output r = patinova(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_TRUE(has(r.err, "did you mean")) << args << "\n" << r.err;
        // The mistake has to be found before rendering writes its output.
        EXPECT_FALSE(fs::exists(never));
    }
    const Output none = patinova("params Xyzzyqwerty");
    EXPECT_EQ(none.code, 2);
    // A name unlike all others gets the plain error, with no misleading guess.
    EXPECT_FALSE(has(none.err, "did you mean")) << none.err;

    using patinova_maps::closest_names;
    const std::vector<std::string> names = {"Radius", "RdsTexture", "Falloff", "FalloffMap",
                                            "Spread"};
    // The exact list is expected: the longer FalloffMap must not come along with Falloff.
    EXPECT_EQ(closest_names("falof", names, 2), (std::vector<std::string>{"Falloff"}));
    // A fragment finds its parameter, whatever the case: the text is the tail of FalloffMap.
    EXPECT_EQ(closest_names("offmap", names, 3), (std::vector<std::string>{"FalloffMap"}));
    EXPECT_EQ(closest_names("Radios", names, 3), (std::vector<std::string>{"Radius"}));
    // No name is near enough, so the list is empty and not filled with the least bad ones.
    EXPECT_TRUE(closest_names("qqqqqqqq", names, 3).empty());
}

TEST(Params, VersionHelpAndExitCodes) {
    Output r = patinova("--version");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(r.out, "patinova 2.0.0")) << r.out;
    r = patinova("--help");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(r.out, "2 for a usage error")) << r.out;
    EXPECT_TRUE(has(r.out, "params"));
    r = patinova("help");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(r.out, "render"));
    r = patinova("help render");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(r.out, "--region")) << r.out;
    // Covers a missing command, an unknown one, an unknown option, a word where a number belongs,
    // a region with two numbers, two options that exclude each other and an unknown help topic.
    for (const char* usage : {"", "frobnicate", "render --bogus", "render --samples many",
                              "render --region 1,2", "params --map --shader", "help frobnicate"}) {
        r = patinova(usage);
        EXPECT_EQ(r.code, 2) << "'" << usage << "'\n" << r.err;
        // Each failure must also explain itself on the error stream, under the program's name.
        EXPECT_TRUE(has(r.err, "patinova: error:")) << usage << "\n" << r.err;
    }
}

}  // namespace
