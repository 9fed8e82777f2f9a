// `patinova farm` on a real one-node Slurm cluster (scripts/slurm-local,
// started by the test fixture; SLURM_CONF names it): 2 x 2 tile jobs of the
// built-in facade on both renderer paths, with rain, as a false-colour bake,
// as a reuse render of that bake and with every compositing layer, merged by
// the dependent merge job into the single-machine image bit for bit, also
// with several tiles per task; a task
// cancelled with scancel is reported and `resume` completes the same image;
// a cancelled tile of one frame does not keep the other frame's merge from
// running.
#include <cstdlib>

#include "farm_test_support.h"
#include "job_manifest.h"

namespace {

using namespace farm_test;
using patinova_farm::ProgramRun;

constexpr const char* kWaitSeconds = "600";

class Cluster : public Scratch {
  protected:
    void SetUp() override {
        Scratch::SetUp();
        const char* conf = std::getenv("SLURM_CONF");
        ASSERT_TRUE(conf && fs::exists(conf))
            << "no local Slurm cluster: start it with scripts/slurm-local up and set SLURM_CONF";
    }
    ProgramRun farm(std::vector<std::string> args) {
        args.insert(args.begin(), "farm");
        return patinova(args, dir);
    }
    ProgramRun slurm(const std::vector<std::string>& argv) {
        ProgramRun run;
        std::string error;
        EXPECT_TRUE(patinova_farm::run_program(argv, {}, "", 60, &run, &error)) << error;
        return run;
    }
    std::vector<std::string> frame_args() const {
        return {"--width", "64", "--height", "48", "--config-dir", path("cfg")};
    }
};

struct Path {
    const char* name;
    std::vector<std::string> options;
    const char* tiles_per_task = "1";
};

TEST_F(Cluster, TiledJobsMergeToTheSingleMachineRenderBitForBit) {
    const Path paths[] = {
        {"mentalray", {"--samples", "2"}},
        {"vray", {"--renderer", "vray", "--map", "Samples=4"}},
        {"rain", {"--rain", "20000"}},
        {"bake", {"--renderer", "vray", "--map", "Samples=4", "--map", "ReuseMode=2"}},
        // The baked image of the line above, copied into the job.
        {"reuse",
         {"--renderer", "vray", "--map", "ReuseMode=1", "--map",
          "PatinovaFilename=bake-single.exr"}},
        {"layers", {"--rain", "5000", "--layers", "ao,io,sill,mask,depth,normal,objectid,rain"}},
        // Tiles rendered one after another from one loaded scene.
        {"rain-runs", {"--rain", "20000"}, "3"},
        {"layers-runs",
         {"--rain", "5000", "--layers", "ao,io,sill,mask,depth,normal,objectid,rain"},
         "4"},
        {"vray-runs", {"--renderer", "vray", "--map", "Samples=4"}, "2"},
    };
    // All jobs are submitted first and share the cluster.
    for (const Path& p : paths) {
        std::vector<std::string> single{"render", "-o", path(std::string(p.name) + "-single.exr"),
                                        "--no-progress"};
        std::vector<std::string> submit{"submit", "-o", path(std::string(p.name) + ".exr"),
                                        "--tiles", "2x2", "--tiles-per-task",
                                        p.tiles_per_task};
        for (auto* args : {&single, &submit}) {
            args->insert(args->end(), p.options.begin(), p.options.end());
            const auto frame = frame_args();
            args->insert(args->end(), frame.begin(), frame.end());
        }
        const ProgramRun r = patinova(single, dir);
        ASSERT_EQ(0, r.exit_code) << r.err;
        const ProgramRun s = farm(submit);
        ASSERT_EQ(0, s.exit_code) << p.name << ": " << s.err;
    }
    for (const Path& p : paths) {
        const std::string job = path(std::string(p.name) + ".farm");
        const ProgramRun w = farm({"wait", job, "--timeout", kWaitSeconds});
        EXPECT_EQ(0, w.exit_code) << p.name << ": " << w.out << w.err
                                  << slurp(fs::path(job) / "logs" / "merge-0.log");
        EXPECT_NE(std::string::npos,
                  w.out.find("4 done, 0 pending, 0 running, 0 failed, 0 missing"))
            << w.out;
        EXPECT_NE(std::string::npos, w.out.find("merge: job")) << w.out;
        EXPECT_NE(std::string::npos, w.out.find("COMPLETED")) << w.out;
        expect_identical(dir / (std::string(p.name) + "-single.exr"),
                         dir / (std::string(p.name) + ".exr"));
    }
}

TEST_F(Cluster, ACancelledTaskIsReportedAndResumeCompletesTheSameImage) {
    std::vector<std::string> single{"render", "-o", path("single.exr"), "--no-progress"};
    std::vector<std::string> submit{"submit", "-o", path("city.exr"), "--tiles", "2x2", "--hold"};
    for (auto* args : {&single, &submit}) {
        const auto frame = frame_args();
        args->insert(args->end(), frame.begin(), frame.end());
    }
    ASSERT_EQ(0, patinova(single, dir).exit_code);
    const ProgramRun s = farm(submit);
    ASSERT_EQ(0, s.exit_code) << s.err;
    const std::string job = path("city.farm");
    std::vector<patinova_farm::Submission> subs;
    std::string error;
    ASSERT_TRUE(patinova_farm::read_submissions(job, &subs, &error)) << error;
    ASSERT_EQ(1u, subs.size());
    const std::string array = subs[0].array_job;

    // The tasks are held, so task 1 is cancelled before it can run; the
    // others run when released, and the merge job, which needed all four,
    // is cancelled by Slurm.
    ProgramRun c = slurm({"scancel", array + "_1"});
    ASSERT_EQ(0, c.exit_code) << c.err;
    c = slurm({"scontrol", "release", array});
    ASSERT_EQ(0, c.exit_code) << c.err;
    ProgramRun w = farm({"wait", job, "--timeout", kWaitSeconds});
    EXPECT_EQ(1, w.exit_code) << w.out << w.err;
    // Without accounting, Slurm forgets a task cancelled before it ran: the
    // tile is reported failed (with Slurm's state) or missing (without).
    EXPECT_NE(std::string::npos, w.out.find("3 done, 0 pending, 0 running")) << w.out;
    std::string tile1 = w.out.substr(w.out.find("frame 1 tile 1"));
    tile1 = tile1.substr(0, tile1.find('\n'));
    EXPECT_TRUE(tile1.find("failed (job " + array + "_1 CANCELLED") != std::string::npos ||
                tile1.find("missing (job " + array + "_1)") != std::string::npos)
        << tile1;
    EXPECT_NE(std::string::npos, tile1.find("tiles/f0001-t0001.exr is missing")) << tile1;
    EXPECT_FALSE(fs::exists(dir / "city.exr"));

    const ProgramRun r = farm({"resume", job});
    ASSERT_EQ(0, r.exit_code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("resubmitted 1 task")) << r.out;
    w = farm({"wait", job, "--timeout", kWaitSeconds});
    EXPECT_EQ(0, w.exit_code) << w.out << w.err;
    EXPECT_NE(std::string::npos, w.out.find("4 done, 0 pending, 0 running, 0 failed, 0 missing"))
        << w.out;
    expect_identical(dir / "single.exr", dir / "city.exr");
    // Nothing is left to resume.
    const ProgramRun again = farm({"resume", job});
    EXPECT_EQ(0, again.exit_code);
    EXPECT_NE(std::string::npos, again.out.find("nothing to resume")) << again.out;
}

TEST_F(Cluster, ACancelledTileHoldsBackOnlyItsOwnFrame) {
    // Two frames of two tiles: tasks 0 and 1 are frame 1, tasks 2 and 3 frame 2.
    for (const char* name : {"a.json", "b.json"})
        std::ofstream(dir / name) << R"({"objects": [{"mesh": "builtin:facade"}]})";
    std::vector<std::string> single{"render", "a.json", "-o", path("a-single.exr"),
                                    "--no-progress"};
    std::vector<std::string> submit{"submit", "-o",       path("seq.exr"), "--tiles", "2x1",
                                    "--hold", "--frames", "a.json",        "b.json"};
    for (auto* args : {&single, &submit}) {
        const auto frame = frame_args();
        args->insert(args->end(), frame.begin(), frame.end());
    }
    ASSERT_EQ(0, patinova(single, dir).exit_code);
    const ProgramRun s = farm(submit);
    ASSERT_EQ(0, s.exit_code) << s.err;
    const std::string job = path("seq.farm");
    std::vector<patinova_farm::Submission> subs;
    std::string error;
    ASSERT_TRUE(patinova_farm::read_submissions(job, &subs, &error)) << error;
    ASSERT_EQ(1u, subs.size());
    ASSERT_EQ(2u, subs[0].merges.size());
    ASSERT_EQ(0, slurm({"scancel", subs[0].array_job + "_3"}).exit_code);
    ASSERT_EQ(0, slurm({"scontrol", "release", subs[0].array_job}).exit_code);
    const ProgramRun w = farm({"wait", job, "--timeout", kWaitSeconds});
    EXPECT_EQ(1, w.exit_code) << w.out << w.err;
    EXPECT_NE(std::string::npos, w.out.find("3 done, 0 pending, 0 running")) << w.out;
    EXPECT_NE(std::string::npos,
              w.out.find("frame 1 merge: job " + subs[0].merges[0].job + " COMPLETED"))
        << w.out;
    expect_identical(dir / "a-single.exr", dir / "seq.0001.exr");
    EXPECT_FALSE(fs::exists(dir / "seq.0002.exr"));
}

TEST_F(Cluster, AControllerThatDoesNotAnswerIsNamedAndNothingIsLeft) {
    // The cluster's configuration with the controller on a port nobody
    // listens on.
    std::string conf = slurp(std::getenv("SLURM_CONF"));
    const std::size_t at = conf.find("SlurmctldPort=");
    ASSERT_NE(std::string::npos, at);
    conf.replace(at, conf.find('\n', at) - at, "SlurmctldPort=1");
    std::ofstream(dir / "dead.conf") << conf;
    const ProgramRun r = patinova({"farm", "submit", "-o", path("x.exr"), "--tiles", "2x2",
                                   "--width", "8", "--height", "8", "--config-dir", path("cfg")},
                                  dir, {"SLURM_CONF=" + path("dead.conf")});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_NE(std::string::npos, r.err.find("the Slurm controller does not answer")) << r.err;
    EXPECT_FALSE(fs::exists(dir / "x.farm"));
}

}  // namespace
