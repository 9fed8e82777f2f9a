// Every file `patinova render` writes (the image, the framebuffer and render
// element beside it, the scene of --save-scene, the rain emitter's particle
// file) is a regular file or a new name in an existing folder. FIFOs, folders
// and links in a temporary folder stand for what a user may name: a link is
// followed (it stays a link, its file gets the content), anything else is
// refused before the render with exit 1 and a message naming the file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_command.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs patinova in dir (TMPDIR and the configuration in dir as well).
pv_test::RunResult run(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), PATINOVA_BIN);
    return pv_test::run_command(args, {dir.string(),
                                       "",
                                       {{"TMPDIR", (dir / "tmp").string()},
                                        {"XDG_CONFIG_HOME", (dir / "config").string()}}});
}

class WriteTargets : public pv_test::ScratchTest {
  protected:
    void SetUp() override {
        fs::create_directories(dir / "tmp");
        fs::create_directories(dir / "folder");
        fs::create_directories(dir / "files");
    }

    // Makes `name` in the test folder the kind of node a case asks for.
    void make(const std::string& kind, const std::string& name) {
        const fs::path p = dir / name;
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
        } else if (kind == "link to fifo") {
            ASSERT_EQ(::mkfifo((dir / "files" / name).c_str(), 0600), 0);
            fs::create_symlink(dir / "files" / name, p);
        } else if (kind == "link to file") {
            std::ofstream(dir / "files" / name) << "old";
            fs::create_symlink(dir / "files" / name, p);
        } else if (kind == "folder") {
            fs::create_directory(p);
        } else if (kind == "dangling link") {
            fs::create_symlink(dir / "files" / name, p);
        }
    }
};

// The image, its framebuffer beside it, the scene file: each against every
// kind of name. A refusal comes before any file is written.
TEST_F(WriteTargets, EachOutputIsARegularFileOrANewName) {
    struct Output {
        const char* role;
        std::string name;  // the file the case makes special
        std::vector<std::string> args;
    };
    const std::vector<std::string> small = {"render", "--width", "32", "--height", "24",
                                            "--samples", "1", "--no-progress"};
    const Output outputs[] = {
        {"image", "out.png", {"-o", "out.png"}},
        {"framebuffer", "out.patinova.png", {"-o", "out.png", "--set", "useFile=4"}},
        {"render element", "out.vrayextratex.png",
         {"-o", "out.png", "--renderer", "vray", "--map", "ReuseMode=4"}},
        {"scene", "saved.json", {"-o", "out.png", "--save-scene", "saved.json"}},
    };
    struct Kind {
        const char* kind;
        bool ok;
        const char* reason;
    };
    const Kind kinds[] = {
        {"fifo", false, "not a regular file"},
        {"link to fifo", false, "not a regular file"},
        {"folder", false, "is a directory"},
        {"link to file", true, ""},
        {"dangling link", true, ""},
    };
    for (const Output& out : outputs) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::string(out.role) + " " + out.name + ": " + k.kind);
            fs::remove_all(dir);  // a folder as new for each case
            SetUp();
            make(k.kind, out.name);
            std::vector<std::string> args = small;
            args.insert(args.end(), out.args.begin(), out.args.end());
            const pv_test::RunResult o = run(dir, args);
            const fs::path named = dir / out.name;
            if (!k.ok) {
                EXPECT_EQ(o.code, 1) << o.err;
                EXPECT_NE(o.err.find("'" + out.name + "'"), std::string::npos) << o.err;
                EXPECT_NE(o.err.find(k.reason), std::string::npos) << o.err;
                // Refused before anything was written.
                EXPECT_FALSE(fs::exists(dir / "out.png") && out.name != "out.png");
                EXPECT_FALSE(fs::exists(dir / "saved.json") && out.name != "saved.json");
            } else {
                EXPECT_EQ(o.code, 0) << o.err;
                EXPECT_TRUE(fs::is_symlink(named));
                EXPECT_EQ(fs::read_symlink(named), dir / "files" / out.name);
                const std::string text = pv_test::read_text(dir / "files" / out.name);
                EXPECT_NE(text, "old");
                EXPECT_EQ(text.rfind(out.name == "saved.json" ? "{" : "\x89PNG", 0), 0u);
            }
            // The named node is what it was.
            const fs::file_status st = fs::symlink_status(named);
            const std::string kind = k.kind;
            if (kind == "fifo") {
                EXPECT_TRUE(fs::is_fifo(st));
            } else if (kind == "folder") {
                EXPECT_TRUE(fs::is_directory(st));
            } else {
                EXPECT_TRUE(fs::is_symlink(st));
            }
            if (kind == "link to fifo") {
                EXPECT_TRUE(fs::is_fifo(dir / "files" / out.name));
            }
        }
    }
}

// A new name in a folder that does not exist, for the image and the scene.
TEST_F(WriteTargets, MissingFolderIsNamed) {
    const std::vector<std::vector<std::string>> cases = {
        {"-o", "nowhere/out.png"},
        {"-o", "out.png", "--save-scene", "nowhere/saved.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.back());
        std::vector<std::string> args = {"render", "--width", "32", "--height", "24",
                                         "--no-progress"};
        args.insert(args.end(), c.begin(), c.end());
        const pv_test::RunResult o = run(dir, args);
        EXPECT_EQ(o.code, 1) << o.err;
        EXPECT_NE(o.err.find("'" + c.back() + "'"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("directory 'nowhere' does not exist"), std::string::npos) << o.err;
        EXPECT_FALSE(fs::exists(dir / "out.png"));
    }
}

// The rain emitter cannot write its particle file (a FIFO or a folder under
// its fixed name): the render says why and fails, and writes no image.
TEST_F(WriteTargets, UnwritableParticleFileFailsTheRender) {
    for (const char* kind : {"fifo", "folder"}) {
        SCOPED_TRACE(kind);
        fs::remove_all(dir);  // a folder as new for each case
        SetUp();
        make(kind, "tmp/VLR1267.TMP");
        const pv_test::RunResult o = run(dir, {"render", "--width", "32", "--height", "24",
                                               "--rain", "200", "--no-progress", "-o", "out.png"});
        EXPECT_EQ(o.code, 1) << o.err;
        EXPECT_NE(o.err.find("Could not open file for temporary storage of particles"),
                  std::string::npos)
            << o.err;
        EXPECT_FALSE(fs::exists(dir / "out.png"));
    }
    // Written, it is a success.
    fs::remove_all(dir);  // a folder as new for each case
    SetUp();
    const pv_test::RunResult o = run(dir, {"render", "--width", "32", "--height", "24", "--rain",
                                           "200", "--no-progress", "-o", "out.png"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(fs::is_regular_file(dir / "tmp" / "VLR1267.TMP"));
    EXPECT_TRUE(fs::is_regular_file(dir / "out.png"));
}

}  // namespace
