// `patinova farm` without a cluster: the tile split, the job folder (inputs
// copied, so a task renders after the originals are gone), tasks run by hand
// and merged into the single-machine image, the merge's refusals, a second
// submission into a folder, a node whose inputs changed, and a machine
// without Slurm. Slurm's sbatch and squeue are stand-in scripts here that
// record their arguments; the real cluster is in farm_cluster_test.
#include <sys/stat.h>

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

// Besides the verdict, a good text must give its two numbers and a bad one an error that quotes
// the text. The separator may be x or X, and columns may go up to 256: 256x1 passes and 257x1 does
// not. Zero, a sign, a leading space, a missing number and a third factor are refused.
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
        if (c.ok) {
            EXPECT_EQ(c.columns, g.columns) << c.text;
            EXPECT_EQ(c.rows, g.rows) << c.text;
        } else {
            // Only the refused texts have an error to look at. The grid's numbers are not looked
            // at after a refusal.
            EXPECT_NE(std::string::npos, error.find(c.text)) << error;
        }
    }
}

// Counts how often each pixel falls in a tile. A gap leaves a 0 and an overlap gives a 2, so
// asking for 1 everywhere rules out both.
TEST(TileGrid, TilesCoverTheFrameExactlyOnce) {
    struct Case {
        int w, h, columns, rows;
    };
    // The sizes include splits with a remainder, such as 7 pixels in 3 columns or 641 in 16, where
    // the tiles cannot all be equally wide. 5x5 in 5x5 tiles is the tightest split, one pixel a
    // tile.
    for (const Case& c : {Case{96, 72, 2, 2}, Case{1920, 1440, 4, 4}, Case{7, 5, 3, 2},
                          Case{5, 5, 5, 5}, Case{641, 479, 16, 16}}) {
        std::vector<patinova_farm::TileWindow> tiles;
        std::string error;
        ASSERT_TRUE(patinova_farm::split_frame(c.w, c.h, {c.columns, c.rows}, &tiles, &error));
        // The number of tiles is asserted before the pixels are counted, columns times rows, so
        // 641x479 in 16x16 gives 256.
        ASSERT_EQ(std::size_t(c.columns * c.rows), tiles.size());
        std::vector<int> covered(std::size_t(c.w * c.h), 0);
        for (const auto& t : tiles) {
            // An empty window would cover no pixel and so slip through the count below, which is
            // why each tile is checked for width and height of its own. x1 and y1 are exclusive,
            // as the loops show.
            EXPECT_LT(t.x0, t.x1);
            EXPECT_LT(t.y0, t.y1);
            for (int y = t.y0; y < t.y1; ++y)
                for (int x = t.x0; x < t.x1; ++x) ++covered[std::size_t(y * c.w + x)];
        }
        for (int n : covered) ASSERT_EQ(1, n) << c.w << "x" << c.h;
    }
    std::vector<patinova_farm::TileWindow> tiles;
    std::string error;
    // Three pixels across cannot give four columns a pixel each. The split must fail, however tall
    // the frame is, and its error must name the frame's size.
    EXPECT_FALSE(patinova_farm::split_frame(3, 100, {4, 1}, &tiles, &error));
    EXPECT_NE(std::string::npos, error.find("3x100")) << error;
}

// The expected group of a tile is the number of the task that renders it. When a task has room for
// at least one row it takes whole rows, otherwise it takes a piece of one row.
TEST(TileGrid, TasksHoldRectanglesOfTiles) {
    struct Case {
        patinova_farm::TileGrid grid;
        int per_task;
        std::vector<int> groups;  // of the tiles in order
    };
    // With 2 columns and 5 tiles a task, 5 / 2 gives 2 whole rows, so tiles 0 to 3 form group 0
    // and the last row group 1. With 5 columns and 2 a task, a row splits into 2, 2 and 1, so the
    // second row starts at group 3: a piece does not run on into the next row.
    const Case cases[] = {
        {{3, 1}, 1, {0, 1, 2}},
        {{3, 2}, 4, {0, 0, 0, 1, 1, 1}},        // a row each
        {{2, 3}, 4, {0, 0, 0, 0, 1, 1}},        // two rows each
        {{2, 3}, 5, {0, 0, 0, 0, 1, 1}},        // whole rows only
        {{4, 2}, 2, {0, 0, 1, 1, 2, 2, 3, 3}},  // pieces of a row
        {{5, 2}, 2, {0, 0, 1, 1, 2, 3, 3, 4, 4, 5}},
    };
    for (const Case& c : cases)
        for (std::size_t t = 0; t < c.groups.size(); ++t)
            EXPECT_EQ(c.groups[t], patinova_farm::tile_group(c.grid, int(t), c.per_task))
                << c.grid.columns << "x" << c.grid.rows << " by " << c.per_task << ", tile " << t;
}

// Compares with the widely known SHA-256 test digests, in lower-case hex. A digest that is wrong
// but consistent would still let the farm's own stamps agree with each other, so only fixed values
// like these can show it.
TEST(Sha256, KnownDigests) {
    EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
              patinova_farm::sha256_hex(""));
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
              patinova_farm::sha256_hex("abc"));
    // This message is 56 bytes long. With the padding byte and the 8-byte length it needs 65
    // bytes, one more than a 64-byte block holds, so the padding has to run into a second block.
    EXPECT_EQ(
        "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
        patinova_farm::sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"));
    // Feeds a million letters in pieces of 1000 bytes. 1000 is 15 blocks of 64 and 40 bytes over,
    // so add must carry an unfinished block from one call to the next.
    patinova_farm::Sha256 million;
    const std::string block(1000, 'a');
    for (int i = 0; i < 1000; ++i) million.add(block);
    EXPECT_EQ("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0", million.hex());
}

// These values end up as arguments of Slurm's commands, so each check lists what passes as well as
// what does not. A leading dash could be read as an option, and a comma would make one partition
// name into a list.
TEST(SlurmValues, OnlyPlainValuesReachSlurm) {
    EXPECT_TRUE(patinova_farm::valid_job_id("123"));
    // The last one has only digits but 21 of them, so the length is checked too and not just the
    // characters.
    for (const char* bad : {"", "12a", "1;2", "-1", "1 2", "123456789012345678901"})
        EXPECT_FALSE(patinova_farm::valid_job_id(bad)) << bad;
    for (const char* good : {"farm", "gpu-2", "long_runs", "a.b"})
        EXPECT_TRUE(patinova_farm::valid_partition(good)) << good;
    for (const char* bad : {"", "-farm", "a b", "a,b", "a;rm", "x$y", "a\nb"})
        EXPECT_FALSE(patinova_farm::valid_partition(bad)) << bad;
    // The forms are Slurm's own: minutes, minutes:seconds, hours:minutes:seconds, days-hours and
    // days-hours:minutes:seconds. A unit letter, an unfinished field such as 5: or a word is
    // refused.
    for (const char* good : {"30", "1:00:00", "2-12", "2-12:30:00", "10:00"})
        EXPECT_TRUE(patinova_farm::valid_time_limit(good)) << good;
    for (const char* bad : {"", "1h", "-5", "5:", "1 0", "UNLIMITED"})
        EXPECT_FALSE(patinova_farm::valid_time_limit(bad)) << bad;
}

