// Scene import through `patinova render`: commented scene files load, what
// loading dropped is said once as a warning naming scene, object and mesh,
// and faults of the new keys are one error naming the value with a non-zero
// exit, the output left alone.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "run_command.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(SceneImportCli, WarningsAndErrorsNameWhatIsWrong) {
    const pv_test::ScratchFolder folder("pv_import_cli");
    const fs::path& dir = folder.path();
    fs::create_directories(dir / "cfg");
    // Two quads standing up in a y-up file; one face repeats a corner (zero
    // area), one face names a vertex that does not exist.
    std::ofstream(dir / "panel.obj") << "v 0 0 0\nv 100 0 0\nv 100 200 0\nv 0 200 0\n"
                                        "v 0 0 50\nv 100 0 50\nv 100 200 50\nv 0 200 50\n"
                                        "vt 0 0\nvt 1 0\nvt 1 1\n"
                                        "o front\nf 1/1 2/2 3/3\nf 1 3 4\n"
                                        "o back\nf 5 7 6\nf 5 8 7\nf 5 5 6\nf 5 6 99\n";
    struct Case {
        const char* scene;
        int code;
        const char* expect;  // in stderr
    } cases[] = {
        {"// a commented scene\n{\"up\": \"y\", /* y up */ \"camera\": {\"position\": [50, 100, "
         "900], \"look_at\": [50, 100, 0]},\n \"objects\": [{\"mesh\": \"panel.obj\", \"split\": "
         "\"nodes\"}]}",
         0, "dropped 1 degenerate triangles"},
        {"{\"up\": \"y\", \"camera\": {\"position\": [50, 100, 900], \"look_at\": [50, 100, 0]}, "
         "\"objects\": [{\"mesh\": \"panel.obj\"}]}",
         0, "(the first on line 19)"},
        {"{\"up\": \"y\", \"camera\": {\"position\": [50, 100, 900], \"look_at\": [50, 100, 0]}, "
         "\"objects\": [{\"mesh\": \"panel.obj\", \"split\": \"nodes\"}]}",
         0, "(front, back)"},
        {"{\"up\": \"sideways\", \"objects\": [{\"mesh\": \"panel.obj\"}]}", 1,
         "unknown up axis \"sideways\""},
        {"{\"camera\": \"Overview\", \"objects\": [{\"mesh\": \"panel.obj\"}]}", 1,
         "no camera \"Overview\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        std::ofstream(dir / "s.json") << c.scene;
        fs::remove(dir / "out.png");
        const pv_test::RunResult r =
            pv_test::run_command({PATINOVA_BIN, "render", (dir / "s.json").string(), "--width",
                                  "64", "--height", "48", "--config-dir", (dir / "cfg").string(),
                                  "-o", (dir / "out.png").string(), "--no-progress"});
        ASSERT_EQ(r.signal, 0);
        EXPECT_EQ(r.code, c.code);
        const std::string& err = r.err;
        EXPECT_NE(err.find(c.expect), std::string::npos) << err;
        EXPECT_NE(err.find("s.json"), std::string::npos) << err;
        EXPECT_EQ(fs::exists(dir / "out.png"), c.code == 0);
        if (c.code == 0) {
            EXPECT_NE(err.find("panel.obj"), std::string::npos) << err;
        }
    }
}

}  // namespace
