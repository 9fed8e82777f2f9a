/*
 * Applies the entries of the main preset catalogue to fresh parameter blocks and compares the
 * blocks with expected values written as short text lists. ExpectedValues builds the list for an
 * entry in layers: the common base, for some entries a streak-style base with its wash length,
 * then the entry's own changes, where a later layer replaces an earlier one. Snapshots taken
 * before and after show whether anything outside that list moved. The other tests cover indices
 * that set nothing, preset files laid over the built-in values, saving and reloading the custom
 * preset, and looking up entries by index. Files go into the fixture's temporary configuration
 * directory, so no test sees another's.
 */
#include "plugin/presets/preset_catalogue.h"

#include <cmath>
#include <map>
#include <sstream>

#include "plugin/presets/ini_buttons.h"
#include "presets_fixture.h"

namespace patinova_test {
namespace {

using patinova::ApplyMainPreset;
using patinova::GetMainPresetInfo;
using patinova::SelectMainPreset;

// Expected values typed from the catalogue's description: "Name=value",
// lengths with the suffix "cm" (centimetres to be converted to system units).
const char* const kBase =
    "Falloff=1 Radius=20cm Spread=90 FollowUpSlope=0 X=0 Y=0 Z=0 LowerEdge=1 Horizontal=1 "
    "UpperEdge=1 OptimizeThin=0 StreakAoAmount=100 StreakAoWashLength=0 StreakIoAmount=100 "
    "StreakIoWashLength=0 StreakForAO=0 StreakForIO=0 StreakBuiltinSize=1 StreakUseBuiltin=1 "
    "InsideOcclusion=1 AmbientOcclusion=1 IgnoreBump=0 SkipCurved=0 MergeObjects=0 "
    "RotateWObjectSpace=0 Breakthrough=0 Strong=0 Wash=0 RainEdge=0 DryArea=0 "
    "UseBuiltinWindMap=0 BreakthroughWind=0 BreakthroughObjID=0 BreakthroughWorld=0 WashWind=0 "
    "WashObjID=0 RadiusMultWind=100 RadiusMultObjID=100 MoreFalloff=0 MaxAt=1500cm MoreSill=0 "
    "SillVariation=50 SillWidth=8 WindDirection=90 SillLength=200cm SillSpread=5 "
    "MoreFalloffWorld=0 RadiusMultWorld=0 SillStyle=0";

// Laid over kBase for rows with streak_style set, so Radius goes from 20cm to 150cm. The two wash
// lengths are not here because they differ between entries and come from Expected::wash.
const char* const kStreakBase =
    "Radius=150cm Spread=10 Z=-50 StreakForAO=1 StreakForIO=1 StreakBuiltinSize=10";

// Shared by entries 39 and 40, which differ only in the Radius they append.
const char* const kBricks =
    "Spread=-2 StreakForAO=1 StreakForIO=1 AmbientOcclusion=0 Breakthrough=10 Strong=1 "
    "BreakthroughObjID=10 BreakthroughWorld=1 RadiusMultObjID=80 MoreFalloff=100 "
    "SillVariation=75 MoreFalloffWorld=34 RadiusMultWorld=95";

// Shared by entries 37 and 38. Its Radius=200cm is parsed after the streak-style base and so
// replaces the 150cm set there.
const char* const kNaturalStrong =
    "Radius=200cm InsideOcclusion=0 UseBuiltinWindMap=1 BreakthroughWind=10 "
    "BreakthroughObjID=10 BreakthroughWorld=10 WashWind=10 WashObjID=10 RadiusMultWind=60 "
    "RadiusMultObjID=90 MoreFalloff=10 SillVariation=75 MoreFalloffWorld=10 RadiusMultWorld=10";

// One row for each entry that has built-in values. Indices 21 and 31 have no row;
// CustomAndSeparatorSetNothingWithoutFiles covers them.
struct Expected {
    // Index passed to ApplyMainPreset and expected back in PatinovaPresets.
    int index;
    bool streak_style;
    int wash;  // W of the streak-style entries
    // Only what differs from the layers below; empty means the base alone. An owning string, since
    // some rows join a shared list with additions of their own.
    std::string changes;
};

// Entry 22, for example, expects kBase, then Radius 150cm, Spread 10 and the rest of kStreakBase,
// then 150 for both wash lengths, and last Breakthrough 9.
const Expected kEntries[] = {
    {0, false, 0, ""},
    {1, false, 0, ""},
    {2, false, 0, "Falloff=0.5 Spread=-5 OptimizeThin=1 AmbientOcclusion=0"},
    {3, false, 0,
     "Falloff=0.5 Spread=-5 LowerEdge=2 UpperEdge=0.2 OptimizeThin=1 AmbientOcclusion=0"},
    {4, false, 0, "Radius=50cm"},
    {5, false, 0, "Falloff=0.5 Radius=50cm Spread=-30 OptimizeThin=1"},
    {6, false, 0,
     "Radius=150cm Spread=2 Z=-50 StreakForAO=1 StreakForIO=1 StreakBuiltinSize=4 IgnoreBump=1"},
    {7, false, 0,
     "Radius=150cm Spread=15 Z=-50 StreakForAO=1 StreakForIO=1 StreakBuiltinSize=15 "
     "IgnoreBump=1"},
    {8, false, 0, "Falloff=2"},
    {9, false, 0, "Falloff=2 LowerEdge=0.5 UpperEdge=2"},
    {10, false, 0, "Falloff=2 Horizontal=2.5"},
    {11, false, 0,
     "Spread=1 FollowUpSlope=1 Horizontal=2.5 StreakIoWashLength=15 StreakForIO=1 "
     "StreakBuiltinSize=3 IgnoreBump=1"},
    {12, false, 0,
     "Spread=60 FollowUpSlope=1 Horizontal=2.5 StreakIoWashLength=15 StreakForIO=1 "
     "StreakBuiltinSize=12 IgnoreBump=1"},
    {13, false, 0,
     "Falloff=2 Radius=30cm Spread=5 FollowUpSlope=1 StreakForAO=1 StreakForIO=1 "
     "StreakBuiltinSize=9 IgnoreBump=1"},
    {14, false, 0, "Radius=150cm Spread=10 Z=-50 InsideOcclusion=0 IgnoreBump=1"},
    {15, false, 0,
     "Radius=150cm Spread=10 Z=-50 StreakAoAmount=60 StreakAoWashLength=120 StreakForAO=1 "
     "StreakBuiltinSize=10 InsideOcclusion=0 IgnoreBump=1"},
    {16, false, 0,
     "Radius=150cm Spread=10 Z=-50 StreakAoWashLength=120 StreakForAO=1 StreakBuiltinSize=10 "
     "InsideOcclusion=0 IgnoreBump=1"},
    {17, false, 0,
     "Radius=50cm Z=50 StreakAoWashLength=20 StreakBuiltinSize=30 InsideOcclusion=0 "
     "IgnoreBump=1"},
    {18, false, 0,
     "Radius=50cm Spread=55 Z=50 StreakForAO=1 StreakBuiltinSize=9 InsideOcclusion=0 "
     "IgnoreBump=1"},
    {19, false, 0,
     "Radius=150cm Spread=-12 LowerEdge=0.2 UpperEdge=0.2 StreakAoWashLength=30 "
     "StreakIoWashLength=30 StreakBuiltinSize=100 InsideOcclusion=0 IgnoreBump=1"},
    {20, false, 0,
     "Radius=250cm Spread=-12 LowerEdge=0.2 UpperEdge=0.2 StreakForAO=1 StreakBuiltinSize=300 "
     "InsideOcclusion=0 IgnoreBump=1"},
    {22, true, 150, "Breakthrough=9"},
    {23, true, 125, "Breakthrough=92"},
    {24, true, 125, "Strong=9 RadiusMultWind=1000"},
    {25, true, 125, "Breakthrough=15 Strong=5"},
    {26, true, 125, "RainEdge=1"},
    {27, true, 125, "SillVariation=75 SillStyle=1"},
    {28, true, 125, "SillVariation=75 SillStyle=2"},
    {29, true, 78, "Wash=35 UseBuiltinWindMap=1 SillVariation=75 RadiusMultWorld=10"},
    {30, true, 78, "Wash=44 UseBuiltinWindMap=1 SillVariation=75 RadiusMultWorld=10"},
    {32, true, 125, "InsideOcclusion=0 DryArea=1"},
    {33, true, 125,
     "InsideOcclusion=0 UseBuiltinWindMap=1 BreakthroughWind=10 RadiusMultWind=70 "
     "SillVariation=75"},
    {34, true, 125,
     "InsideOcclusion=0 UseBuiltinWindMap=1 BreakthroughWind=80 RadiusMultWind=90 "
     "SillVariation=75"},
    {35, true, 125,
     "InsideOcclusion=0 UseBuiltinWindMap=1 WashWind=30 RadiusMultWind=90 SillVariation=75"},
    {36, true, 175,
     "Radius=200cm InsideOcclusion=0 UseBuiltinWindMap=1 BreakthroughWind=5 BreakthroughObjID=5 "
     "BreakthroughWorld=5 WashWind=5 WashObjID=5 RadiusMultWind=70 MoreFalloff=5 "
     "SillVariation=75 MoreFalloffWorld=5 RadiusMultWorld=5"},
    {37, true, 175, kNaturalStrong},
    {38, true, 175, std::string(kNaturalStrong) + " MoreSill=300 SillLength=500cm SillStyle=1"},
    {39, false, 0, std::string(kBricks) + " Radius=8cm"},
    {40, false, 0, std::string(kBricks) + " Radius=12cm"},
};

// A parsed number that still carries its unit; the conversion to inches waits until the
// comparison, where the parameter's type is known.
struct Value {
    float number;
    bool cm;
};

// Splits the text at white space and each item at its equals sign. Assigning through operator[]
// lets a repeated name overwrite the earlier value, which the layering in ExpectedValues depends
// on. Each item needs a number after the sign, as std::stof throws when it finds none.
void Parse(const std::string& text, std::map<std::string, Value>* out) {
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        const auto eq = item.find('=');
        std::string v = item.substr(eq + 1);
        // The size check keeps the suffix comparison inside the string: "20cm" has four
        // characters, its last two match, and the resize below leaves "20".
        const bool cm = v.size() > 2 && v.compare(v.size() - 2, 2, "cm") == 0;
        if (cm) v.resize(v.size() - 2);
        (*out)[item.substr(0, eq)] = {std::stof(v), cm};
    }
}

// The order of the Parse calls is the order of precedence. For entry 36 Radius is 20cm after the
// base, 150cm after the streak-style base and 200cm after the entry's changes.
std::map<std::string, Value> ExpectedValues(const Expected& e) {
    std::map<std::string, Value> values;
    Parse(kBase, &values);
    if (e.streak_style) {
        Parse(kStreakBase, &values);
        const std::string w = std::to_string(e.wash);
        // Both wash lengths take the same number, so a wash of 125 gives "StreakAoWashLength=125
        // StreakIoWashLength=125".
        Parse("StreakAoWashLength=" + w + " StreakIoWashLength=" + w, &values);
    }
    // Must stay last, or the base layers would overwrite the entry's own values.
    Parse(e.changes, &values);
    return values;
}

// Every parameter of the block, as int or float, to see what changed.
std::map<ParamID, double> Snapshot(IParamBlock2* b) {
    std::map<ParamID, double> s;
    // Parameters of other types get no key in the result, so callers check for the key before
    // reading it.
    for (const ParamRow& r : ParameterRows()) {
        if (r.type == TYPE_FLOAT) s[r.id] = b->GetFloat(r.id);
        if (r.type == TYPE_INT || r.type == TYPE_BOOL) s[r.id] = b->GetInt(r.id);
        // Red and alpha are folded into one number: red 0.5 with alpha 1 gives 10.5.
        if (r.type == TYPE_FRGBA) s[r.id] = b->GetAColor(r.id).r + 10 * b->GetAColor(r.id).a;
    }
    return s;
}

// Each entry gets its own block, so values left by one entry cannot pass for those of the next.
TEST_F(PresetsTest, EveryBuiltinEntrySetsItsValuesAndNothingElse) {
    const float inches_per_cm = 1.0f / 2.54f;  // system unit: the inch
    for (const Expected& e : kEntries) {
        SCOPED_TRACE("entry " + std::to_string(e.index));
        TestBlock fresh;
        IParamBlock2* b = fresh.block;
        const auto before = Snapshot(b);
        ApplyMainPreset(e.index, b, 0);
        const auto values = ExpectedValues(e);
        // kBase names 49 parameters and the later layers may only repeat those names; a misspelt
        // name in a row would add a fiftieth key and stop here.
        ASSERT_EQ(values.size(), 49u);
        for (const auto& [name, v] : values) {
            const ParamID id = IdOf(name);
            const ParamType2 type = b->GetParameterType(id);
            if (type == TYPE_FLOAT) {
                // 20cm becomes 20 / 2.54, about 7.874 inches; numbers without the suffix are
                // compared as they stand.
                const float want = v.cm ? v.number * inches_per_cm : v.number;
                // The tolerance is one millionth of the expected value, so an expected 0 must be
                // met exactly.
                EXPECT_NEAR(b->GetFloat(id), want, std::fabs(want) * 1e-6f) << name;
            } else {
                EXPECT_FALSE(v.cm) << name;
                EXPECT_EQ(b->GetInt(id), static_cast<int>(v.number)) << name;
            }
        }
        EXPECT_EQ(b->GetInt(IdOf("PatinovaPresets")), e.index);
        const auto after = Snapshot(b);
        for (const ParamRow& r : ParameterRows()) {
            // Parameters with an expected value were compared above, and the stored index is meant
            // to change; the rest must equal the first snapshot.
            if (values.count(r.name) != 0 || std::string(r.name) == "PatinovaPresets") continue;
            if (after.count(r.id) == 0) continue;  // maps and file names
            EXPECT_EQ(after.at(r.id), before.at(r.id)) << r.name << " changed";
        }
    }
}

// The snapshots include PatinovaPresets, so for 21 and 31 ApplyMainPreset must leave even the
// stored index alone.
TEST_F(PresetsTest, CustomAndSeparatorSetNothingWithoutFiles) {
    for (int index : {21, 31}) {
        TestBlock fresh;
        const auto before = Snapshot(fresh.block);
        ApplyMainPreset(index, fresh.block, 0);
        EXPECT_EQ(Snapshot(fresh.block), before) << index;
    }
    // Picking the separator in the list stores only its index.
    TestBlock fresh;
    auto want = Snapshot(fresh.block);
    want[IdOf("PatinovaPresets")] = 31;
    // Unlike ApplyMainPreset, SelectMainPreset stores the picked index even when the entry has no
    // values.
    SelectMainPreset(31, fresh.block, 0);
    EXPECT_EQ(Snapshot(fresh.block), want);
    // 41 and -1 lie just outside the valid range of 0 to 40; the stored index stays 31.
    ApplyMainPreset(41, fresh.block, 0);
    ApplyMainPreset(-1, fresh.block, 0);
    EXPECT_EQ(Snapshot(fresh.block), want);
}

// The files mix section names in capitals and small letters, and keys such as aoradius, which sets
// Radius, with plain parameter names.
TEST_F(PresetsTest, PresetFilesOverrideTheBuiltinValues) {
    Put("patinova-preset-01.ini", "[MAINPRESET]\r\naoradius=3.5\r\n");
    Put("patinova-preset-04.ini", "[MAINPRESET]\r\nSillStyle=2\r\n");
    Put("patinova-preset-21.ini", "[mainpreset]\r\nWash=44\r\naospread=-7\r\n");
    Put("patinova.ini", "[MAINPRESET]\r\nWash=12\r\n");  // the saved custom preset

    for (int index : {0, 1}) {  // both entries read the file of entry 1
        ApplyMainPreset(index, block(), 0);
        EXPECT_EQ(block()->GetFloat(IdOf("Radius")), 3.5f);
        // The file gives no spread, so the built-in 90 remains.
        EXPECT_EQ(block()->GetFloat(IdOf("Spread")), 90.0f);
        EXPECT_EQ(block()->GetInt(IdOf("PatinovaPresets")), index);
    }
    ApplyMainPreset(4, block(), 0);
    EXPECT_EQ(block()->GetInt(IdOf("SillStyle")), 2);
    EXPECT_NEAR(block()->GetFloat(IdOf("Radius")), 19.685f, 1e-3f);  // 50 cm in inches
    EXPECT_NE(block()->GetInt(IdOf("Wash")), 12);  // only Custom reads the saved custom preset

    // Neither file read for Custom mentions Falloff, so the 4 must survive: entry 21 has no
    // built-in values to put in its place.
    block()->SetValue(IdOf("Falloff"), 0, 4.0f);
    ApplyMainPreset(21, block(), 0);
    EXPECT_EQ(block()->GetInt(IdOf("Wash")), 12);  // the saved custom preset over the entry's file
    EXPECT_EQ(block()->GetFloat(IdOf("Spread")), -7.0f);
    EXPECT_EQ(block()->GetFloat(IdOf("Falloff")), 4.0f);
    EXPECT_EQ(block()->GetInt(IdOf("PatinovaPresets")), 4);  // Custom does not set it itself
}

// "Save Custom Preset", other values, then "Custom": the saved values are back.
TEST_F(PresetsTest, CustomLoadsWhatSaveCustomPresetSaved) {
    block()->SetValue(IdOf("Radius"), 0, 77.0f);
    block()->SetValue(IdOf("Samples"), 0, 9);
    block()->SetValue(IdOf("AmbientOcclusion"), 0, 0);
    ASSERT_TRUE(patinova::OnSaveCustomPreset(block(), 0).ok);
    ApplyMainPreset(6, block(), 0);
    // Entry 6 sets Radius to 150 cm, about 59 inches, so a later 77 can only come from the saved
    // file.
    ASSERT_NE(block()->GetFloat(IdOf("Radius")), 77.0f);
    const int picked = block()->GetInt(IdOf("PatinovaPresets"));
    SelectMainPreset(21, block(), 0);
    EXPECT_EQ(block()->GetFloat(IdOf("Radius")), 77.0f);
    EXPECT_EQ(block()->GetInt(IdOf("Samples")), 9);
    EXPECT_EQ(block()->GetInt(IdOf("AmbientOcclusion")), 0);
    EXPECT_EQ(block()->GetInt(IdOf("PatinovaPresets")), 21);
    EXPECT_NE(picked, 21);
}

// Indices 0 to 40 are valid and anything else gives null. Entries 0 and 1 share a file, and the
// separator at 31 has none.
TEST_F(PresetsTest, CatalogueListsFortyOneEntriesWithTheirStringsAndFiles) {
    ASSERT_NE(GetMainPresetInfo(40), nullptr);
    EXPECT_EQ(GetMainPresetInfo(41), nullptr);
    EXPECT_EQ(GetMainPresetInfo(-1), nullptr);
    EXPECT_EQ(GetMainPresetInfo(0)->help_string, 344);
    EXPECT_EQ(GetMainPresetInfo(6)->name_string, 176);
    EXPECT_STREQ(GetMainPresetInfo(6)->file, "patinova-preset-06.ini");
    EXPECT_EQ(GetMainPresetInfo(31)->file, nullptr);
    EXPECT_STREQ(GetMainPresetInfo(0)->file, "patinova-preset-01.ini");
    EXPECT_EQ(GetMainPresetInfo(24)->help_string, 360);
    EXPECT_EQ(GetMainPresetInfo(40)->name_string, 354);
}

}  // namespace
}  // namespace patinova_test