// The rule for callers of run_program: true means that the program was started, whatever came of
// it, so the exit code and timed_out must still be looked at. False means that it could not be
// started, and then error names it.
TEST(ProgramRun, ArgumentsReachTheProgramUnchangedAndFailuresAreTold) {
    ProgramRun run;
    std::string error;
    // printf uses its format again for each further argument, so every argument comes out followed
    // by a bar. The space, the $(x), the semicolon and the quotes come back as they went in, which
    // shows that no shell reads them on the way.
    ASSERT_TRUE(patinova_farm::run_program({"printf", "%s|", "a b", "$(x)", ";", "'q'"}, {}, "", 30,
                                           &run, &error))
        << error;
    EXPECT_EQ(0, run.exit_code);
    EXPECT_EQ("a b|$(x)|;|'q'|", run.out);
    // Here a shell is asked for by name. It sees the extra environment entry, its error output is
    // kept apart from its normal output, and an exit code of 3 still counts as a successful
    // run_program.
    ASSERT_TRUE(patinova_farm::run_program({"sh", "-c", "echo $PV_X >&2; exit 3"}, {"PV_X=seen"},
                                           "", 30, &run, &error));
    EXPECT_EQ(3, run.exit_code);
    EXPECT_EQ("seen\n", run.err);
    // The program would sleep 30 seconds but gets 0.2. Running out of time is told through
    // timed_out and not as a failed call.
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
    // Extra environment entries for the programs that farm() runs. The PATH is entry 0, and a test
    // that changes the PATH relies on that place.
    std::vector<std::string> env;

    void SetUp() override {
        // GoogleTest calls only the most derived SetUp, so the base's has to be called by hand,
        // and before the paths below are built on dir.
        Scratch::SetUp();
        bin = dir / "bin";
        slurm_log = dir / "slurm";
        fs::create_directories(bin);
        fs::create_directories(slurm_log);
        // Hands out job numbers from 100 up, keeping the next one in a file because each call is a
        // process of its own. The arguments go to sbatch-<number> one to a line, so a test can
        // look for an argument with its line end and not match a longer one. The answer has the
        // form number;cluster, as sbatch --parsable prints it.
        write_tool("sbatch",
                   "n=$(cat \"$PV_FAKE_SLURM/next\" 2>/dev/null || echo 100)\n"
                   "echo $((n + 1)) > \"$PV_FAKE_SLURM/next\"\n"
                   "printf '%s\\n' \"$@\" > \"$PV_FAKE_SLURM/sbatch-$n\"\n"
                   "echo \"$n;cluster\"\n");
        // An empty queue and a failing sacct mean that no job is reported as waiting or running.
        // What status then says of a task has to come from the job folder.
        write_tool("squeue", "exit 0\n");
        write_tool("sacct", "exit 1\n");
        write_tool("scancel", "exit 0\n");
        env = {"PATH=" + bin.string() + ":/usr/bin:/bin", "PV_FAKE_SLURM=" + slurm_log.string()};
    }
    // Writing a name again replaces the tool, which is how a test gives squeue another answer. The
    // stream is a temporary and closes at the end of its statement, so the script is complete
    // before it is made executable.
    void write_tool(const std::string& name, const std::string& body) {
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
        // The extra options go last, after the fixed ones.
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramRun s = farm(args);
        // An ASSERT in a helper leaves only the helper. The calling test goes on after the failure
        // is recorded, so later failures in it may just follow from this one.
        ASSERT_EQ(0, s.exit_code) << s.err;
        // The folder takes the output's name with another extension: good.exr gives good.farm.
        const std::string job = path(fs::path(out).stem().string() + ".farm");
        // Four tasks, since 2 x 2 tiles at one tile a task make tasks 0 to 3. In a fresh test the
        // submission has used up job 100 for the array and 101 for the merge, so the next one is
        // 102.
        for (int i = 0; i < 4; ++i) {
            const ProgramRun t = farm({"task", job, "--index", std::to_string(i)});
            ASSERT_EQ(0, t.exit_code) << t.err;
        }
    }
    std::string sbatch_args(int n) { return slurp(slurm_log / ("sbatch-" + std::to_string(n))); }
};

TEST_F(Job, FramesOfCopiedScenesRenderAfterTheOriginalsAreGoneAndMergeToTheSingleRender) {
    // Two frames: the bench scene (an OBJ mesh beside it) and the same with
    // another image size and sample count.
    const fs::path src = dir / "src";
    fs::create_directories(src);
    fs::copy_file(fs::path(PATINOVA_EXAMPLES) / "bench.obj", src / "bench.obj");
    std::string scene = slurp(fs::path(PATINOVA_EXAMPLES) / "bench_scene.json");
    // The lengths are those of the texts being replaced: "width": 480 with its quotes has 12
    // characters and "height": 360 has 13. If the example file were written differently, find
    // would return npos and replace would throw, so the test stops instead of rendering at the
    // wrong size.
    scene.replace(scene.find("\"width\": 480"), 12, "\"width\": 64");
    scene.replace(scene.find("\"height\": 360"), 13, "\"height\": 48");
    std::ofstream(src / "a.json") << scene;
    // The text already says 64 x 48 here, so the search is for those numbers and the lengths are
    // one shorter. a.json stays at 64 x 48 and b.json becomes 40 x 30.
    scene.replace(scene.find("\"width\": 64"), 11, "\"width\": 40");
    scene.replace(scene.find("\"height\": 48"), 12, "\"height\": 30");
    std::ofstream(src / "b.json") << scene;

    // Shared by the single renders and the submissions. The images can be compared exactly only
    // when both sides use the same samples and configuration.
    const std::vector<std::string> common{"--samples", "2", "--config-dir", "cfg"};
    std::vector<std::string> single_a{"render", "src/a.json", "-o", path("a.exr"),  "--width",
                                      "60",     "--height",   "44", "--no-progress"};
    std::vector<std::string> single_b{"render", "src/b.json", "-o", path("b.exr"), "--no-progress"};
    single_a.insert(single_a.end(), common.begin(), common.end());
    single_b.insert(single_b.end(), common.begin(), common.end());
    // The single renders read the originals too, so all of them have to be made before the src
    // folder is removed further down.
    ASSERT_EQ(0, patinova(single_a, dir).exit_code);
    // A size given on the command line holds for every frame of the job.
    std::vector<std::string> submit{"submit", "src/a.json", "-o", path("city.exr"), "--tiles",
                                    "2x1",    "--width",    "60", "--height",       "44"};
    submit.insert(submit.end(), common.begin(), common.end());
    ProgramRun s = farm(submit);
    ASSERT_EQ(0, s.exit_code) << s.err;
    // The array takes the first number, 100, and the merge the next. The numbers expected below
    // follow from the order of the submissions.
    EXPECT_NE(std::string::npos, s.out.find("job 100")) << s.out;
    EXPECT_NE(std::string::npos, s.out.find("merge job 101")) << s.out;
    // Two tiles at one a task are tasks 0 and 1. The merge must wait for each of them by name, and
    // afterok lets it start only when they have succeeded.
    EXPECT_NE(std::string::npos, sbatch_args(100).find("--array=0-1\n")) << sbatch_args(100);
    EXPECT_NE(std::string::npos, sbatch_args(101).find("--dependency=afterok:100_0:100_1\n"))
        << sbatch_args(101);
    // The merge takes a whole node by default, not a task's CPUs.
    EXPECT_NE(std::string::npos, sbatch_args(101).find("--exclusive\n")) << sbatch_args(101);
    // The counterpart of the line above: a whole node and a CPU count are two different requests,
    // and only one of them may be made. The second submission gives --merge-cpus and gets the
    // count.
    EXPECT_EQ(std::string::npos, sbatch_args(101).find("--cpus-per-task")) << sbatch_args(101);

    // b.json is rendered at its own 40 x 30, because the second submission gives no size and so
    // leaves each frame the size in its scene.
    ASSERT_EQ(0, patinova(single_b, dir).exit_code);
    std::vector<std::string> frames{"submit",       "-o",       path("seq.exr"), "--tiles",
                                    "2x2",          "--frames", "src/a.json",    "src/b.json",
                                    "--merge-cpus", "6"};
    frames.insert(frames.end(), common.begin(), common.end());
    s = farm(frames);
    // The array is job 102, as the first submission used 100 and 101. Two frames of four tiles are
    // tasks 0 to 7, frame 1 having 0 to 3 and frame 2 having 4 to 7.
    ASSERT_EQ(0, s.exit_code) << s.err;
    // One merge job per frame, after that frame's tiles only.
    EXPECT_NE(std::string::npos, s.out.find("merge jobs 103, 104")) << s.out;
    EXPECT_NE(std::string::npos,
              sbatch_args(103).find("--dependency=afterok:102_0:102_1:102_2:102_3\n"))
        << sbatch_args(103);
    // As each argument has a line of its own, this shows the script followed by --frame and the
    // number as separate arguments, in that order. Frames count from 1, unlike tiles and tasks.
    EXPECT_NE(std::string::npos, sbatch_args(103).find("merge.sh\n--frame\n1\n"))
        << sbatch_args(103);
    EXPECT_NE(std::string::npos, sbatch_args(103).find("--cpus-per-task=6\n")) << sbatch_args(103);
    EXPECT_NE(std::string::npos,
              sbatch_args(104).find("--dependency=afterok:102_4:102_5:102_6:102_7\n"))
        << sbatch_args(104);
    EXPECT_NE(std::string::npos, sbatch_args(104).find("merge.sh\n--frame\n2\n"))
        << sbatch_args(104);
    // A second single render of a.json, now at its own 64 x 48. The first one was made at 60 x 44
    // to match the city job and cannot serve for the sequence.
    std::vector<std::string> single_a_full{"render", "src/a.json", "-o", path("a-full.exr"),
                                           "--no-progress"};
    single_a_full.insert(single_a_full.end(), common.begin(), common.end());
    ASSERT_EQ(0, patinova(single_a_full, dir).exit_code);

    // Nothing of the originals is needed by the tasks.
    fs::remove_all(src);
    // Everything the tasks read must now come from the copies in the job folder, the OBJ mesh
    // included. A path left pointing into src would fail here.
    for (int i = 0; i < 2; ++i) {
        const ProgramRun t = farm({"task", path("city.farm"), "--index", std::to_string(i)});
        ASSERT_EQ(0, t.exit_code) << t.err;
    }
    for (int i = 0; i < 8; ++i) {
        const ProgramRun t = farm({"task", path("seq.farm"), "--index", std::to_string(i)});
        ASSERT_EQ(0, t.exit_code) << t.err;
    }
    // Neither squeue nor sacct tells anything about these tasks, as they were run by hand. The
    // count of 8 done therefore comes from the finished tiles.
    ProgramRun st = farm({"status", path("seq.farm")});
    EXPECT_NE(std::string::npos, st.out.find("8 done, 0 pending, 0 running, 0 failed, 0 missing"))
        << st.out;
    for (const char* job : {"city.farm", "seq.farm"}) {
        const ProgramRun m = farm({"merge", path(job)});
        ASSERT_EQ(0, m.exit_code) << m.err;
    }
    // A job with one frame writes the name it was given. With several frames a four-digit number
    // from 1 goes before the extension, so seq.exr becomes seq.0001.exr and seq.0002.exr.
    expect_identical(dir / "a.exr", dir / "city.exr");
    expect_identical(dir / "a-full.exr", dir / "seq.0001.exr");
    expect_identical(dir / "b.exr", dir / "seq.0002.exr");
    // Nothing of the tasks' own folders is left.
    EXPECT_TRUE(fs::is_empty(dir / "seq.farm" / "tiles" / ".work"));
}

