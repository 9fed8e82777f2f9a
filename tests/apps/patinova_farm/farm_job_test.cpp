// `patinova farm` without a cluster: the tile split, the job folder (inputs
// copied, so a task renders after the originals are gone), tasks run by hand
// and merged into the single-machine image, the merge's refusals, a second
// submission into a folder, a node whose inputs changed, and a machine
// without Slurm. Slurm's sbatch and squeue are stand-in scripts here that
// record their arguments; the real cluster is in farm_cluster_test.
#include <OpenImageIO/imagebuf.h>

#include "farm_test_support.h"
#include "job_manifest.h"
#include "sha256.h"
#include "slurm_client.h"
#include "tile_files.h"
#include "tile_grid.h"

namespace {

using namespace farm_test;
using patinova_farm::ProgramRun;

// The grid text is columns, an x in either case, then rows, and nothing else: a leading space, a
// third number or a minus sign is refused. 256 columns pass and 257 do not.
TEST(TileGrid, ParsesColumnsByRowsAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        int columns, rows;
    };
    const Case cases[] = {{"4x4", true, 4, 4},     {"2X3", true, 2, 3},    {"1x1", true, 1, 1},
                          {"256x1", true, 256, 1}, {"0x4", false, 0, 0},   {"4", false, 0, 0},
                          {"4x", false, 0, 0},     {"x4", false, 0, 0},    {"257x1", false, 0, 0},
                          {"-1x2", false, 0, 0},   {"2x2x2", false, 0, 0}, {" 2x2", false, 0, 0}};
    for (const Case& c : cases) {
        patinova_farm::TileGrid g;
        std::string error;
        EXPECT_EQ(c.ok, patinova_farm::parse_tile_grid(c.text, &g, &error)) << c.text;
        // The grid is looked at after a successful parse, while a refusal is judged by its
        // message, which must quote the text the user typed.
        if (c.ok) {
            EXPECT_EQ(c.columns, g.columns) << c.text;
            EXPECT_EQ(c.rows, g.rows) << c.text;
        } else {
            EXPECT_NE(std::string::npos, error.find(c.text)) << error;
        }
    }
}

// Counting how often each pixel is hit catches both faults at once: a gap leaves a 0 and an
// overlap gives a 2. Sizes such as 7x5 in 3x2 or 641x479 in 16x16 do not divide evenly, so the
// remainder pixels have to land in some tile.
TEST(TileGrid, TilesCoverTheFrameExactlyOnce) {
    struct Case {
        int w, h, columns, rows;
    };
    for (const Case& c : {Case{96, 72, 2, 2}, Case{1920, 1440, 4, 4}, Case{7, 5, 3, 2},
                          Case{5, 5, 5, 5}, Case{641, 479, 16, 16}}) {
        std::vector<patinova_farm::TileWindow> tiles;
        std::string error;
        ASSERT_TRUE(patinova_farm::split_frame(c.w, c.h, {c.columns, c.rows}, &tiles, &error));
        ASSERT_EQ(std::size_t(c.columns * c.rows), tiles.size());
        // One counter per pixel in row order: in the 7x5 frame, pixel 2,1 is counter 1 * 7 + 2 =
        // 9.
        std::vector<int> covered(std::size_t(c.w * c.h), 0);
        for (const auto& t : tiles) {
            // Windows are half-open, x1 and y1 lying just outside the tile, so a strict less-than
            // means that the tile has at least one pixel.
            EXPECT_LT(t.x0, t.x1);
            EXPECT_LT(t.y0, t.y1);
            for (int y = t.y0; y < t.y1; ++y)
                for (int x = t.x0; x < t.x1; ++x) ++covered[std::size_t(y * c.w + x)];
        }
        for (int n : covered) ASSERT_EQ(1, n) << c.w << "x" << c.h;
    }
    std::vector<patinova_farm::TileWindow> tiles;
    std::string error;
    // Three columns of pixels cannot fill four tile columns, and an empty tile is not allowed, so
    // the split fails and names the frame size.
    EXPECT_FALSE(patinova_farm::split_frame(3, 100, {4, 1}, &tiles, &error));
    EXPECT_NE(std::string::npos, error.find("3x100")) << error;
}

