/*
 * Checks the values a new map starts with and the buttons that save or reset them.
 * ApplyCreationDefaults takes either built-in values, which follow display units, system unit and
 * renderer, or the ones stored in patinova.ini. The switch between them is the entry Dummy in
 * IGNOREALLDEFAULTVALUES, where 0 turns the stored values on. The tests write or read that file as
 * text, then apply the defaults to a fresh block and look at the result. The last two cover saving
 * into a new directory and saves that fail.
 */
#include "plugin/presets/creation_defaults.h"

#include <sys/resource.h>

#include <csignal>

#include "plugin/presets/ini_buttons.h"
#include "plugin/resources/string_table.h"
#include "presets_fixture.h"

namespace patinova_test {
namespace {

using patinova::ApplyCreationDefaults;
using patinova::OnResetDefaults;
using patinova::OnSaveCustomPreset;
using patinova::OnSaveDefaults;

// The three lengths whose built-in start values depend on the units.
struct Lengths {
    float radius, max_at, sill_length;
};

Lengths LengthsOf(IParamBlock2* b) {
    return {b->GetFloat(IdOf("Radius")), b->GetFloat(IdOf("MaxAt")),
            b->GetFloat(IdOf("SillLength"))};
}

TEST_F(PresetsTest, BuiltinCreationDefaultsFollowUnitDisplayAndRenderer) {
    struct Case {
        int display;
        int system_unit;
        Lengths want;
    } cases[] = {
        {UNITDISP_METRIC, UNITS_CENTIMETERS, {50, 2000, 200}},
        {UNITDISP_METRIC, UNITS_METERS, {0.5f, 20, 2}},
        {UNITDISP_METRIC, UNITS_INCHES, {50 / 2.54f, 2000 / 2.54f, 200 / 2.54f}},
        {UNITDISP_US, UNITS_INCHES, {20, 800, 80}},
        {UNITDISP_GENERIC, UNITS_INCHES, {20, 800, 80}},
        {UNITDISP_US, UNITS_CENTIMETERS, {50.8f, 2032, 203.2f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.display) + "/" + std::to_string(c.system_unit));
        SetUnitDisplayType(c.display);
        SetSystemUnitInfo(c.system_unit, 1.0f);
        TestBlock fresh;
        ApplyCreationDefaults(fresh.block);
        const Lengths got = LengthsOf(fresh.block);
        // The tolerance is relative, so 2000 may be off by 0.02 but 0.5 only by 0.000005.
        EXPECT_NEAR(got.radius, c.want.radius, c.want.radius * 1e-5f);
        EXPECT_NEAR(got.max_at, c.want.max_at, c.want.max_at * 1e-5f);
        EXPECT_NEAR(got.sill_length, c.want.sill_length, c.want.sill_length * 1e-5f);
        EXPECT_EQ(fresh.block->GetInt(IdOf("Samples")), 8);
    }
    GetCOREInterface()->SetCurrentRendererClassID(Class_ID(0x73bab286, 0x77f8fd0c));
    TestBlock vray;
    ApplyCreationDefaults(vray.block);
    // The sample count follows the renderer: 64 with this one current, against 8 in the cases
    // above.
    EXPECT_EQ(vray.block->GetInt(IdOf("Samples")), 64);
}

TEST_F(PresetsTest, SavedDefaultsApplyOnlyWhenSwitchedOn) {
    // Saved sections without the switch: built-in values.
    Put("patinova.ini", "[MAINDEFAULTS]\r\naoradius=5.000000\r\n[TOPDEFAULTS]\r\nsamples=99\r\n");
    TestBlock a;
    ApplyCreationDefaults(a.block);
    EXPECT_EQ(LengthsOf(a.block).radius, 20.0f);
    EXPECT_EQ(a.block->GetInt(IdOf("Samples")), 8);

    // Switch on, sections missing: main values stay, both colours become 0.
    Put("patinova.ini", "[IGNOREALLDEFAULTVALUES]\r\nDummy=0\r\n");
    TestBlock b;
    ApplyCreationDefaults(b.block);
    // The built-in 20 is not used once the switch is on; without a stored value the radius keeps
    // the block's own 0, just as the spread keeps 90.
    EXPECT_EQ(LengthsOf(b.block).radius, 0.0f);
    EXPECT_EQ(b.block->GetFloat(IdOf("Spread")), 90.0f);
    EXPECT_EQ(b.block->GetAColor(IdOf("Clean")), AColor(0, 0, 0, 0));
    EXPECT_EQ(b.block->GetAColor(IdOf("Dirt")), AColor(0, 0, 0, 0));

    // Switch on with values: stored values apply unconverted (50 in any
    // system unit), the saved sample count too.
    SetSystemUnitInfo(UNITS_METERS, 1.0f);
    Put("patinova.ini",
        "[IGNOREALLDEFAULTVALUES]\r\nDummy=0\r\n[MAINDEFAULTS]\r\naoradius=50.000000\r\n"
        "[TOPDEFAULTS]\r\nclean-red=1\r\nclean-green=1\r\nclean-blue=1\r\nclean-alpha=1\r\n"
        "samples=99\r\n");
    TestBlock c;
    ApplyCreationDefaults(c.block);
    EXPECT_EQ(LengthsOf(c.block).radius, 50.0f);
    EXPECT_EQ(LengthsOf(c.block).max_at, 0.0f);
    EXPECT_EQ(c.block->GetAColor(IdOf("Clean")), AColor(1, 1, 1, 1));
    EXPECT_EQ(c.block->GetInt(IdOf("Samples")), 99);

    // A saved sample count beyond its range 1 to 1024 is clamped.
    for (const auto& [text, expected] :
         {std::pair<const char*, int>{"2147483647", 1024}, {"-5", 1}, {"1e12", 1}}) {
        SCOPED_TRACE(text);
        Put("patinova.ini", std::string("[IGNOREALLDEFAULTVALUES]\r\nDummy=0\r\n[TOPDEFAULTS]\r\n"
                                        "samples=") +
                                text + "\r\n");
        TestBlock d;
        ApplyCreationDefaults(d.block);
        EXPECT_EQ(d.block->GetInt(IdOf("Samples")), expected);
    }
}

TEST_F(PresetsTest, ButtonsSaveResetAndConfirm) {
    block()->SetValue(IdOf("Radius"), 0, 42.0f);
    block()->SetValue(IdOf("Samples"), 0, 16);

    auto r = OnSaveDefaults(block(), 0);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, patinova::kIdsDefaultsSaved);
    EXPECT_EQ(r.caption, patinova::kIdsDefaultsCaption);
    const std::string saved = Contents("patinova.ini");
    // Position 0 means that the file begins with the switch, followed directly by the main
    // section.
    EXPECT_EQ(saved.find("[IGNOREALLDEFAULTVALUES]\r\nDummy=0\r\n[MAINDEFAULTS]\r\n"), 0u);
    // The line break in front makes sure that this is a whole key and not the end of a longer one.
    EXPECT_NE(saved.find("\r\naoradius=42.000000\r\n"), std::string::npos);
    EXPECT_NE(saved.find("[TOPDEFAULTS]\r\nclean-red=0.998000\r\n"), std::string::npos);
    TestBlock a;
    ApplyCreationDefaults(a.block);
    EXPECT_EQ(LengthsOf(a.block).radius, 42.0f);
    EXPECT_EQ(a.block->GetInt(IdOf("Samples")), 16);