// A second submission would change the manifest under tasks that may already be running. The
// refusal must leave the manifest as it was, byte for byte, and must come before sbatch is called.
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
    // The first submission used jobs 100 and 101, so a file for 102 would mean that the second one
    // had reached sbatch.
    EXPECT_FALSE(fs::exists(slurm_log / "sbatch-102"));
}

TEST_F(Job, BadSubmissionsAreRefusedBeforeAnythingIsSubmitted) {
    // A scene nested a million levels deep in a key the copy walks, and one
    // that is not JSON.
    std::ofstream(dir / "deep.json")
        << "{\"objects\": " << std::string(1000000, '[') << std::string(1000000, ']') << "}";
    // The comma before the closing brace and the missing last brace make this unreadable as JSON.
    // The message must give the file and the line.
    std::ofstream(dir / "broken.json") << "{\"image\": {\"width\": 8,}";
    // Well-formed JSON a render refuses: the scene reader's message.
    std::ofstream(dir / "zero-width.json")
        << "{\"image\": {\"width\": 0}, \"objects\": [{\"mesh\": \"builtin:facade\"}]}";
    std::ofstream(dir / "typo.json") << "{\"objetcs\": [{\"mesh\": \"builtin:facade\"}]}";
    struct Case {
        std::vector<std::string> args;
        // 2 for a command line that is wrong in itself, 1 for one that is well formed but cannot
        // be carried out, such as a missing scene or a grid finer than the image.
        int exit_code;
        const char* says;
    };
    // The column in the deep.json message can be worked out. The opening brace and the key take 12
    // characters and one level, so 127 brackets, up to column 139, reach level 128, and the
    // bracket in column 140 is the first one too deep.
    const Case cases[] = {
        {{"-o", "x.png", "--tiles", "2x2"}, 2, "EXR"},
        {{"-o", "x.exr", "--tiles", "2y2"}, 2, "2y2"},
        {{"-o", "x.exr", "--tiles", "2x2", "--region", "0,0,4,4"}, 2, "--region"},
        {{"-o", "x.exr", "--tiles", "2x2", "--threads", "4"}, 2, "--threads-per-task"},
        {{"-o", "x.exr", "--next-region", "0,0,4,4=y.exr"}, 2, "--next-region is set by the farm"},
        {{"-o", "x.exr", "--tiles", "2x2", "--partition", "a;b"}, 2, "a;b"},
        {{"-o", "x.exr", "--tiles", "2x2", "--time", "1h"}, 2, "1h"},
        {{"-o", "x.exr", "--tiles", "2x2", "--samples", "many"}, 2, "many"},
        {{"-o", "x.exr", "--tiles"}, 2, "--tiles needs"},
        {{"--tiles", "2x2", "-o"}, 2, "-o needs a file"},
        {{"-o", "x.exr", "--frames"}, 2, "--frames needs scene files"},
        {{"-o", "x.exr", "--threads-per-task=0"}, 2, "--threads-per-task '0'"},
        {{"-o", "x.exr", "--merge-cpus", "all"}, 2, "--merge-cpus 'all'"},
        {{"-o", "x.exr", "--tiles-per-task", "0"}, 2, "--tiles-per-task '0'"},
        {{"-o", "x.exr", "--tiles-per-task"}, 2, "--tiles-per-task needs"},
        {{"-o", "x.exr", "--tiles", "64x2", "--width", "32"}, 1, "fewer pixels than tiles"},
        {{"missing.json", "-o", "x.exr"}, 1, "missing.json"},
        {{"deep.json", "-o", "x.exr"}, 1, "deep.json:1:140: invalid JSON: nested deeper than 128"},
        {{"broken.json", "-o", "x.exr"}, 1, "broken.json:1:"},
        {{"zero-width.json", "-o", "x.exr"}, 1,
         "zero-width.json: image.width: expected an integer between 1 and 65536"},
        {{"typo.json", "-o", "x.exr"}, 1, "typo.json: objetcs: unknown key"},
        {{"-o", "nowhere/x.exr"}, 1, "nowhere"},
        {{"-o", "x.exr", "--config-dir", "no-such-cfg"}, 1, "no-such-cfg"},
    };
    // Each case must leave no job folder behind. A folder left by one would also disturb the cases
    // after it, which use the same output name.
    for (const Case& c : cases) {
        std::vector<std::string> args{"submit"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun r = farm(args);
        EXPECT_EQ(c.exit_code, r.exit_code) << c.says << ": " << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.says)) << r.err;
        EXPECT_FALSE(fs::exists(dir / "x.farm")) << c.says;
    }
    // Not even the counter file exists, so sbatch was not called once in all the cases.
    EXPECT_TRUE(fs::is_empty(slurm_log));
    // Nothing claimed the folder: the corrected submission goes through.
    const ProgramRun ok = farm({"submit", "-o", "x.exr", "--tiles", "2x1", "--width", "8",
                                "--height", "8", "--config-dir", "cfg"});
    EXPECT_EQ(0, ok.exit_code) << ok.err;
}