// Merge and task checks depend on these digests, so they are held against published SHA-256 values
// instead of against the code's own output.
TEST(Sha256, KnownDigests) {
    EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
              patinova_farm::sha256_hex(""));
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
              patinova_farm::sha256_hex("abc"));
    // This message is 56 bytes long. With the padding byte and the 8-byte length it needs 65
    // bytes, one more than a 64-byte block, so the padding has to spill into a second block.
    EXPECT_EQ(
        "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
        patinova_farm::sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"));
    patinova_farm::Sha256 million;
    const std::string block(1000, 'a');
    // 1000 is not a multiple of 64, so the first add leaves 40 bytes over. Those must be carried
    // into the next call for the digest of the whole million bytes to come out right.
    for (int i = 0; i < 1000; ++i) million.add(block);
    EXPECT_EQ("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0", million.hex());
}

// These checks work by allowing a narrow form, not by escaping. A value starting with a minus
// could be read as an option, and separators, spaces, dollar signs and line breaks are refused
// outright.
TEST(SlurmValues, OnlyPlainValuesReachSlurm) {
    EXPECT_TRUE(patinova_farm::valid_job_id("123"));
    // The last entry is all digits but 21 of them long, so length is checked as well as the
    // characters.
    for (const char* bad : {"", "12a", "1;2", "-1", "1 2", "123456789012345678901"})
        EXPECT_FALSE(patinova_farm::valid_job_id(bad)) << bad;
    for (const char* good : {"farm", "gpu-2", "long_runs", "a.b"})
        EXPECT_TRUE(patinova_farm::valid_partition(good)) << good;
    for (const char* bad : {"", "-farm", "a b", "a,b", "a;rm", "x$y", "a\nb"})
        EXPECT_FALSE(patinova_farm::valid_partition(bad)) << bad;
    // The accepted forms are minutes, minutes:seconds, hours:minutes:seconds, days-hours and
    // days-hours:minutes:seconds. A unit letter or an empty field after a colon is refused.
    for (const char* good : {"30", "1:00:00", "2-12", "2-12:30:00", "10:00"})
        EXPECT_TRUE(patinova_farm::valid_time_limit(good)) << good;
    for (const char* bad : {"", "1h", "-5", "5:", "1 0", "UNLIMITED"})
        EXPECT_FALSE(patinova_farm::valid_time_limit(bad)) << bad;
}

// run_program returns true once the program has been started, even if it then exits with an error
// or is stopped by the time limit. Callers must therefore look at exit_code and timed_out too;
// false with an error text means it could not be started.
TEST(ProgramRun, ArgumentsReachTheProgramUnchangedAndFailuresAreTold) {
    ProgramRun run;
    std::string error;
    ASSERT_TRUE(patinova_farm::run_program({"printf", "%s|", "a b", "$(x)", ";", "'q'"}, {}, "", 30,
                                           &run, &error))
        << error;
    EXPECT_EQ(0, run.exit_code);
    // printf repeats its format for each argument, so the bars show where one argument ends. A
    // shell in between would have split "a b", run $(x) and stripped the quotes.
    EXPECT_EQ("a b|$(x)|;|'q'|", run.out);
    // Exit code 3 still counts as a successful run_program call. The variable arrives through the
    // environment list, and what goes to standard error is kept in err.
    ASSERT_TRUE(patinova_farm::run_program({"sh", "-c", "echo $PV_X >&2; exit 3"}, {"PV_X=seen"},
                                           "", 30, &run, &error));
    EXPECT_EQ(3, run.exit_code);
    EXPECT_EQ("seen\n", run.err);
    // The limit is 0.2 seconds against a sleep of 30, so the run has to be cut short and marked as
    // timed out.
    ASSERT_TRUE(patinova_farm::run_program({"sleep", "30"}, {}, "", 0.2, &run, &error));
    EXPECT_TRUE(run.timed_out);
    EXPECT_FALSE(patinova_farm::run_program({"pv-no-such-program"}, {}, "", 30, &run, &error));
    EXPECT_NE(std::string::npos, error.find("pv-no-such-program")) << error;
}

