/*
 * Turns a list index into parameter writes in layers, where a later layer overrides an earlier
 * one: common base values, for some entries a streak-style layer, the entry's own changes, and
 * last what its ini file holds. The layers before the file are merged in a local float array that
 * runs parallel to kBaseList, and the merged values then go to the parameter block, with lengths
 * scaled on the way. kInfo and the recipe list are addressed by the same index, so an entry must
 * keep the same position in both.
 */
#include "plugin/presets/preset_catalogue.h"

#include <cstddef>
#include <vector>

#include "max/param_block2.h"
#include "max/units.h"
#include "plugin/presets/config_path.h"
#include "plugin/presets/defaults_file.h"
#include "plugin/resources/string_table.h"
#include "plugin/params/param_ids.h"

namespace patinova {

namespace {

// The row position is the index that gets stored in the parameter block, so inserting or moving a
// row changes what a stored index means. The file number equals the index except for entry 0,
// which shares file 01 with entry 1; overrides in that file reach both. The last three columns do
// not share one id space: 203 is the picture of entry 17 and also the help string of entry 15,
// without a clash, because bitmaps and strings are separate resources.
const MainPresetInfo kInfo[kMainPresetCount] = {
    {135, "patinova-preset-01.ini", 246, 344},  // 0
    {23, "patinova-preset-01.ini", 248, 197},   // 1
    {25, "patinova-preset-02.ini", 141, 181},   // 2
    {26, "patinova-preset-03.ini", 148, 183},   // 3
    {103, "patinova-preset-04.ini", 143, 184},  // 4
    {104, "patinova-preset-05.ini", 144, 185},  // 5
    {176, "patinova-preset-06.ini", 161, 187},  // 6
    {177, "patinova-preset-07.ini", 162, 188},  // 7
    {100, "patinova-preset-08.ini", 149, 189},  // 8
    {101, "patinova-preset-09.ini", 150, 190},  // 9
    {102, "patinova-preset-10.ini", 151, 191},  // 10
    {178, "patinova-preset-11.ini", 163, 192},  // 11
    {179, "patinova-preset-12.ini", 164, 193},  // 12
    {180, "patinova-preset-13.ini", 165, 194},  // 13
    {198, "patinova-preset-14.ini", 152, 195},  // 14
    {199, "patinova-preset-15.ini", 173, 203},  // 15
    {200, "patinova-preset-16.ini", 174, 204},  // 16
    {201, "patinova-preset-17.ini", 203, 196},  // 17
    {202, "patinova-preset-18.ini", 204, 205},  // 18
    {259, "patinova-preset-19.ini", 241, 254},  // 19
    {260, "patinova-preset-20.ini", 242, 262},  // 20
    {336, "patinova-preset-21.ini", 245, 340},  // 21
    {265, "patinova-preset-22.ini", 224, 352},  // 22
    {266, "patinova-preset-23.ini", 223, 359},  // 23
    {267, "patinova-preset-24.ini", 226, 360},  // 24
    {268, "patinova-preset-25.ini", 227, 361},  // 25
    {274, "patinova-preset-26.ini", 228, 362},  // 26
    {325, "patinova-preset-27.ini", 237, 363},  // 27
    {326, "patinova-preset-28.ini", 229, 364},  // 28
    {334, "patinova-preset-29.ini", 239, 365},  // 29
    {335, "patinova-preset-30.ini", 240, 366},  // 30
    {kIdsPresetSeparator, nullptr, 247, 358},   // 31
    {327, "patinova-preset-32.ini", 236, 367},  // 32
    {328, "patinova-preset-33.ini", 230, 368},  // 33
    {329, "patinova-preset-34.ini", 231, 369},  // 34
    {330, "patinova-preset-35.ini", 232, 370},  // 35
    {331, "patinova-preset-36.ini", 233, 371},  // 36
    {332, "patinova-preset-37.ini", 234, 372},  // 37
    {333, "patinova-preset-38.ini", 235, 373},  // 38
    {353, "patinova-preset-39.ini", 243, 374},  // 39
    {354, "patinova-preset-40.ini", 244, 375},  // 40
};

// How a value of the base list is written: as an int, as a float, or as a
// float length in centimetres converted into system units.
enum class Kind { kInt, kFloat, kCm };

// One float field serves the three kinds while values are merged. That loses nothing for the ints,
// since a float holds whole numbers exactly far beyond the largest one used here, 1000.
struct BaseValue {
    ParamID id;
    // Plays no part in merging; it is looked at only when the value is written, to choose the type
    // and the scaling.
    Kind kind;
    // For kCm this is still the plain number of centimetres; the conversion happens at the write.
    float value;
};

// The parameters every built-in entry sets, in the order they are set, with
// the values of entries 0 and 1.
constexpr std::size_t kBaseCount = 49;
// Row i belongs to element i of the working array in ApplyMainPreset. An id may appear only once:
// SetChange stops at the first match, so a second row would keep its base value and, being written
// later, undo the change. Only the radius, kMaxAt and the sill length are scaled to system units;
// the wash lengths, the built-in streak size and the sill width are kFloat and reach the block as
// the bare numbers listed.
const BaseValue kBaseList[kBaseCount] = {
    {pid::kFalloff, Kind::kFloat, 1.0f},
    {pid::kRadius, Kind::kCm, 20.0f},
    {pid::kSpread, Kind::kFloat, 90.0f},
    {pid::kFollowUpSlope, Kind::kInt, 0},
    {pid::kX, Kind::kFloat, 0},
    {pid::kY, Kind::kFloat, 0},
    {pid::kZ, Kind::kFloat, 0},
    {pid::kLowerEdge, Kind::kFloat, 1.0f},
    {pid::kHorizontal, Kind::kFloat, 1.0f},
    {pid::kUpperEdge, Kind::kFloat, 1.0f},
    {pid::kOptimizeThin, Kind::kInt, 0},
    {pid::kStreakAoAmount, Kind::kInt, 100},
    {pid::kStreakAoWashLength, Kind::kFloat, 0},
    {pid::kStreakIoAmount, Kind::kInt, 100},
    {pid::kStreakIoWashLength, Kind::kFloat, 0},
    {pid::kStreakForAO, Kind::kInt, 0},
    {pid::kStreakForIO, Kind::kInt, 0},
    {pid::kStreakBuiltinSize, Kind::kFloat, 1.0f},
    {pid::kStreakUseBuiltin, Kind::kInt, 1},
    {pid::kInsideOcclusion, Kind::kInt, 1},
    {pid::kAmbientOcclusion, Kind::kInt, 1},
    {pid::kIgnoreBump, Kind::kInt, 0},
    {pid::kSkipCurved, Kind::kInt, 0},
    {pid::kMergeObjects, Kind::kInt, 0},
    {pid::kRotateWObjectSpace, Kind::kInt, 0},
    {pid::kBreakthrough, Kind::kInt, 0},
    {pid::kStrong, Kind::kInt, 0},
    {pid::kWash, Kind::kInt, 0},
    {pid::kRainEdge, Kind::kInt, 0},
    {pid::kDryArea, Kind::kInt, 0},
    {pid::kUseBuiltinWindMap, Kind::kInt, 0},
    {pid::kBreakthroughWind, Kind::kInt, 0},
    {pid::kBreakthroughObjID, Kind::kInt, 0},
    {pid::kBreakthroughWorld, Kind::kInt, 0},
    {pid::kWashWind, Kind::kInt, 0},
    {pid::kWashObjID, Kind::kInt, 0},
    {pid::kRadiusMultWind, Kind::kInt, 100},
    {pid::kRadiusMultObjID, Kind::kInt, 100},
    {pid::kMoreFalloff, Kind::kInt, 0},
    {pid::kMaxAt, Kind::kCm, 1500.0f},
    {pid::kMoreSill, Kind::kInt, 0},
    {pid::kSillVariation, Kind::kInt, 50},
    {pid::kSillWidth, Kind::kFloat, 8.0f},
    {pid::kWindDirection, Kind::kInt, 90},
    {pid::kSillLength, Kind::kCm, 200.0f},
    {pid::kSillSpread, Kind::kFloat, 5.0f},
    {pid::kMoreFalloffWorld, Kind::kInt, 0},
    {pid::kRadiusMultWorld, Kind::kInt, 0},
    {pid::kSillStyle, Kind::kInt, 0},
};

// One override of a base value. It carries no kind of its own, because the matching row of
// kBaseList supplies it.
struct Change {
    // Has to be an id that occurs in kBaseList, otherwise the change has no effect.
    ParamID id;
    float value;  // centimetres for the lengths marked so in the base list
};

// Holds only what sets an entry apart from the base, so a new base value reaches each built-in
// entry that does not override it. The rows below fill the fields by position: {true, true, 125,
// {{kRainEdge, 1}}} is a built-in entry on the streak-style base with both wash lengths 125 and
// one change.
struct Recipe {
    bool builtin;       // false for "Custom" and the separator
    bool streak_style;  // starts from the streak-style base (entries 22 .. 38)
    // Zero is a real length, used by entries 39 and 40, so "not set" needs a negative number.
    // Entry 15 depends on that: it gives 120 to the ambient wash length through its changes and
    // leaves the inner one at 0, which a shared value could not express.
    float wash_length;  // both wash lengths, set again after the list; < 0: not
    // Applied front to back, so the last change for an id wins.
    std::vector<Change> changes;
};

// The values of the streak-style base that differ from the base list; both
// wash lengths come from the entry.
const Change kStreakStyleBase[] = {
    {pid::kRadius, 150},    {pid::kSpread, 10},     {pid::kZ, -50},
    {pid::kStreakForAO, 1}, {pid::kStreakForIO, 1}, {pid::kStreakBuiltinSize, 10},
};

// Gives access to the recipes, built on the first call and kept until the program ends, so the
// returned reference stays valid. The list position is the preset index, and callers index it
// without a bounds check; it therefore needs exactly kMainPresetCount elements, including
// placeholders for the custom entry and the separator.
const std::vector<Recipe>& Recipes() {
    using namespace pid;
    // Entries 39 and 40 differ only in the radius.
    const std::vector<Change> bricks = {
        {kSpread, -2},
        {kStreakForAO, 1},
        {kStreakForIO, 1},
        {kAmbientOcclusion, 0},
        {kBreakthrough, 10},
        {kStrong, 1},
        {kBreakthroughObjID, 10},
        {kBreakthroughWorld, 1},
        {kRadiusMultObjID, 80},
        {kMoreFalloff, 100},
        {kSillVariation, 75},
        {kMoreFalloffWorld, 34},
        {kRadiusMultWorld, 95},
    };
    // Joins two change lists. Both are taken by value, so the shared list passed as a stays intact
    // for its next use. The second list goes to the end, which lets it override the first where an
    // id occurs in both; in the present calls none does.
    auto with = [](std::vector<Change> a, std::vector<Change> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Shared by entries 37 and 38. Entry 38 differs from 37 only by kMoreSill 300, a sill length
    // of 500 cm and kSillStyle 1, so an edit here alters both.
    const std::vector<Change> natural_strong = {
        {kRadius, 200},          {kInsideOcclusion, 0},    {kUseBuiltinWindMap, 1},
        {kBreakthroughWind, 10}, {kBreakthroughObjID, 10}, {kBreakthroughWorld, 10},
        {kWashWind, 10},         {kWashObjID, 10},         {kRadiusMultWind, 60},
        {kRadiusMultObjID, 90},  {kMoreFalloff, 10},       {kSillVariation, 75},
        {kMoreFalloffWorld, 10}, {kRadiusMultWorld, 10},
    };
    // What a row does not mention comes from the base. Entry 9, for instance, changes falloff to
    // 2, the lower edge to 0.5 and the upper edge to 2; the other 46 values, such as the radius of
    // 20 cm, stay as in kBaseList. Fractions appear only for parameters of kind kFloat, since a
    // kInt value would be cut to a whole number at the write.
    static const std::vector<Recipe> recipes = {
        /* 0 */ {true, false, -1, {}},
        /* 1 */ {true, false, -1, {}},
        /* 2 */
        {true,
         false,
         -1,
         {{kFalloff, 0.5f}, {kSpread, -5}, {kOptimizeThin, 1}, {kAmbientOcclusion, 0}}},
        /* 3 */
        {true,
         false,
         -1,
         {{kFalloff, 0.5f},
          {kSpread, -5},
          {kLowerEdge, 2},
          {kUpperEdge, 0.2f},
          {kOptimizeThin, 1},
          {kAmbientOcclusion, 0}}},
        /* 4 */ {true, false, -1, {{kRadius, 50}}},
        /* 5 */
        {true, false, -1, {{kFalloff, 0.5f}, {kRadius, 50}, {kSpread, -30}, {kOptimizeThin, 1}}},
        /* 6 */
        {true,
         false,
         -1,
         {{kRadius, 150},
          {kSpread, 2},
          {kZ, -50},
          {kStreakForAO, 1},
          {kStreakForIO, 1},
          {kStreakBuiltinSize, 4},
          {kIgnoreBump, 1}}},
        /* 7 */
        {true,
         false,
         -1,
         {{kRadius, 150},
          {kSpread, 15},
          {kZ, -50},
          {kStreakForAO, 1},
          {kStreakForIO, 1},
          {kStreakBuiltinSize, 15},
          {kIgnoreBump, 1}}},
        /* 8 */ {true, false, -1, {{kFalloff, 2}}},
        /* 9 */ {true, false, -1, {{kFalloff, 2}, {kLowerEdge, 0.5f}, {kUpperEdge, 2}}},
        /* 10 */ {true, false, -1, {{kFalloff, 2}, {kHorizontal, 2.5f}}},
        /* 11 */
        {true,
         false,
         -1,
         {{kSpread, 1},
          {kFollowUpSlope, 1},
          {kHorizontal, 2.5f},
          {kStreakIoWashLength, 15},
          {kStreakForIO, 1},
          {kStreakBuiltinSize, 3},
          {kIgnoreBump, 1}}},
        /* 12 */
        {true,
         false,
         -1,
         {{kSpread, 60},
          {kFollowUpSlope, 1},
          {kHorizontal, 2.5f},
          {kStreakIoWashLength, 15},
          {kStreakForIO, 1},
          {kStreakBuiltinSize, 12},
          {kIgnoreBump, 1}}},
        /* 13 */
        {true,
         false,
         -1,
         {{kFalloff, 2},
          {kRadius, 30},
          {kSpread, 5},
          {kFollowUpSlope, 1},
          {kStreakForAO, 1},
          {kStreakForIO, 1},
          {kStreakBuiltinSize, 9},
          {kIgnoreBump, 1}}},
        /* 14 */
        {true,
         false,
         -1,
         {{kRadius, 150}, {kSpread, 10}, {kZ, -50}, {kInsideOcclusion, 0}, {kIgnoreBump, 1}}},
        /* 15 */
        {true,
         false,
         -1,
         {{kRadius, 150},
          {kSpread, 10},
          {kZ, -50},
          {kStreakAoAmount, 60},
          {kStreakAoWashLength, 120},
          {kStreakForAO, 1},
          {kStreakBuiltinSize, 10},
          {kInsideOcclusion, 0},
          {kIgnoreBump, 1}}},
        /* 16 */
        {true,
         false,
         -1,
         {{kRadius, 150},
          {kSpread, 10},
          {kZ, -50},
          {kStreakAoWashLength, 120},
          {kStreakForAO, 1},
          {kStreakBuiltinSize, 10},
          {kInsideOcclusion, 0},
          {kIgnoreBump, 1}}},
        /* 17 */
        {true,
         false,
         -1,
         {{kRadius, 50},
          {kZ, 50},
          {kStreakAoWashLength, 20},
          {kStreakBuiltinSize, 30},
          {kInsideOcclusion, 0},
          {kIgnoreBump, 1}}},
        /* 18 */
        {true,
         false,
         -1,
         {{kRadius, 50},
          {kSpread, 55},
          {kZ, 50},
          {kStreakForAO, 1},
          {kStreakBuiltinSize, 9},
          {kInsideOcclusion, 0},
          {kIgnoreBump, 1}}},
        /* 19 */
        {true,
         false,
         -1,
         {{kRadius, 150},
          {kSpread, -12},
          {kLowerEdge, 0.2f},
          {kUpperEdge, 0.2f},
          {kStreakAoWashLength, 30},
          {kStreakIoWashLength, 30},
          {kStreakBuiltinSize, 100},
          {kInsideOcclusion, 0},
          {kIgnoreBump, 1}}},
        /* 20 */
        {true,
         false,
         -1,
         {{kRadius, 250},
          {kSpread, -12},
          {kLowerEdge, 0.2f},
          {kUpperEdge, 0.2f},
          {kStreakForAO, 1},
          {kStreakBuiltinSize, 300},
          {kInsideOcclusion, 0},
          {kIgnoreBump, 1}}},
        /* 21 */ {false, false, -1, {}},
        /* 22 */ {true, true, 150, {{kBreakthrough, 9}}},
        /* 23 */ {true, true, 125, {{kBreakthrough, 92}}},
        // RadiusMultWind 1000 lies above the spinner's range; it is written
        // unchanged, as stored presets expect.
        /* 24 */ {true, true, 125, {{kStrong, 9}, {kRadiusMultWind, 1000}}},
        /* 25 */ {true, true, 125, {{kBreakthrough, 15}, {kStrong, 5}}},
        /* 26 */ {true, true, 125, {{kRainEdge, 1}}},
        /* 27 */ {true, true, 125, {{kSillVariation, 75}, {kSillStyle, 1}}},
        /* 28 */ {true, true, 125, {{kSillVariation, 75}, {kSillStyle, 2}}},
        /* 29 */
        {true,
         true,
         78,
         {{kWash, 35}, {kUseBuiltinWindMap, 1}, {kSillVariation, 75}, {kRadiusMultWorld, 10}}},
        /* 30 */
        {true,
         true,
         78,
         {{kWash, 44}, {kUseBuiltinWindMap, 1}, {kSillVariation, 75}, {kRadiusMultWorld, 10}}},
        /* 31 */ {false, false, -1, {}},
        /* 32 */ {true, true, 125, {{kInsideOcclusion, 0}, {kDryArea, 1}}},
        /* 33 */
        {true,
         true,
         125,
         {{kInsideOcclusion, 0},
          {kUseBuiltinWindMap, 1},
          {kBreakthroughWind, 10},
          {kRadiusMultWind, 70},
          {kSillVariation, 75}}},
        /* 34 */
        {true,
         true,
         125,
         {{kInsideOcclusion, 0},
          {kUseBuiltinWindMap, 1},
          {kBreakthroughWind, 80},
          {kRadiusMultWind, 90},
          {kSillVariation, 75}}},
        /* 35 */
        {true,
         true,
         125,
         {{kInsideOcclusion, 0},
          {kUseBuiltinWindMap, 1},
          {kWashWind, 30},
          {kRadiusMultWind, 90},
          {kSillVariation, 75}}},
        /* 36 */
        {true,
         true,
         175,
         {{kRadius, 200},
          {kInsideOcclusion, 0},
          {kUseBuiltinWindMap, 1},
          {kBreakthroughWind, 5},
          {kBreakthroughObjID, 5},
          {kBreakthroughWorld, 5},
          {kWashWind, 5},
          {kWashObjID, 5},
          {kRadiusMultWind, 70},
          {kMoreFalloff, 5},
          {kSillVariation, 75},
          {kMoreFalloffWorld, 5},
          {kRadiusMultWorld, 5}}},
        /* 37 */ {true, true, 175, natural_strong},
        /* 38 */
        {true, true, 175,
         with(natural_strong, {{kMoreSill, 300}, {kSillLength, 500}, {kSillStyle, 1}})},
        /* 39 */ {true, false, 0, with(bricks, {{kRadius, 8}})},
        /* 40 */ {true, false, 0, with(bricks, {{kRadius, 12}})},
    };
    return recipes;
}

// Finds the row of kBaseList with the change's id and overwrites the value at the same position.
// The array must hold kBaseCount elements in kBaseList order. An id that is not in the list, such
// as kSlopeDegreeUp, is passed over silently, so a new parameter needs a base row before a recipe
// can change it.
void SetChange(float* values, const Change& c) {
    for (std::size_t i = 0; i < kBaseCount; ++i) {
        if (kBaseList[i].id == c.id) {
            values[i] = c.value;
            return;
        }
    }
}

}  // namespace

// The result points into the constant table: it stays valid for the life of the program and is not
// the caller's to free. The file member can be null even when the pointer is not, as for the
// separator.
const MainPresetInfo* GetMainPresetInfo(int index) {
    if (index < 0 || index >= kMainPresetCount) return nullptr;
    return &kInfo[index];
}

// Builds the entry's values in memory, writes them to the block, then lets the preset files
// override them. The built-in part replaces the full base list, so no value of that list survives
// from a previously chosen entry; the two slope degrees are not in it and keep their value unless
// a file supplies them.
void ApplyMainPreset(int index, IParamBlock2* block, TimeValue t) {
    // Must come before the lookup below: a negative index cast to size_t would become a huge one,
    // and the vector access does not check it.
    if (block == nullptr || index < 0 || index >= kMainPresetCount) return;
    const Recipe& recipe = Recipes()[static_cast<std::size_t>(index)];
    // Needed besides the builtin flag. The flag alone would skip the value writes but still reach
    // the file read at the end, where the separator's file name is null.
    if (index == kSeparatorPresetIndex) return;
    // "Custom" skips this block. The current parameter values stay as the starting point for its
    // file reads, and the index is not stored here; that is left to SelectMainPreset.
    if (recipe.builtin) {
        block->SetValue(pid::kPatinovaPresets, t, index);
        // A working copy, because the base list is shared constant data and the layers overwrite
        // one another.
        float values[kBaseCount];
        for (std::size_t i = 0; i < kBaseCount; ++i) values[i] = kBaseList[i].value;
        // The order of the layers matters. In entry 36 the radius starts at 20 from the base list,
        // becomes 150 here and then 200 from the entry's own changes; with the two steps swapped
        // it would end at 150.
        if (recipe.streak_style) {
            for (const Change& c : kStreakStyleBase) SetChange(values, c);
            // kStreakStyleBase has no wash lengths, so without these two lines a streak-style
            // entry would write the base value 0 in the main loop.
            SetChange(values, {pid::kStreakAoWashLength, recipe.wash_length});
            SetChange(values, {pid::kStreakIoWashLength, recipe.wash_length});
        }
        for (const Change& c : recipe.changes) SetChange(values, c);

        // System units per centimetre, fetched once per call so that one apply uses a single
        // factor for its lengths. If the system unit is a metre the factor is 0.01, and the base
        // radius of 20 becomes 0.2 while kMaxAt of 1500 becomes 15.
        const float cm = DecodeUniverseValue("1cm");
        // Writes the merged values in list order, including those that equal the base; skipping
        // them would leave the values of the preset chosen before.
        for (std::size_t i = 0; i < kBaseCount; ++i) {
            const BaseValue& b = kBaseList[i];
            switch (b.kind) {
                case Kind::kInt:
                    // The cast selects the int overload of SetValue; passing the float directly
                    // would pick the float one for an integer parameter.
                    block->SetValue(b.id, t, static_cast<int>(values[i]));
                    break;
                case Kind::kFloat:
                    block->SetValue(b.id, t, values[i]);
                    break;
                case Kind::kCm:
                    // Scaling happens only here, after merging, so recipes can override a length
                    // in centimetres without knowing the system unit.
                    block->SetValue(b.id, t, values[i] * cm);
                    break;
            }
        }
        // With the present recipes this repeats what the loop wrote: 150 for entry 22, 0 for entry
        // 39. It also means that a wash length placed in the changes of an entry with a
        // non-negative wash_length would be overwritten here; such an entry has to use -1.
        if (recipe.wash_length >= 0.0f) {
            block->SetValue(pid::kStreakAoWashLength, t, recipe.wash_length);
            block->SetValue(pid::kStreakIoWashLength, t, recipe.wash_length);
        }
    }
    // Comes after the built-in writes so that keys found in the file win. It runs for "Custom" as
    // well, which has no built-in values to override.
    ReadMainSection(BuildConfigPath(kInfo[index].file), "MAINPRESET", block, t);
    // "Custom" also loads what "Save Custom Preset" saved: the MAINPRESET
    // section of the defaults file, last, so the saved values win over the
    // entry's own file. Without that section nothing more changes.
    if (index == kCustomPresetIndex)
        ReadMainSection(BuildConfigPath("patinova.ini"), "MAINPRESET", block, t);
}

// Differs from ApplyMainPreset in that the index is recorded even for entries that set no built-in
// values. Invalid input returns before that write, so an index outside the list is never stored.
void SelectMainPreset(int index, IParamBlock2* block, TimeValue t) {
    if (block == nullptr || index < 0 || index >= kMainPresetCount) return;
    // For a built-in entry the same index is written again by the call below. For "Custom" and the
    // separator this is the only place that stores it.
    block->SetValue(pid::kPatinovaPresets, t, index);
    ApplyMainPreset(index, block, t);
}

}  // namespace patinova