TEST_F(Job, WithoutSlurmTheSubmissionSaysSoAndLeavesNothing) {
    env[0] = "PATH=/usr/bin:/bin";
    // On a machine with a real Slurm in /usr/bin the system folders would find it. The PATH then
    // names a folder that this test does not create, so that no sbatch is found.
    if (fs::exists("/usr/bin/sbatch")) env[0] = "PATH=" + (dir / "empty").string();
    const ProgramRun r =
        farm({"submit", "-o", path("x.exr"), "--tiles", "2x2", "--config-dir", "cfg"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_NE(std::string::npos, r.err.find("Slurm is not installed")) << r.err;
    EXPECT_FALSE(fs::exists(dir / "x.farm"));
}

// The render's temporary files (the rain's particle file) go to a folder of
// the task's own in the node's $TMPDIR, which is gone afterwards; a $TMPDIR
// that cannot take one fails the task, naming it, with no tile.
TEST_F(Job, TheRenderKeepsItsTemporaryFilesOnTheNode) {
    // The rain is what makes the render write a temporary file. Without it the checks of the
    // temporary folder would have little to show.
    ASSERT_EQ(0, farm({"submit", "-o", path("x.exr"), "--tiles", "2x1", "--width", "8", "--height",
                       "8", "--config-dir", "cfg", "--rain", "200"})
                     .exit_code);
    // Calls the program directly, because farm() passes the fixture's environment and this test
    // needs a TMPDIR besides.
    std::vector<std::string> task{PATINOVA_BIN, "farm", "task", path("x.farm"), "--index", "0"};
    ProgramRun run;
    std::string error;
    std::vector<std::string> node_env = env;
    // TMPDIR is added last, so the second half of the test can replace it through back().
    node_env.push_back("TMPDIR=" + path("no-such-folder"));
    ASSERT_TRUE(patinova_farm::run_program(task, node_env, dir.string(), 600, &run, &error));
    EXPECT_EQ(1, run.exit_code);
    EXPECT_NE(std::string::npos,
              run.err.find("cannot make a temporary folder in '" + path("no-such-folder") +
                           "' (TMPDIR)"))
        << run.err;
    // A failed task must leave neither a tile, which the merge could take for a finished one, nor
    // anything in the folder for unfinished work.
    EXPECT_FALSE(fs::exists(dir / "x.farm" / "tiles" / "f0001-t0000.exr"));
    EXPECT_TRUE(fs::is_empty(dir / "x.farm" / "tiles" / ".work"));

    // The same task is run again with a TMPDIR that exists. It succeeds, so the failed attempt
    // left nothing behind that blocks a second one.
    fs::create_directories(dir / "node");
    node_env.back() = "TMPDIR=" + path("node");
    ASSERT_TRUE(patinova_farm::run_program(task, node_env, dir.string(), 600, &run, &error));
    EXPECT_EQ(0, run.exit_code) << run.err;
    EXPECT_TRUE(fs::exists(dir / "x.farm" / "tiles" / "f0001-t0000.exr"));
    // The tile is written and the node's folder is empty again, so the task has removed its own
    // folder and the particle file in it.
    EXPECT_TRUE(fs::is_empty(dir / "node"));
}

TEST_F(Job, ATaskRefusesChangedInputsAndLeavesNoTile) {
    // These files have to be there before the submission, so that they are copied and recorded.
    // The test then changes the copies in the job folder, not these originals.
    std::ofstream(dir / "cfg" / "defaults.ini") << "[d]\n";
    std::ofstream(dir / "cfg" / "presets.ini") << "[p]\n";
    ASSERT_EQ(0, farm({"submit", "-o", path("x.exr"), "--tiles", "2x1", "--width", "8", "--height",
                       "8", "--config-dir", "cfg"})
                     .exit_code);
    // The task names every file that differs from the submission's.
    const fs::path config = dir / "x.farm" / "inputs" / "config";
    // One file of each kind: patinova.ini was not there at the submission, defaults.ini gets other
    // text and presets.ini goes. The task must report all three at once and not stop at the first.
    std::ofstream(config / "patinova.ini") << "[x]\n";
    std::ofstream(config / "defaults.ini") << "[changed]\n";
    fs::remove(config / "presets.ini");
    const ProgramRun t = farm({"task", path("x.farm"), "--index", "0"});
    EXPECT_EQ(1, t.exit_code);
    EXPECT_NE(std::string::npos,
              t.err.find("the job's inputs changed since it was submitted: "
                         "inputs/config/defaults.ini (changed), inputs/config/presets.ini "
                         "(missing), inputs/config/patinova.ini (new)"))
        << t.err;
    EXPECT_FALSE(fs::exists(dir / "x.farm" / "tiles" / "f0001-t0000.exr"));
    // With no tile and no job in the queue, both tasks count as missing, the refused one as well
    // as the one that was not tried.
    const ProgramRun st = farm({"status", path("x.farm")});
    EXPECT_NE(std::string::npos, st.out.find("0 done, 0 pending, 0 running, 0 failed, 2 missing"))
        << st.out;
}

// Rewrites a tile keeping its stamp, changing what `change` changes.
void forge(const fs::path& tile, void (*change)(OIIO::ImageBuf&)) {
    OIIO::ImageBuf buf(tile.string());
    // The third argument makes the read immediate, so all pixels are in memory and the buffer no
    // longer depends on the file that is replaced below.
    ASSERT_TRUE(buf.read(0, 0, true, OIIO::TypeDesc::FLOAT));
    change(buf);
    // Written under another name and moved over the tile at the end, so the tile is not written
    // while a buffer made from it is open. The new file is in the same folder, which keeps the
    // rename within one file system.
    const fs::path temp = tile.parent_path() / "forged.exr";
    ASSERT_TRUE(buf.write(temp.string()));
    buf.reset();
    fs::rename(temp, tile);
}

// One way of spoiling a finished job and what the merge must say about it. apply is a plain
// function pointer, so the lambdas in the table cannot capture and get both job folders as
// arguments.
struct Tamper {
    const char* name;
    void (*apply)(const fs::path& job, const fs::path& other_job);
    // The text gives the tile's file, its number and its pixels as x0,y0,x1,y1. At 48 x 36 in 2 x
    // 2 tiles each tile is 24 x 18, so tile 2, the left one of the second row, is 0,18,24,36.
    const char* says;
};

const Tamper kTampers[] = {
    {"missing",
     [](const fs::path& job, const fs::path&) { fs::remove(job / "tiles/f0001-t0002.exr"); },
     "tiles/f0001-t0002.exr (tile 2, pixels 0,18,24,36) is missing"},
    {"pixels_changed",
     [](const fs::path& job, const fs::path&) {
         // Pixel 30,5 is counted in the whole frame and not from the tile's corner. It lies in
         // tile 1, which covers x 24 to 47 and y 0 to 17. The stamp still describes the old
         // pixels, and that gives the change away.
         forge(job / "tiles/f0001-t0001.exr", [](OIIO::ImageBuf& b) {
             float v[4] = {0.5f, 0.5f, 0.5f, 1};
             b.setpixel(30, 5, v, 4);
         });
     },
     "tiles/f0001-t0001.exr (tile 1, pixels 24,0,48,18) was changed after it was rendered"},
    {"other_inputs",
     [](const fs::path& job, const fs::path& other) {
         // The other job differs from this one only in its sample count. Its tile 3 has the right
         // name, place and size, so only the stamp of the inputs can tell it apart. The copy must
         // be allowed to overwrite, since the tile exists.
         fs::copy_file(other / "tiles/f0001-t0003.exr", job / "tiles/f0001-t0003.exr",
                       fs::copy_options::overwrite_existing);
     },
     "tiles/f0001-t0003.exr (tile 3, pixels 24,18,48,36) was rendered from other inputs"},
    {"wrong_size",
     [](const fs::path& job, const fs::path&) {
         // Only the size of the full frame is changed. The tile's own pixels and their place stay
         // as they were, so the frame size has to be compared as well as the tile's window.
         forge(job / "tiles/f0001-t0000.exr", [](OIIO::ImageBuf& b) {
             b.specmod().full_width = 96;
             b.specmod().full_height = 72;
         });
     },
     "tiles/f0001-t0000.exr (tile 0, pixels 0,0,24,18) has the wrong size: a frame of 96x72"},
    {"stamped_by_an_older_version",
     [](const fs::path& job, const fs::path&) {
         // Takes out the attribute that holds the pixel digest and puts in one under the earlier
         // name. The merge must say that the stamp is of an older kind and not that the pixels
         // were changed.
         forge(job / "tiles/f0001-t0002.exr", [](OIIO::ImageBuf& b) {
             b.specmod().erase_attribute(patinova_farm::kPixelsAttribute);
             b.specmod().attribute("patinova:pixels_sha1",
                                   "4F3F855D4A84FA6AA1282B97A042ECE4A72D15E4");
         });
     },
     "tiles/f0001-t0002.exr (tile 2, pixels 0,18,24,36) was stamped by an older patinova"},
    {"another_tasks_tile",
     [](const fs::path& job, const fs::path&) {
         // Tile 0 is a good tile of this very job, with the right inputs and intact pixels. It
         // just lies under the name of tile 1, so the stamp has to tell which tile it is.
         fs::copy_file(job / "tiles/f0001-t0000.exr", job / "tiles/f0001-t0001.exr",
                       fs::copy_options::overwrite_existing);
     },
     "tiles/f0001-t0001.exr (tile 1, pixels 24,0,48,18) belongs to another task"},
};

TEST_F(Job, MergeRefusesABadTileNamingItAndWritesNothing) {
    finished_job("good.exr");
    // The same size and tiles as the good job but with other samples, as the source of the tile
    // rendered from other inputs.
    finished_job("other.exr", {"--samples", "2"});
    for (const Tamper& t : kTampers) {
        // Each case on a copy of the finished job; the copy merges to the
        // same output, which must stay unwritten.
        const fs::path job = dir / (std::string(t.name) + ".farm");
        // The copy is made afresh from the good job for each case, so damage from one case does
        // not reach the next.
        fs::copy(dir / "good.farm", job, fs::copy_options::recursive);
        t.apply(job, dir / "other.farm");
        const ProgramRun m = farm({"merge", job.string()});
        EXPECT_EQ(1, m.exit_code) << t.name;
        EXPECT_NE(std::string::npos, m.err.find(t.says)) << t.name << ": " << m.err;
        // One spoiled tile must be told as one problem. A second one would mean that the same
        // fault is reported twice or that good tiles are refused.
        EXPECT_NE(std::string::npos, m.err.find(": 1 problem\n")) << t.name << ": " << m.err;
        EXPECT_FALSE(fs::exists(dir / "good.exr")) << t.name;
    }
    // The untouched job merges.
    const ProgramRun m = farm({"merge", path("good.farm")});
    EXPECT_EQ(0, m.exit_code) << m.err;
    EXPECT_TRUE(fs::exists(dir / "good.exr"));
}

TEST_F(Job, ResumeRendersAgainOnlyTheMissingAndChangedTiles) {
    finished_job("city.exr");
    // Two different reasons to render again: tile 3 is gone, and tile 1 is there but no longer
    // matches its stamp.
    fs::remove(dir / "city.farm/tiles/f0001-t0003.exr");
    forge(dir / "city.farm/tiles/f0001-t0001.exr", [](OIIO::ImageBuf& b) {
        float v[4] = {0.25f, 0.5f, 0.75f, 1};
        b.setpixel(25, 1, v, 4);
    });
    const ProgramRun r = farm({"resume", path("city.farm")});
    ASSERT_EQ(0, r.exit_code) << r.err;
    // Resume tells why a tile that exists is not good enough. The first submission used jobs 100
    // and 101, so the new array is 102 and its merge 103.
    EXPECT_NE(std::string::npos,
              r.out.find("rendering again: tiles/f0001-t0001.exr was changed after it was "
                         "rendered"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("resubmitted 2 tasks as job 102, merge job 103"))
        << r.out;
    // The tasks keep their numbers from the first submission. The array is therefore 1,3 and not
    // 0-1, and the merge waits for just these two, as tiles 0 and 2 are already there.
    EXPECT_NE(std::string::npos, sbatch_args(102).find("--array=1,3\n")) << sbatch_args(102);
    EXPECT_NE(std::string::npos, sbatch_args(103).find("--dependency=afterok:102_1:102_3\n"))
        << sbatch_args(103);
    // The new tasks run and the merge gives the single render.
    for (int i : {1, 3})
        ASSERT_EQ(0, farm({"task", path("city.farm"), "--index", std::to_string(i)}).exit_code);
    ASSERT_EQ(0, farm({"merge", path("city.farm")}).exit_code);
    // The jobs of finished_job name no scene, so this render names none either. Size and
    // configuration are the same as in the job.
    ASSERT_EQ(0, patinova({"render", "-o", path("single.exr"), "--width", "48", "--height", "36",
                           "--config-dir", "cfg", "--no-progress"},
                          dir)
                     .exit_code);
    expect_identical(dir / "single.exr", dir / "city.exr");
}

// Several tiles per task: a frame's tiles in rectangles of about
// --tiles-per-task (never across frames), each one render from one loaded
// scene; the merged
// frames equal the single renders with rain and layers and on the map path,
// and a resumed task renders only its tiles that are missing.
TEST_F(Job, SeveralTilesPerTaskRenderFromOneSceneAndMergeToTheSingleRender) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"rain", {"--rain", "3000", "--layers", "ao,io,sill,mask,depth,normal,objectid,rain"}},
        {"vray", {"--renderer", "vray", "--map", "Samples=4", "--layers", "ao,depth"}},
    };
    // The number the next submission will get. Each round uses three for the submission, the array
    // and one merge per frame, and two for the resume, so the second case starts at 105.
    int job_id = 100;
    for (const Case& c : cases) {
        const std::string name = c.name;
        // Given to the single render and to the submission alike, since any option on one side
        // only would make the images differ.
        std::vector<std::string> frame{"--width", "40", "--height", "30", "--config-dir", "cfg"};
        frame.insert(frame.end(), c.options.begin(), c.options.end());
        std::ofstream(dir / "facade.json") << "{\"objects\": [{\"mesh\": \"builtin:facade\"}]}";
        std::vector<std::string> single{"render", "facade.json", "-o", path(name + "-single.exr"),
                                        "--no-progress"};
        single.insert(single.end(), frame.begin(), frame.end());
        const ProgramRun r = patinova(single, dir);
        ASSERT_EQ(0, r.exit_code) << r.err;
        // Two frames (the scene twice) of 3 x 2 tiles, 4 tiles a task: a row
        // of 3 each, tasks 0 and 1 for frame 1, 2 and 3 for frame 2.
        std::vector<std::string> submit{"submit",      "-o",       path(name + ".exr"),
                                        "--tiles",     "3x2",      "--tiles-per-task",
                                        "4",           "--frames", "facade.json",
                                        "facade.json"};
        submit.insert(submit.end(), frame.begin(), frame.end());
        const ProgramRun s = farm(submit);
        ASSERT_EQ(0, s.exit_code) << s.err;
        const int array = job_id;
        job_id += 3;
        const std::string a = std::to_string(array);
        // A row has 3 tiles, and 4 a task leaves room for one whole row. Two rows in each of two
        // frames make 4 tasks, where one tile a task would have made 12.
        EXPECT_NE(std::string::npos, s.out.find("submitted 4 tasks as job " + a)) << s.out;
        EXPECT_NE(std::string::npos, sbatch_args(array).find("--array=0-3\n")) << sbatch_args(array);
        EXPECT_NE(std::string::npos,
                  sbatch_args(array + 1).find("--dependency=afterok:" + a + "_0:" + a + "_1\n"))
            << sbatch_args(array + 1);
        EXPECT_NE(std::string::npos,
                  sbatch_args(array + 2).find("--dependency=afterok:" + a + "_2:" + a + "_3\n"))
            << sbatch_args(array + 2);
        const std::string job = path(name + ".farm");
        // Task 0 must write the whole first row, tiles 0 to 2, and must not touch tile 3, which
        // belongs to task 1.
        const ProgramRun first = farm({"task", job, "--index", "0"});
        ASSERT_EQ(0, first.exit_code) << first.err;
        for (const char* tile : {"t0000", "t0001", "t0002"})
            EXPECT_NE(std::string::npos, first.out.find(std::string("tiles/f0001-") + tile + ".exr"))
                << first.out;
        EXPECT_EQ(std::string::npos, first.out.find("f0001-t0003")) << first.out;
        for (int i = 1; i < 4; ++i) {
            const ProgramRun t = farm({"task", job, "--index", std::to_string(i)});
            ASSERT_EQ(0, t.exit_code) << t.err;
        }
        // The index counts tasks and not tiles. There are 12 tiles, but 3 is the last task, so 4
        // must be refused.
        const ProgramRun bad = farm({"task", job, "--index", "4"});
        EXPECT_EQ(1, bad.exit_code);
        EXPECT_NE(std::string::npos, bad.err.find("task 4 is not in the job (it has 4 tasks)"))
            << bad.err;
        ASSERT_EQ(0, farm({"merge", job}).exit_code);
        // Both frames are the same scene, so both must equal the one single render.
        expect_identical(dir / (name + "-single.exr"), dir / (name + ".0001.exr"));
        expect_identical(dir / (name + "-single.exr"), dir / (name + ".0002.exr"));
        EXPECT_TRUE(fs::is_empty(fs::path(job) / "tiles" / ".work"));

        // A lost tile: resume submits its task again, which renders that tile
        // alone and leaves the others of its run as they are.
        fs::remove(fs::path(job) / "tiles/f0001-t0002.exr");
        // The merged image is removed too, so that the comparison at the end cannot pass on the
        // one from the first merge.
        fs::remove(dir / (name + ".0001.exr"));
        // Kept to show that the task does not write tile 1 again. Comparing pixels would not show
        // it, as a new render would give the same ones.
        const auto kept = fs::last_write_time(fs::path(job) / "tiles/f0001-t0001.exr");
        const ProgramRun re = farm({"resume", job});
        ASSERT_EQ(0, re.exit_code) << re.err;
        EXPECT_NE(std::string::npos, re.out.find("resubmitted 1 task as job")) << re.out;
        // The lost tile is number 2, but its task is number 0, and that is what the array must
        // hold.
        EXPECT_NE(std::string::npos, sbatch_args(job_id).find("--array=0\n"))
            << sbatch_args(job_id);
        job_id += 2;
        const ProgramRun again = farm({"task", job, "--index", "0"});
        ASSERT_EQ(0, again.exit_code) << again.err;
        EXPECT_NE(std::string::npos, again.out.find("wrote tiles/f0001-t0002.exr")) << again.out;
        EXPECT_EQ(std::string::npos, again.out.find("t0001")) << again.out;
        EXPECT_EQ(kept, fs::last_write_time(fs::path(job) / "tiles/f0001-t0001.exr"));
        // Only frame 1 lost its merged image, so only that frame is merged again.
        ASSERT_EQ(0, farm({"merge", job, "--frame", "1"}).exit_code);
        expect_identical(dir / (name + "-single.exr"), dir / (name + ".0001.exr"));
    }
}