// A job folder made with stand-ins for sbatch and squeue; the tasks are run
// here, one after the other, as Slurm would run them.
class Job : public Scratch {
  protected:
    fs::path bin, slurm_log;
    std::vector<std::string> env;

    void SetUp() override {
        Scratch::SetUp();
        bin = dir / "bin";
        slurm_log = dir / "slurm";
        fs::create_directories(bin);
        fs::create_directories(slurm_log);
        // Job numbers start at 100 and go up by one per call, kept in a file because each call is
        // a new process. Arguments are recorded one per line, which lets a test match a whole
        // argument by ending its search text with a line break. The reply has the form
        // "100;cluster", so the caller must cut the number off at the semicolon.
        write_tool("sbatch",
                   "n=$(cat \"$PV_FAKE_SLURM/next\" 2>/dev/null || echo 100)\n"
                   "echo $((n + 1)) > \"$PV_FAKE_SLURM/next\"\n"
                   "printf '%s\\n' \"$@\" > \"$PV_FAKE_SLURM/sbatch-$n\"\n"
                   "echo \"$n;cluster\"\n");
        // squeue succeeds with no output and sacct fails, as on a cluster with an empty queue and
        // no accounting. A task without a tile is then neither running nor failed, and status
        // counts it as missing.
        write_tool("squeue", "exit 0\n");
        write_tool("sacct", "exit 1\n");
        write_tool("scancel", "exit 0\n");
        env = {"PATH=" + bin.string() + ":/usr/bin:/bin", "PV_FAKE_SLURM=" + slurm_log.string()};
    }
    void write_tool(const std::string& name, const std::string& body) {
        // The stream is a temporary and closes at the end of the statement, so the script is fully
        // written before it is made executable and run.
        std::ofstream(bin / name) << "#!/bin/sh\n" << body;
        fs::permissions(bin / name, fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    }
    ProgramRun farm(std::vector<std::string> args) {
        args.insert(args.begin(), "farm");
        return patinova(args, dir, env);
    }
    // Submits the facade at 48 x 36 in 2 x 2 tiles with the extra options
    // and runs every task; the job folder is out.farm.
    void finished_job(const std::string& out, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"submit", "-o",           path(out), "--tiles",
                                      "2x2",    "--width",      "48",      "--height",
                                      "36",     "--config-dir", "cfg"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramRun s = farm(args);
        ASSERT_EQ(0, s.exit_code) << s.err;
        // The folder takes the stem of the output name: good.exr gives good.farm. Two calls in one
        // test therefore need different names.
        const std::string job = path(fs::path(out).stem().string() + ".farm");
        // A 2 x 2 grid of one frame has tasks 0 to 3. The merge is left to the caller. A failed
        // ASSERT ends just this helper and the calling test goes on, so read the first failure in
        // the log.
        for (int i = 0; i < 4; ++i) {
            const ProgramRun t = farm({"task", job, "--index", std::to_string(i)});
            ASSERT_EQ(0, t.exit_code) << t.err;
        }
    }
    // In a fresh folder, 100 is the task array of the first submission and 101 its merge job; the
    // next submission gets 102 and 103.
    std::string sbatch_args(int n) { return slurp(slurm_log / ("sbatch-" + std::to_string(n))); }
};

// Two jobs are built from the same sources: city.farm with one frame and a size from the command
// line, seq.farm with two frames at their own sizes. All reference renders and submissions must
// come before the sources are deleted, and all tasks after it, or the test would not show that the
// job folders stand alone.
TEST_F(Job, FramesOfCopiedScenesRenderAfterTheOriginalsAreGoneAndMergeToTheSingleRender) {
    // Two frames: the bench scene (an OBJ mesh beside it) and the same with
    // another image size and sample count.
    const fs::path src = dir / "src";
    fs::create_directories(src);
    fs::copy_file(fs::path(PATINOVA_EXAMPLES) / "bench.obj", src / "bench.obj");
    std::string scene = slurp(fs::path(PATINOVA_EXAMPLES) / "bench_scene.json");
    // The number is the length of the searched text, 12 characters for the width and 13 for the
    // height. If the example scene changes these values, find returns npos and replace throws.
    scene.replace(scene.find("\"width\": 480"), 12, "\"width\": 64");
    scene.replace(scene.find("\"height\": 360"), 13, "\"height\": 48");
    std::ofstream(src / "a.json") << scene;
    // The text already reads 64 x 48 here, so the search is for those values and the length drops
    // to 11 and 12. a.json has been written by now and keeps its size.
    scene.replace(scene.find("\"width\": 64"), 11, "\"width\": 40");
    scene.replace(scene.find("\"height\": 48"), 12, "\"height\": 30");
    std::ofstream(src / "b.json") << scene;

    const std::vector<std::string> common{"--samples", "2", "--config-dir", "cfg"};
    // 60 x 44 differs from the 64 x 48 in a.json, so the comparison with city.exr also shows that
    // the command line wins over the scene.
    std::vector<std::string> single_a{"render", "src/a.json", "-o", path("a.exr"),  "--width",
                                      "60",     "--height",   "44", "--no-progress"};
    std::vector<std::string> single_b{"render", "src/b.json", "-o", path("b.exr"), "--no-progress"};
    single_a.insert(single_a.end(), common.begin(), common.end());
    single_b.insert(single_b.end(), common.begin(), common.end());
    ASSERT_EQ(0, patinova(single_a, dir).exit_code);
    // A size given on the command line holds for every frame of the job.
    std::vector<std::string> submit{"submit", "src/a.json", "-o", path("city.exr"), "--tiles",
                                    "2x1",    "--width",    "60", "--height",       "44"};
    submit.insert(submit.end(), common.begin(), common.end());
    ProgramRun s = farm(submit);
    ASSERT_EQ(0, s.exit_code) << s.err;
    EXPECT_NE(std::string::npos, s.out.find("job 100")) << s.out;
    EXPECT_NE(std::string::npos, s.out.find("merge job 101")) << s.out;
    // Two columns by one row give tasks 0 and 1. The line break keeps a longer range such as 0-15
    // from matching.
    EXPECT_NE(std::string::npos, sbatch_args(100).find("--array=0-1\n")) << sbatch_args(100);
    // afterok lets the merge start once all tasks of the array have ended with exit code 0, so it
    // must name the number sbatch returned for the array.
    EXPECT_NE(std::string::npos, sbatch_args(101).find("--dependency=afterok:100\n"))
        << sbatch_args(101);

    ASSERT_EQ(0, patinova(single_b, dir).exit_code);
    std::vector<std::string> frames{"submit", "-o",       path("seq.exr"), "--tiles",
                                    "2x2",    "--frames", "src/a.json",    "src/b.json"};
    frames.insert(frames.end(), common.begin(), common.end());
    s = farm(frames);
    ASSERT_EQ(0, s.exit_code) << s.err;
    // No size is given here, as in the frames submission, so this reference is 64 x 48 and cannot
    // be shared with the 60 x 44 one.
    std::vector<std::string> single_a_full{"render", "src/a.json", "-o", path("a-full.exr"),
                                           "--no-progress"};
    single_a_full.insert(single_a_full.end(), common.begin(), common.end());
    ASSERT_EQ(0, patinova(single_a_full, dir).exit_code);

    // Nothing of the originals is needed by the tasks.
    fs::remove_all(src);
    for (int i = 0; i < 2; ++i) {
        const ProgramRun t = farm({"task", path("city.farm"), "--index", std::to_string(i)});
        ASSERT_EQ(0, t.exit_code) << t.err;
    }
    // Task numbers run on across frames: two frames of four tiles make 0 to 7.
    for (int i = 0; i < 8; ++i) {
        const ProgramRun t = farm({"task", path("seq.farm"), "--index", std::to_string(i)});
        ASSERT_EQ(0, t.exit_code) << t.err;
    }
    ProgramRun st = farm({"status", path("seq.farm")});
    EXPECT_NE(std::string::npos, st.out.find("8 done, 0 running, 0 failed, 0 missing")) << st.out;
    for (const char* job : {"city.farm", "seq.farm"}) {
        const ProgramRun m = farm({"merge", path(job)});
        ASSERT_EQ(0, m.exit_code) << m.err;
    }
    expect_identical(dir / "a.exr", dir / "city.exr");
    // A job with --frames puts a frame number, counted from 1, before the extension, while the
    // single-frame job writes the plain output name.
    expect_identical(dir / "a-full.exr", dir / "seq.0001.exr");
    expect_identical(dir / "b.exr", dir / "seq.0002.exr");
    // Nothing of the tasks' own folders is left.
    EXPECT_TRUE(fs::is_empty(dir / "seq.farm" / "tiles" / ".work"));
}

// The refusal must come before anything is touched: the manifest stays the same byte for byte and
// no further job reaches sbatch.
TEST_F(Job, ASecondSubmissionIntoTheFolderIsRefused) {
    const std::vector<std::string> submit{"submit", "-o",           path("x.exr"), "--tiles",
                                          "1x2",    "--width",      "8",           "--height",
                                          "8",      "--config-dir", "cfg"};
    ASSERT_EQ(0, farm(submit).exit_code);
    const std::string manifest = slurp(dir / "x.farm" / "manifest.json");
    const ProgramRun again = farm(submit);
    EXPECT_EQ(1, again.exit_code);
    EXPECT_NE(std::string::npos, again.err.find("two submissions in one folder are refused"))
        << again.err;
    EXPECT_EQ(manifest, slurp(dir / "x.farm" / "manifest.json"));
    // The first submission took numbers 100 and 101, so a third sbatch call would have left this
    // file.
    EXPECT_FALSE(fs::exists(slurm_log / "sbatch-102"));
}

// Each case has one bad value and a word its message must contain, so the user is told which value
// to mend. 64x2 is a valid grid in itself and is refused because 32 pixels cannot fill 64 columns.
TEST_F(Job, BadSubmissionsAreRefusedBeforeAnythingIsSubmitted) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"-o", "x.png", "--tiles", "2x2"}, "EXR"},
        {{"-o", "x.exr", "--tiles", "2y2"}, "2y2"},
        {{"-o", "x.exr", "--tiles", "2x2", "--region", "0,0,4,4"}, "--region"},
        {{"-o", "x.exr", "--tiles", "2x2", "--threads", "4"}, "--threads-per-task"},
        {{"-o", "x.exr", "--tiles", "2x2", "--partition", "a;b"}, "a;b"},
        {{"-o", "x.exr", "--tiles", "2x2", "--time", "1h"}, "1h"},
        {{"-o", "x.exr", "--tiles", "2x2", "--samples", "many"}, "not valid"},
        {{"-o", "x.exr", "--tiles", "64x2", "--width", "32"}, "fewer pixels than tiles"},
        {{"missing.json", "-o", "x.exr"}, "missing.json"},
        {{"-o", "nowhere/x.exr"}, "nowhere"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"submit"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun r = farm(args);
        EXPECT_NE(0, r.exit_code) << c.says;
        EXPECT_NE(std::string::npos, r.err.find(c.says)) << r.err;
        EXPECT_FALSE(fs::exists(dir / "x.farm")) << c.says;
    }
    EXPECT_TRUE(fs::is_empty(slurm_log));
}