    r = OnResetDefaults();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, patinova::kIdsDefaultsReset);
    EXPECT_EQ(r.caption, patinova::kIdsDefaultsCaption);
    std::string reset = saved;
    // Reset may change a single character, the 0 to 1; the rest must be the same byte for byte.
    reset.replace(reset.find("Dummy=0"), 7, "Dummy=1");
    EXPECT_EQ(Contents("patinova.ini"), reset);  // the saved sections stay
    TestBlock b;
    ApplyCreationDefaults(b.block);
    // The file still holds aoradius=42, yet the built-in 20 applies because the switch is off.
    EXPECT_EQ(LengthsOf(b.block).radius, 20.0f);

    r = OnSaveCustomPreset(block(), 0);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, patinova::kIdsCustomPresetSaved);
    EXPECT_EQ(r.caption, patinova::kIdsCustomPresetCaption);
    EXPECT_NE(Contents("patinova.ini").find("[MAINPRESET]\r\nambientocclusion=1\r\n"),
              std::string::npos);

    // Saving after a reset has to turn the switch back on, from 1 to 0.
    r = OnSaveDefaults(block(), 0);
    EXPECT_NE(Contents("patinova.ini").find("Dummy=0"), std::string::npos);
}

TEST_F(PresetsTest, ButtonsCreateTheDirectoryAndReportFailures) {
    // Neither of the two directory levels exists yet, so the button has to create both.
    GetCOREInterface()->SetDir(APP_PLUGCFG_DIR, (dir_ / "new" / "cfg").c_str());
    EXPECT_TRUE(OnResetDefaults().ok);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "new" / "cfg" / "patinova.ini"));

    Put("file", "x");
    // A regular file stands where the directory should be, so nothing can be created below it,
    // whatever the access rights.
    GetCOREInterface()->SetDir(APP_PLUGCFG_DIR, (dir_ / "file").c_str());
    const auto r = OnSaveDefaults(block(), 0);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("file"), std::string::npos) << r.error;
}

// A save that fails half-way (the file size limit stops the writes) reports
// the failure and leaves the previous file exactly as it was.
TEST_F(PresetsTest, FailedSaveKeepsThePreviousFile) {
    const std::string old_text = "[IGNOREALLDEFAULTVALUES]\r\nDummy=1\r\n";
    Put("patinova.ini", old_text);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process. When it is ignored, a write past the limit returns
    // an error, which the save can report.
    auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again later. The old text is 35 bytes
    // long and fits within 400; the new file must not, or the save would succeed.
    small.rlim_cur = 400;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto r = OnSaveDefaults(block(), 0);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Comes after the limit is lifted, so that no write in between can raise the signal with its
    // default action. Both are restored before the checks, which may write output themselves.
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("patinova.ini"), std::string::npos) << r.error;
    EXPECT_EQ(Contents("patinova.ini"), old_text);
    // No working copy is left; the saves' lock file stays by design.
    int files = 0;
    // Each matching entry adds 1, so the expected total of 1 is patinova.ini alone.
    for (auto& e : std::filesystem::directory_iterator(dir_))
        files += e.is_regular_file() && e.path().filename() != ".patinova.ini.lock";
    EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace patinova_test