// Regions apart from each other, rendered as one window and cut, equal their
// own renders (with rain and layers, and on the map path).
TEST_F(Job, FurtherRegionsEqualTheirOwnRenders) {
    const std::vector<std::vector<std::string>> paths = {
        {"--rain", "2000", "--layers", "ao,depth,rain"},
        {"--renderer", "vray", "--map", "Samples=4", "--layers", "ao"},
    };
    // Two opposite corners of the 40 x 30 frame and a piece at the lower edge. The smallest window
    // around all three is the whole frame, so each has to be cut out of a much larger render.
    const std::vector<std::string> regions = {"0,0,8,6", "30,20,40,30", "2,25,9,30"};
    for (const auto& options : paths) {
        std::vector<std::string> frame{"--width", "40", "--height", "30", "--no-progress",
                                       "--config-dir", "cfg"};
        frame.insert(frame.end(), options.begin(), options.end());
        // The first region uses --region and -o as any render does. The further ones bring their
        // own output after an equals sign and become r1.exr and r2.exr.
        std::vector<std::string> together{"render", "-o", "r0.exr", "--region", regions[0]};
        for (std::size_t i = 1; i < regions.size(); ++i)
            together.insert(together.end(), {"--next-region", regions[i] + "=r" +
                                                                 std::to_string(i) + ".exr"});
        together.insert(together.end(), frame.begin(), frame.end());
        const ProgramRun r = patinova(together, dir);
        ASSERT_EQ(0, r.exit_code) << r.err;
        for (std::size_t i = 0; i < regions.size(); ++i) {
            // alone.exr is written again for each region, so it has to be compared before the next
            // round.
            std::vector<std::string> alone{"render", "-o", "alone.exr", "--region", regions[i]};
            alone.insert(alone.end(), frame.begin(), frame.end());
            const ProgramRun a = patinova(alone, dir);
            ASSERT_EQ(0, a.exit_code) << a.err;
            expect_identical(dir / "alone.exr", dir / ("r" + std::to_string(i) + ".exr"));
        }
    }
}