TEST_F(Job, WithoutSlurmTheSubmissionSaysSoAndLeavesNothing) {
    env[0] = "PATH=/usr/bin:/bin";
    if (fs::exists("/usr/bin/sbatch")) env[0] = "PATH=" + (dir / "empty").string();
    const ProgramRun r =
        farm({"submit", "-o", path("x.exr"), "--tiles", "2x2", "--config-dir", "cfg"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_NE(std::string::npos, r.err.find("Slurm is not installed")) << r.err;
    EXPECT_FALSE(fs::exists(dir / "x.farm"));
}

TEST_F(Job, ATaskRefusesChangedInputsAndLeavesNoTile) {
    ASSERT_EQ(0, farm({"submit", "-o", path("x.exr"), "--tiles", "2x1", "--width", "8", "--height",
                       "8", "--config-dir", "cfg"})
                     .exit_code);
    // The file is overwritten after submission, so the job's copy no longer matches what was
    // submitted. The task has to notice this before rendering, or tiles of one image could come
    // from different settings.
    std::ofstream(dir / "x.farm" / "inputs" / "config" / "patinova.ini") << "[x]\n";
    const ProgramRun t = farm({"task", path("x.farm"), "--index", "0"});
    EXPECT_EQ(1, t.exit_code);
    EXPECT_NE(std::string::npos, t.err.find("inputs changed")) << t.err;
    EXPECT_FALSE(fs::exists(dir / "x.farm" / "tiles" / "f0001-t0000.exr"));
    const ProgramRun st = farm({"status", path("x.farm")});
    // Task 0 refused and task 1 was never started. With the silent squeue and the failing sacct,
    // both show up as missing and not as failed.
    EXPECT_NE(std::string::npos, st.out.find("0 done, 0 running, 0 failed, 2 missing")) << st.out;
}

// Rewrites a tile keeping its stamp, changing what `change` changes.
void forge(const fs::path& tile, void (*change)(OIIO::ImageBuf&)) {
    // The pixels are forced into memory as floats, because the same path is replaced below.
    // Metadata travels with the buffer, so the old stamp is written back beside the new content.
    // The temporary file lies in the same folder, so the rename replaces the tile in one step.
    OIIO::ImageBuf buf(tile.string());
    ASSERT_TRUE(buf.read(0, 0, true, OIIO::TypeDesc::FLOAT));
    change(buf);
    const fs::path temp = tile.parent_path() / "forged.exr";
    ASSERT_TRUE(buf.write(temp.string()));
    buf.reset();
    fs::rename(temp, tile);
}

// apply gets the copy to damage and a second finished job to borrow from. It is a plain function
// pointer, so the lambdas in the table cannot capture anything.
struct Tamper {
    const char* name;
    void (*apply)(const fs::path& job, const fs::path& other_job);
    const char* says;
};

// Windows in the messages read x0,y0,x1,y1 with exclusive ends. 48 x 36 in 2 x 2 gives tiles of 24
// x 18 numbered along the rows, so tile 2 is the left one of the second row: 0,18,24,36.
const Tamper kTampers[] = {
    {"missing",
     [](const fs::path& job, const fs::path&) { fs::remove(job / "tiles/f0001-t0002.exr"); },
     "tiles/f0001-t0002.exr (tile 2, pixels 0,18,24,36) is missing"},
    {"pixels_changed",
     [](const fs::path& job, const fs::path&) {
         // Pixels are addressed in frame coordinates, and 30,5 lies inside tile 1. The stamp still
         // describes the old pixels, which is how the merge sees the change.
         forge(job / "tiles/f0001-t0001.exr", [](OIIO::ImageBuf& b) {
             float v[4] = {0.5f, 0.5f, 0.5f, 1};
             b.setpixel(30, 5, v, 4);
         });
     },
     "tiles/f0001-t0001.exr (tile 1, pixels 24,0,48,18) was changed after it was rendered"},
    {"other_inputs",
     [](const fs::path& job, const fs::path& other) {
         // The borrowed tile has the right place, size and an intact stamp. It differs in the
         // sample count of its job, so the check on the inputs has to catch it.
         fs::copy_file(other / "tiles/f0001-t0003.exr", job / "tiles/f0001-t0003.exr",
                       fs::copy_options::overwrite_existing);
     },
     "tiles/f0001-t0003.exr (tile 3, pixels 24,18,48,36) was rendered from other inputs"},
    {"wrong_size",
     [](const fs::path& job, const fs::path&) {
         // The pixels stay as they are and just the full frame size is altered, from 48 x 36 to 96
         // x 72.
         forge(job / "tiles/f0001-t0000.exr", [](OIIO::ImageBuf& b) {
             b.specmod().full_width = 96;
             b.specmod().full_height = 72;
         });
     },
     "tiles/f0001-t0000.exr (tile 0, pixels 0,0,24,18) has the wrong size: a frame of 96x72"},
    {"stamped_by_an_older_version",
     [](const fs::path& job, const fs::path&) {
         // With the current pixel attribute gone and the sha1 one in its place, the merge must
         // report an older stamp, not changed pixels.
         forge(job / "tiles/f0001-t0002.exr", [](OIIO::ImageBuf& b) {
             b.specmod().erase_attribute(patinova_farm::kPixelsAttribute);
             b.specmod().attribute("patinova:pixels_sha1",
                                   "4F3F855D4A84FA6AA1282B97A042ECE4A72D15E4");
         });
     },
     "tiles/f0001-t0002.exr (tile 2, pixels 0,18,24,36) was stamped by an older patinova"},
    {"another_tasks_tile",
     [](const fs::path& job, const fs::path&) {
         // Tile 0 is genuine and from the same job, so neither its pixels nor its inputs give it
         // away. It is refused for standing under the name of tile 1.
         fs::copy_file(job / "tiles/f0001-t0000.exr", job / "tiles/f0001-t0001.exr",
                       fs::copy_options::overwrite_existing);
     },
     "tiles/f0001-t0001.exr (tile 1, pixels 24,0,48,18) belongs to another task"},
};

TEST_F(Job, MergeRefusesABadTileNamingItAndWritesNothing) {
    finished_job("good.exr");
    // Same size and grid as the first job but another sample count; this job is never merged and
    // serves as the source of a foreign tile.
    finished_job("other.exr", {"--samples", "2"});
    for (const Tamper& t : kTampers) {
        // Each case on a copy of the finished job; the copy merges to the
        // same output, which must stay unwritten.
        const fs::path job = dir / (std::string(t.name) + ".farm");
        fs::copy(dir / "good.farm", job, fs::copy_options::recursive);
        t.apply(job, dir / "other.farm");
        const ProgramRun m = farm({"merge", job.string()});
        EXPECT_EQ(1, m.exit_code) << t.name;
        EXPECT_NE(std::string::npos, m.err.find(t.says)) << t.name << ": " << m.err;
        // The count must be exactly one, so a single bad tile may not set off further complaints
        // about itself or its neighbours.
        EXPECT_NE(std::string::npos, m.err.find(": 1 problem\n")) << t.name << ": " << m.err;
        EXPECT_FALSE(fs::exists(dir / "good.exr")) << t.name;
    }
    // The untouched job merges.
    const ProgramRun m = farm({"merge", path("good.farm")});
    // This shows that the refusals came from the tampering, and that working on the copies left
    // the original folder whole.
    EXPECT_EQ(0, m.exit_code) << m.err;
    EXPECT_TRUE(fs::exists(dir / "good.exr"));
}

// Tile 3 is deleted and tile 1 gets a pixel its stamp does not match. Tiles 0 and 2 are intact and
// must be kept, so the final image mixes old and new tiles.
TEST_F(Job, ResumeRendersAgainOnlyTheMissingAndChangedTiles) {
    finished_job("city.exr");
    fs::remove(dir / "city.farm/tiles/f0001-t0003.exr");
    forge(dir / "city.farm/tiles/f0001-t0001.exr", [](OIIO::ImageBuf& b) {
        float v[4] = {0.25f, 0.5f, 0.75f, 1};
        b.setpixel(25, 1, v, 4);
    });
    const ProgramRun r = farm({"resume", path("city.farm")});
    ASSERT_EQ(0, r.exit_code) << r.err;
    EXPECT_NE(std::string::npos,
              r.out.find("rendering again: tiles/f0001-t0001.exr was changed after it was "
                         "rendered"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("resubmitted 2 tasks as job 102, merge job 103"))
        << r.out;
    // The new array lists the original task numbers, not 0-1, because a task finds its frame and
    // tile by that number.
    EXPECT_NE(std::string::npos, sbatch_args(102).find("--array=1,3\n")) << sbatch_args(102);
    // The new merge job must wait for array 102. The first merge job hung on array 100.
    EXPECT_NE(std::string::npos, sbatch_args(103).find("--dependency=afterok:102\n"))
        << sbatch_args(103);
    // The new tasks run and the merge gives the single render.
    for (int i : {1, 3})
        ASSERT_EQ(0, farm({"task", path("city.farm"), "--index", std::to_string(i)}).exit_code);
    ASSERT_EQ(0, farm({"merge", path("city.farm")}).exit_code);
    // The reference needs the same size and config folder as finished_job uses, or the comparison
    // would fail for reasons that have nothing to do with resume.
    ASSERT_EQ(0, patinova({"render", "-o", path("single.exr"), "--width", "48", "--height", "36",
                           "--config-dir", "cfg", "--no-progress"},
                          dir)
                     .exit_code);
    expect_identical(dir / "single.exr", dir / "city.exr");
}

}  // namespace