// What a task hands the render for its further tiles, refused when malformed
// before anything is rendered.
TEST_F(Job, FurtherRegionsOfOneRenderAreCheckedFirst) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // The base command has an 8 x 8 image with a valid region. The faults are a missing output, an
    // empty output name, corners in the wrong order, a region down to row 99 of 8, and --preview
    // with both ways of rendering.
    const Case cases[] = {
        {{"--next-region", "0,0,4,4"}, "--next-region '0,0,4,4': expected x0,y0,x1,y1=OUTPUT"},
        {{"--next-region", "0,0,4,4="}, "expected x0,y0,x1,y1=OUTPUT"},
        {{"--next-region", "4,4,0,0=b.exr"}, "--next-region '4,4,0,0=b.exr'"},
        {{"--next-region", "0,0,4,99=b.exr"}, "--region"},
        {{"--next-region", "0,0,4,4=b.exr", "--preview"}, "--preview is refused"},
        {{"--next-region", "0,0,4,4=b.exr", "--renderer", "vray", "--preview"},
         "--preview is refused"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"render",   "-o",           "a.exr", "--width", "8",
                                      "--height", "8",            "--region", "0,0,4,4",
                                      "--no-progress", "--config-dir", "cfg"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun r = patinova(args, dir);
        EXPECT_EQ(2, r.exit_code) << c.says << ": " << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.says)) << r.err;
        // Neither output may exist. a.exr belongs to a valid region, so finding it would mean that
        // rendering began before all regions were checked.
        EXPECT_FALSE(fs::exists(dir / "a.exr")) << c.says;
        EXPECT_FALSE(fs::exists(dir / "b.exr")) << c.says;
    }
}

TEST_F(Job, EveryCommandHasItsOwnHelpAndUsageErrorsExitTwo) {
    struct Help {
        const char* command;
        const char* synopsis;
    };
    // The start of each command's usage line. Each must appear in its own help and in no other, so
    // a text common to two commands would make the test fail.
    const Help helps[] = {{"submit", "patinova farm submit [scene.json] -o out.exr"},
                          {"status", "patinova farm status DIR"},
                          {"resume", "patinova farm resume DIR"},
                          {"merge", "patinova farm merge DIR [--frame N]"},
                          {"wait", "patinova farm wait DIR [--timeout SECONDS]"},
                          {"task", "patinova farm task DIR [--index N]"}};
    for (const Help& h : helps) {
        for (const char* flag : {"--help", "-h"}) {
            const ProgramRun r = farm({h.command, flag});
            EXPECT_EQ(0, r.exit_code) << h.command << " " << flag << ": " << r.err;
            EXPECT_NE(std::string::npos, r.out.find(h.synopsis)) << r.out;
            // Only that command's usage.
            for (const Help& other : helps) {
                // Compares addresses, which works because both loops go through the same array by
                // reference.
                if (&other == &h) continue;
                EXPECT_EQ(std::string::npos, r.out.find(other.synopsis)) << r.out;
            }
        }
    }
    // --help after the folder too.
    EXPECT_EQ(0, farm({"status", path("x.farm"), "--help"}).exit_code);

    // The folder is made only here, after the call above that asks for help with it. That call
    // succeeds with no job there, so the help comes before the folder is looked at.
    ASSERT_EQ(0, farm({"submit", "-o", path("x.exr"), "--tiles", "2x1", "--width", "8", "--height",
                       "8", "--config-dir", "cfg"})
                     .exit_code);
    const std::string job = path("x.farm");
    struct Bad {
        std::vector<std::string> args;
        int exit_code;
        const char* says;
    };
    // 2 stands for a wrong command line and 1 for a request that this job cannot meet. Frame 0 is
    // wrong for any job as frames count from 1, while frame 2 is wrong only because this job has
    // one. Without --index a task takes its number from SLURM_ARRAY_TASK_ID, so the message names
    // that variable.
    const Bad bad[] = {
        {{"bogus"}, 2, "unknown command 'bogus'"},
        {{"status"}, 2, "status needs the job folder"},
        {{"merge", job, "--frame", "0"}, 2, "--frame"},
        {{"merge", job, "--frame", "2"}, 1, "frame 2 is not in the job (it has 1 frame)"},
        {{"wait", job, "--timeout", "soon"}, 2, "--timeout"},
        {{"task", job}, 2, "SLURM_ARRAY_TASK_ID"},
        {{"task", job, "--index", "7"}, 1, "task 7 is not in the job"},
        {{"resume", job, "--all"}, 2, "unexpected argument '--all'"},
        {{"status", job, "more"}, 2, "unexpected argument 'more' for status"},
        {{"wait", job, "--timeout"}, 2, "--timeout: expected seconds"},
        {{"status", job, "--index", "1"}, 2, "unexpected argument '--index'"},
        {{"status", path("none.farm")}, 1, "is not a farm job folder"},
    };
    for (const Bad& b : bad) {
        const ProgramRun r = farm(b.args);
        EXPECT_EQ(b.exit_code, r.exit_code) << b.says << ": " << r.err;
        EXPECT_NE(std::string::npos, r.err.find(b.says)) << r.err;
    }
}

// The job's own files go through the depth-limited reader like every other
// JSON the program reads.
TEST_F(Job, JobFilesNestedTooDeepAreRefused) {
    // 100000 brackets are far beyond the limit of 128 levels, and they are properly closed, so
    // nothing but the depth is wrong with the text.
    const std::string deep = "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const struct {
        const char* file;
        const char* says;
    } cases[] = {{"manifest.json", "manifest.json' is not a valid manifest: "},
                 {"slurm.json", "slurm.json' is not valid: "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The file's name without its extension also names the job, so manifest.json is spoiled in
        // manifest.farm and slurm.json in slurm.farm. A job of its own for each case keeps the
        // other file intact.
        const std::string name = std::string(c.file).substr(0, std::string(c.file).find('.'));
        ASSERT_EQ(0, farm({"submit", "-o", path(name + ".exr"), "--tiles", "2x1", "--width", "8",
                           "--height", "8", "--config-dir", "cfg"})
                         .exit_code);
        // Overwrites the file that the submission has just written, so the submission has to come
        // first.
        std::ofstream(dir / (name + ".farm") / c.file, std::ios::trunc) << deep;
        const ProgramRun r = farm({"status", path(name + ".farm")});
        EXPECT_EQ(1, r.exit_code) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.says)) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("invalid JSON: nested deeper than 128 levels"))
            << r.err;
    }
}

TEST_F(Job, StatusTellsPendingFromRunningTasks) {
    ASSERT_EQ(0, farm({"submit", "-o", path("x.exr"), "--tiles", "2x2", "--width", "8", "--height",
                       "8", "--config-dir", "cfg"})
                     .exit_code);
    // Task 0 runs, the rest of the array and the merge wait.
    write_tool("squeue",
               "printf '100_0|RUNNING\\n100_1|PENDING\\n100_2|PENDING\\n100_3|PENDING\\n"
               "101|PENDING\\n'\n");
    const ProgramRun st = farm({"status", path("x.farm")});
    ASSERT_EQ(0, st.exit_code) << st.err;
    // The four counts are of tasks only. The waiting merge is in the queue too, but it is told on
    // a line of its own and does not make the pending ones four.
    EXPECT_NE(std::string::npos, st.out.find("0 done, 3 pending, 1 running, 0 failed, 0 missing"))
        << st.out;
    EXPECT_NE(std::string::npos, st.out.find("running (job 100_0 RUNNING)")) << st.out;
    EXPECT_NE(std::string::npos, st.out.find("pending (job 100_2 PENDING)")) << st.out;
    EXPECT_NE(std::string::npos, st.out.find("frame 1 merge: job 101 PENDING")) << st.out;
}

TEST_F(Job, NothingIsWrittenOrRemovedThroughALinkOutOfTheJobFolder) {
    struct Case {
        const char* name;
        const char* link;  // inside the job folder, made a link to dir/outside/<name>
        // JOB stands for the job folder, whose path is known only inside the loop.
        std::vector<std::string> command;
    };
    const Case cases[] = {
        {"work", "tiles/.work", {"task", "JOB", "--index", "0"}},
        {"tiles", "tiles", {"task", "JOB", "--index", "0"}},
        {"jobs", "slurm.json", {"resume", "JOB"}},
        {"logs", "logs", {"resume", "JOB"}},
    };
    for (const Case& c : cases) {
        finished_job(std::string(c.name) + ".exr");
        const fs::path job = dir / (std::string(c.name) + ".farm");
        // Gives the command something to do: the task has a tile to render and resume has one to
        // submit. It also means that a tile found later behind the link must have been written
        // through it.
        fs::remove(job / "tiles/f0001-t0000.exr");
        // What the link leads to: a folder holding a task folder with a file,
        // or a file.
        const fs::path outside = dir / "outside" / c.name;
        fs::create_directories(outside.parent_path());
        // What the link replaces is moved out and not made up, so the folder or file behind the
        // link is just what the program expects and only its place is wrong.
        if (fs::is_directory(job / c.link)) {
            fs::rename(job / c.link, outside);
            fs::create_directories(outside / "0000");
            std::ofstream(outside / "0000" / "keep.txt") << "keep";
        } else {
            fs::rename(job / c.link, outside);
        }
        // Only a file has content to compare. A folder is checked through the file planted in it.
        const std::string before = fs::is_directory(outside) ? "" : slurp(outside);
        fs::create_symlink(outside, job / c.link);
        std::vector<std::string> args = c.command;
        for (std::string& a : args)
            if (a == "JOB") a = job.string();
        const ProgramRun r = farm(args);
        EXPECT_EQ(1, r.exit_code) << c.name << ": " << r.out;
        EXPECT_NE(std::string::npos, r.err.find("leads out of the job folder"))
            << c.name << ": " << r.err;
        if (fs::is_directory(outside)) {
            EXPECT_TRUE(fs::exists(outside / "0000" / "keep.txt")) << c.name;
            // Nothing may be removed behind the link and nothing added: keep.txt is still there,
            // and the missing tile has not been rendered into the folder outside.
            EXPECT_FALSE(fs::exists(outside / "f0001-t0000.exr")) << c.name;
        } else {
            EXPECT_EQ(before, slurp(outside)) << c.name;
        }
    }
    // A link that stays inside the job folder is fine.
    finished_job("inside.exr");
    const fs::path job = dir / "inside.farm";
    fs::rename(job / "tiles/.work", job / "scratch");
    // A relative link is looked up from the folder that holds it, here tiles, so ../scratch is the
    // scratch folder inside the job. The rule is about where a link leads and not about links as
    // such.
    fs::create_symlink("../scratch", job / "tiles/.work");
    const ProgramRun r = farm({"task", job.string(), "--index", "1"});
    EXPECT_EQ(0, r.exit_code) << r.err;
}

TEST_F(Job, MergedImagesAreWrittenOnlyToAFileOrANewName) {
    finished_job("city.exr");
    const fs::path out = dir / "city.exr";
    struct Case {
        const char* name;
        void (*make)(const fs::path& out);
        const char* says;
    };
    // Opening a FIFO for writing waits until something reads from it, so the merge has to look at
    // what is there before it opens it. The third case shows that it looks at what a link leads
    // to.
    const Case refused[] = {
        {"fifo", [](const fs::path& o) { ASSERT_EQ(0, ::mkfifo(o.c_str(), 0644)); },
         "it is not a regular file"},
        {"folder", [](const fs::path& o) { fs::create_directory(o); }, "it is a directory"},
        {"link to a fifo",
         [](const fs::path& o) {
             ASSERT_EQ(0, ::mkfifo((o.string() + ".fifo").c_str(), 0644));
             fs::create_symlink(o.string() + ".fifo", o);
         },
         "it is not a regular file"},
    };
    for (const Case& c : refused) {
        c.make(out);
        // symlink_status does not follow links, so a link that was replaced by a file would show
        // as another type afterwards.
        const auto type = fs::symlink_status(out).type();
        const ProgramRun m = farm({"merge", path("city.farm")});
        EXPECT_EQ(1, m.exit_code) << c.name;
        EXPECT_NE(std::string::npos, m.err.find("cannot write '" + out.string() + "': " + c.says))
            << c.name << ": " << m.err;
        EXPECT_EQ(type, fs::symlink_status(out).type()) << c.name;
        fs::remove(out);
        // Only the last case makes this file. For the others remove finds nothing and returns
        // false, which is no error.
        fs::remove(out.string() + ".fifo");
    }
    // A link to a file: the file gets the image, the link stays.
    std::ofstream(dir / "real.exr") << "old";
    // The link is relative and is looked up beside itself, so it leads to real.exr in the same
    // folder.
    fs::create_symlink("real.exr", out);
    const ProgramRun m = farm({"merge", path("city.farm")});
    ASSERT_EQ(0, m.exit_code) << m.err;
    // Moving a finished file over the name would have replaced the link. It has to stay, and the
    // image has to be in the file it leads to, in place of the old text.
    EXPECT_TRUE(fs::is_symlink(out));
    ASSERT_EQ(0, patinova({"render", "-o", path("single.exr"), "--width", "48", "--height", "36",
                           "--config-dir", "cfg", "--no-progress"},
                          dir)
                     .exit_code);
    expect_identical(dir / "single.exr", dir / "real.exr");
}

TEST_F(Job, EachFrameIsMergedOnItsOwn) {
    // Two frames of the facade at different sizes; a tile of the second goes bad.
    std::ofstream(dir / "a.json") << R"({"image": {"width": 40, "height": 30},
                                        "objects": [{"mesh": "builtin:facade"}]})";
    std::ofstream(dir / "b.json") << R"({"image": {"width": 32, "height": 24},
                                        "objects": [{"mesh": "builtin:facade"}]})";
    // No size is given, so each frame keeps its own. Two tiles a frame make tasks 0 and 1 for
    // frame 1 and 2 and 3 for frame 2. The array is job 100 and the merges are 101 and 102.
    ASSERT_EQ(0, farm({"submit", "-o", path("seq.exr"), "--tiles", "2x1", "--frames", "a.json",
                       "b.json", "--config-dir", "cfg"})
                     .exit_code);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(0, farm({"task", path("seq.farm"), "--index", std::to_string(i)}).exit_code);
    // Tiles count from 0 within their frame, so this is the second tile of frame 2, which task 3
    // rendered.
    fs::remove(dir / "seq.farm/tiles/f0002-t0001.exr");

    // Exit code 1 does not mean that nothing was written. Frame 1 is merged although frame 2
    // cannot be, and the errors speak of frame 2 only.
    ProgramRun m = farm({"merge", path("seq.farm")});
    EXPECT_EQ(1, m.exit_code);
    EXPECT_NE(std::string::npos, m.out.find("wrote " + path("seq.0001.exr"))) << m.out;
    EXPECT_NE(std::string::npos, m.err.find("cannot merge frame 2 (" + path("seq.0002.exr") +
                                            "): 1 problem\n  tiles/f0002-t0001.exr"))
        << m.err;
    EXPECT_EQ(std::string::npos, m.err.find("frame 1")) << m.err;
    EXPECT_FALSE(fs::exists(dir / "seq.0002.exr"));
    ASSERT_EQ(0, patinova({"render", "a.json", "-o", path("a.exr"), "--config-dir", "cfg",
                           "--no-progress"},
                          dir)
                     .exit_code);
    expect_identical(dir / "a.exr", dir / "seq.0001.exr");

    // A merge job merges its own frame only.
    fs::remove(dir / "seq.0001.exr");
    // Asked for frame 1 alone, the merge succeeds although a tile of frame 2 is still missing.
    // This is the form in which the merge jobs call it.
    m = farm({"merge", path("seq.farm"), "--frame", "1"});
    EXPECT_EQ(0, m.exit_code) << m.err;
    EXPECT_TRUE(fs::exists(dir / "seq.0001.exr"));
    m = farm({"merge", path("seq.farm"), "--frame", "2"});
    EXPECT_EQ(1, m.exit_code);

    // Resume renders the missing tile and merges frame 2 alone, after that tile.
    const ProgramRun r = farm({"resume", path("seq.farm")});
    ASSERT_EQ(0, r.exit_code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("resubmitted 1 task as job 103, merge job 104"))
        << r.out;
    // The merge waits for task 3 of the new array and for nothing else. Task 2, the frame's other
    // tile, finished earlier and is not part of job 103.
    EXPECT_NE(std::string::npos, sbatch_args(104).find("--dependency=afterok:103_3\n"))
        << sbatch_args(104);
    EXPECT_NE(std::string::npos, sbatch_args(104).find("--frame\n2\n")) << sbatch_args(104);
}

TEST_F(Job, ACopiedJobFolderRendersAndMergesInTheCopy) {
    finished_job("city.exr");
    const fs::path copy = dir / "copy";
    fs::create_directories(copy);
    fs::copy(dir / "city.farm", copy / "city.farm", fs::copy_options::recursive);
    // The tile is removed from both folders, so that it shows later which of the two a task writes
    // to.
    fs::remove(dir / "city.farm/tiles/f0001-t0003.exr");
    fs::remove(copy / "city.farm/tiles/f0001-t0003.exr");
    const fs::path job = copy / "city.farm";
    // The batch scripts do not name the folder they were made in.
    for (const char* f : {"task.sh", "merge.sh"})
        EXPECT_EQ(std::string::npos, slurp(job / f).find(path("city.farm"))) << f;

    const ProgramRun r = farm({"resume", job.string()});
    ASSERT_EQ(0, r.exit_code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("the job folder was submitted as " + path("city.farm")))
        << r.out;
    // The output moves with the folder: the job was made for city.exr beside the original and now
    // writes city.exr beside the copy.
    EXPECT_NE(std::string::npos, r.out.find("frame output: " + (copy / "city.exr").string()))
        << r.out;
    // The batch scripts do not name their folder, so the working directory is how they learn which
    // job they belong to. It must be the copy.
    EXPECT_NE(std::string::npos, sbatch_args(102).find("--chdir=" + job.string() + "\n"))
        << sbatch_args(102);
    // The move is told once: the copy's manifest records its new place.
    const ProgramRun again = farm({"resume", job.string()});
    EXPECT_EQ(0, again.exit_code) << again.err;
    EXPECT_EQ(std::string::npos, again.out.find("was submitted as")) << again.out;

    // The scripts as Slurm runs them: in the folder it was given (--chdir).
    ProgramRun run;
    std::string error;
    std::vector<std::string> task_env = env;
    // The script is started without an index, as an array task is. The task takes its number from
    // this variable.
    task_env.push_back("SLURM_ARRAY_TASK_ID=3");
    ASSERT_TRUE(patinova_farm::run_program({"sh", (job / "task.sh").string()}, task_env,
                                           job.string(), 600, &run, &error))
        << error;
    ASSERT_EQ(0, run.exit_code) << run.err;
    EXPECT_TRUE(fs::exists(job / "tiles/f0001-t0003.exr"));
    // The original folder must stay untouched, both here for the tile and further down for the
    // merged image.
    EXPECT_FALSE(fs::exists(dir / "city.farm/tiles/f0001-t0003.exr"));
    // The arguments after the script's name are passed on to the merge, which is how a merge job
    // is told its frame.
    ASSERT_TRUE(patinova_farm::run_program({"sh", (job / "merge.sh").string(), "--frame", "1"}, env,
                                           job.string(), 600, &run, &error))
        << error;
    ASSERT_EQ(0, run.exit_code) << run.err;
    EXPECT_FALSE(fs::exists(dir / "city.exr"));
    ASSERT_EQ(0, patinova({"render", "-o", path("single.exr"), "--width", "48", "--height", "36",
                           "--config-dir", "cfg", "--no-progress"},
                          dir)
                     .exit_code);
    expect_identical(dir / "single.exr", copy / "city.exr");
}

TEST_F(Job, TheConfigurationFolderIsTheOneTheHostGivesThePlugIn) {
    // A folder .config/patinova in the working directory, which an empty
    // HOME must not turn into.
    fs::create_directories(dir / ".config/patinova");
    // Each ini says which folder it lies in, so the text of the copy in the job shows where the
    // program looked.
    std::ofstream(dir / ".config/patinova/patinova.ini") << "[here]\n";
    fs::create_directories(dir / "xdg/patinova");
    std::ofstream(dir / "xdg/patinova/patinova.ini") << "[xdg]\n";
    fs::create_directories(dir / "home/.config/patinova");
    std::ofstream(dir / "home/.config/patinova/patinova.ini") << "[home]\n";
    struct Case {
        const char* name;
        std::vector<std::string> env;
        const char* copied;  // the ini's text in the job, or "" for none
    };
    // Tells the order in which the places count: XDG_CONFIG_HOME wins over HOME, and HOME is used
    // when it is empty. With both empty no file may be copied, although the working directory
    // holds a .config/patinova that a path built on an empty HOME would find.
    const Case cases[] = {
        {"empty_home", {"HOME=", "XDG_CONFIG_HOME="}, ""},
        {"home", {"HOME=" + path("home"), "XDG_CONFIG_HOME="}, "[home]\n"},
        {"xdg", {"HOME=" + path("home"), "XDG_CONFIG_HOME=" + path("xdg")}, "[xdg]\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> e = env;
        e.insert(e.end(), c.env.begin(), c.env.end());
        const std::string out = path(std::string(c.name) + ".exr");
        // Calls patinova and not farm(), which would pass the fixture's own environment.
        // --config-dir is left out on purpose, because with it the program would have no folder to
        // look for.
        const ProgramRun r = patinova(
            {"farm", "submit", "-o", out, "--tiles", "1x1", "--width", "8", "--height", "8"}, dir,
            e);
        ASSERT_EQ(0, r.exit_code) << c.name << ": " << r.err;
        const fs::path ini = dir / (std::string(c.name) + ".farm") / "inputs/config/patinova.ini";
        if (c.copied[0] == '\0')
            EXPECT_FALSE(fs::exists(ini)) << c.name;
        else
            EXPECT_EQ(c.copied, slurp(ini)) << c.name;
    }
}

}  // namespace
