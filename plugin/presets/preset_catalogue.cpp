#include "plugin/presets/preset_catalogue.h"

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "max/param_block2.h"
#include "max/units.h"
#include "plugin/presets/config_path.h"
#include "plugin/presets/defaults_file.h"
#include "plugin/presets/param_ids.h"

namespace patinova {

namespace {

const MainPresetInfo kInfo[kMainPresetCount] =
    {
        {135, "(Select a preset)", "patinova-preset-01.ini", 246, 344,
         "Enjoy the best presets"},                                           // 0
        {23, "Reset To Default", "patinova-preset-01.ini", 248, 197, "   "},  // 1
        {25, "Tiles (Thin)", "patinova-preset-02.ini", 141, 181,
         "Use IO,  spread along surface and optimize thin - to get a nice image. "},  // 2
        {26, "Tiles (Lower Edge)", "patinova-preset-03.ini", 148, 183,
         "Use IO,  spread along surface and optimize thin - to get a nice image. To increase lower "
         "edge use ´Lower Edge´ 2.0 and ´Upper Edge´ 0.2."},  // 3
        {103, "Tectavo", "patinova-preset-04.ini", 143, 184,
         "Use IO so we hit the wall edges from the inside. Use large radius."},  // 4
        {104, "Tectavo (Thin Wall)", "patinova-preset-05.ini", 144, 185,
         "Use IO so we hit the wall edges from the inside. Use large radius. Since the wall is "
         "thin use spread along the surface, and Optimize Thin."},  // 5
        {176, "Tectavo + Streaks", "patinova-preset-06.ini", 161, 187,
         "Use IO so we hit the wall edges from the inside. Use large radius. Use IO Streaks with "
         "small spread for small streak details. Also use AO + streaks to get streaks below "
         "benches."},  // 6
        {177, "Tectavo + Streaks Blurred", "patinova-preset-07.ini", 162, 188,
         "Use IO so we hit the wall edges from the inside. Use large radius. Use IO Streaks with "
         "large spread (15 deg) for washed out streaks."},  // 7
        {100, "Stair", "patinova-preset-08.ini", 149, 189,
         "Use IO and AO for concave and convex edges of stair. This preset is the reference image "
         "for following stair presets. Use default values except falloff (2.0)."},  // 8
        {101, "Stair Riser", "patinova-preset-09.ini", 150, 190,
         "Stronger riser, use ´Upper Edge´  2.0 so front side gets more intense when hitting "
         "tread. Use ´Lower Edge´ 0.5 so lower riser part is less intense when hitting tread "
         "below."},  // 9
        {
            102, "Stair Tread", "patinova-preset-10.ini", 151, 191,
            "Stronger tread,  use ´Horizontal´ 2.5 to make tread more intense (tread is "
            "horizontal)."},  // 10
        {178, "Stair + Streaks", "patinova-preset-11.ini", 163, 192,
         "Use IO Streaks with small spread (1 degree)  for detailed streaks upwards. Use ´Follow "
         "Up Slope´. "},  // 11
        {179, "Stair + Streaks Blurred", "patinova-preset-12.ini", 164, 193,
         "Use IO Streaks with wide spread (60 degree)  for blurred streaks upwards. Use ´Follow Up "
         "Slope´.  IO Wash  Len 9 cm. And ´Horizontal´ 2.5 for tread."},  // 12
        {180, "Up Slope ", "patinova-preset-13.ini", 165, 194,
         "Use IO and AO,  also IO Streaks to get streaks inside (a roof tile), and AO Streaks so "
         "upper tiles cause streaks below."},  // 13
        {198, "Below Bench", "patinova-preset-14.ini", 152, 195,
         "Approximate rain (dark below bench). Use ´Bias Z´-50.0 to shoot rays upwards. Typical "
         "rain spread: 10 degrees. AO only: dark below obstacle."},  // 14
        {199, "Below Bench (Subtle)", "patinova-preset-15.ini", 173, 203,
         "Add AO Streaks for variations. ´Wash Length´ is 120cm versus 150cm (AO) ´Radius´ - "
         "nicely fading out of streaks. ´Streak Amount´ 50 for subtle effect."},  // 15
        {200, "Below Bench (Strong)", "patinova-preset-16.ini", 174, 204,
         "Add AO Streaks for variations. ´Streak Amount´ 100 for strong effect."},  // 16
        {201, "Splashes (Smooth)", "patinova-preset-17.ini", 203, 196,
         "This approximates physical splashes. Use AO only, use ´bias Z´ +50.0  to  shoot rays "
         "downwards.  "},  // 17
        {202, "Splashes (Variations)", "patinova-preset-18.ini", 204, 205,
         "To add variations : AO streaks + wide spread for a typical splash structure. Modify as "
         "desired (streak amount, streak map, streak size)."},  // 18
        {259, "Street", "patinova-preset-19.ini", 241, 254,
         "Use flatcone (spread -12 deg). Upper edge 0.2 + lower edge 0.2 for nice sidewalks "
         "(vertical part)."},  // 19
        {260, "Street (Variations)", "patinova-preset-20.ini", 242, 262,
         "Like Street. Add large io and ao streaks (100cm) to get a variable edge."},  // 20
        {336, "Custom", "patinova-preset-21.ini", 245, 340,
         "Load Custom Preset from ini file. "},  // 21
        {265, "Some Breakthrough", "patinova-preset-22.ini", 224, 352,
         "9 % Breakthrough (in Streak Style rollup)"},  // 22
        {266, "Mainly Breakthrough", "patinova-preset-23.ini", 223, 359,
         "92% Breakthrough - this can look extremely realistic on a model."},  // 23
        {267, "Some Strong Streaks", "patinova-preset-24.ini", 226, 360,
         "Some strong streaks - strong streaks are more intense. "},  // 24
        {268, "Breakthrough + Some Strong Streaks", "patinova-preset-25.ini", 227, 361,
         "Combine 15 % breakthrough and 5 % strong streaks to get a strong variation."},  // 25
        {274, "Rain Edge", "patinova-preset-26.ini", 228, 362,
         "Start structure at the lower end - typical for good benches, where only the lower edge "
         "is variable."},  // 26
        {325, "Sill Edge (Add)", "patinova-preset-27.ini", 237, 363,
         "Add sill edges - on both sides of a bench."},  // 27
        {326, "Sill Edge (Wash)", "patinova-preset-28.ini", 229, 364,
         "Wash (subtract) sill edges."},  // 28
        {334, "Wash 35 + W Len 78", "patinova-preset-29.ini", 239, 365,
         "Wash - wash more - note : massively depends on wash length versus radius. "},  // 29
        {335, "Wash 44 + W Len 78", "patinova-preset-30.ini", 240, 366,
         "Wash - with a different wash length."},                                   // 30
        {0, "---- Extreme Presets ----", nullptr, 247, 358, "Extreme Presets ! "},  // 31
        {327, "Dry Area", "patinova-preset-32.ini", 236, 367,
         "Dry area - there are less streaks below the round balcony. Dry area also uses the wind "
         "direction (sill rollup)"},  // 32
        {328, "Extreme 5 Floor", "patinova-preset-33.ini", 230, 368,
         "Use the builtin height function to shrink radius at the top of a 5 floor building. "
         "Adjust to your building height !"},  // 33
        {329, "Extreme + Breakthrough", "patinova-preset-34.ini", 231, 369,
         "Add more breakthrough for higher part of building. This is the easiest way to add a "
         "plausible variation on a building."},  // 34
        {330, "Extreme + Wash", "patinova-preset-35.ini", 232, 370,
         "Add more wash to the higher part of a building. Wash is trickier to control (compared to "
         "breakthrough)"},  // 35
        {331, "Extreme Natural Soft", "patinova-preset-36.ini", 233, 371,
         "Change radius per object id. Add more breakthrough per object id etc. This gives a more "
         "plausible and richer image. Experiment with the parameters. "},  // 36
        {332, "Extreme Natural Strong", "patinova-preset-37.ini", 234, 372,
         "Change per object id + world space. Stronger parameters for stronger variation. Assign "
         "object ids so it can work."},  // 37
        {333, "Extreme Natural Strong + Sill ", "patinova-preset-38.ini", 235, 373,
         "Like above + sill edges. Special: sill edges get longer in upper part of building - more "
         "rain = more sill edges."},  // 38
        {353, "Bricks (17 year)", "patinova-preset-39.ini", 243, 374,
         "10 year old bricks. Requires geometry (real world size bricks). Varies radius,  falloff "
         "per object id. "},  // 39
        {354, "Bricks (industrial)", "patinova-preset-40.ini", 244, 375,
         "Like above - but much stronger ! Uses 12 cm radius to achieve that. Make sure your "
         "bricks have real world size ! "},  // 40
};

// How a value of the base list is written: as an int, as a float, or as a
// float length in centimetres converted into system units.
enum class Kind { kInt, kFloat, kCm };

struct BaseValue {
    ParamID id;
    Kind kind;
    float value;
};

// The parameters every built-in entry sets, in the order they are set, with
// the values of entries 0 and 1.
constexpr std::size_t kBaseCount = 49;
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

struct Change {
    ParamID id;
    float value;  // centimetres for the lengths marked so in the base list
};

struct Recipe {
    bool builtin;       // false for "Custom" and the separator
    bool streak_style;  // starts from the streak-style base (entries 22 .. 38)
    float wash_length;  // both wash lengths, set again after the list; < 0: not
    std::vector<Change> changes;
};

// The values of the streak-style base that differ from the base list; both
// wash lengths come from the entry.
const Change kStreakStyleBase[] = {
    {pid::kRadius, 150},    {pid::kSpread, 10},     {pid::kZ, -50},
    {pid::kStreakForAO, 1}, {pid::kStreakForIO, 1}, {pid::kStreakBuiltinSize, 10},
};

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
    auto with = [](std::vector<Change> a, std::vector<Change> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Change> natural_strong = {
        {kRadius, 200},          {kInsideOcclusion, 0},    {kUseBuiltinWindMap, 1},
        {kBreakthroughWind, 10}, {kBreakthroughObjID, 10}, {kBreakthroughWorld, 10},
        {kWashWind, 10},         {kWashObjID, 10},         {kRadiusMultWind, 60},
        {kRadiusMultObjID, 90},  {kMoreFalloff, 10},       {kSillVariation, 75},
        {kMoreFalloffWorld, 10}, {kRadiusMultWorld, 10},
    };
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

void SetChange(float* values, const Change& c) {
    for (std::size_t i = 0; i < kBaseCount; ++i) {
        if (kBaseList[i].id == c.id) {
            values[i] = c.value;
            return;
        }
    }
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](unsigned char ch) {
            return ch >= 'A' && ch <= 'Z' ? static_cast<unsigned char>(ch - 'A' + 'a') : ch;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string Trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    const std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

}  // namespace

const MainPresetInfo* GetMainPresetInfo(int index) {
    if (index < 0 || index >= kMainPresetCount) return nullptr;
    return &kInfo[index];
}

int FindMainPreset(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty()) return -1;
    if (t.find_first_not_of("0123456789") == std::string::npos) {
        if (t.size() > 2) return -1;
        const int index = std::atoi(t.c_str());
        return index < kMainPresetCount ? index : -1;
    }
    for (int i = 0; i < kMainPresetCount; ++i) {
        if (EqualNoCase(Trim(kInfo[i].name), t)) return i;
    }
    return -1;
}

void ApplyMainPreset(int index, IParamBlock2* block, TimeValue t) {
    if (block == nullptr || index < 0 || index >= kMainPresetCount) return;
    const Recipe& recipe = Recipes()[static_cast<std::size_t>(index)];
    if (index == kSeparatorPresetIndex) return;
    if (recipe.builtin) {
        block->SetValue(pid::kPatinovaPresets, t, index);
        float values[kBaseCount];
        for (std::size_t i = 0; i < kBaseCount; ++i) values[i] = kBaseList[i].value;
        if (recipe.streak_style) {
            for (const Change& c : kStreakStyleBase) SetChange(values, c);
            SetChange(values, {pid::kStreakAoWashLength, recipe.wash_length});
            SetChange(values, {pid::kStreakIoWashLength, recipe.wash_length});
        }
        for (const Change& c : recipe.changes) SetChange(values, c);

        const float cm = DecodeUniverseValue("1cm");
        for (std::size_t i = 0; i < kBaseCount; ++i) {
            const BaseValue& b = kBaseList[i];
            switch (b.kind) {
                case Kind::kInt:
                    block->SetValue(b.id, t, static_cast<int>(values[i]));
                    break;
                case Kind::kFloat:
                    block->SetValue(b.id, t, values[i]);
                    break;
                case Kind::kCm:
                    block->SetValue(b.id, t, values[i] * cm);
                    break;
            }
        }
        if (recipe.wash_length >= 0.0f) {
            block->SetValue(pid::kStreakAoWashLength, t, recipe.wash_length);
            block->SetValue(pid::kStreakIoWashLength, t, recipe.wash_length);
        }
    }
    ReadMainSection(BuildConfigPath(kInfo[index].file), "MAINPRESET", block, t);
}

void SelectMainPreset(int index, IParamBlock2* block, TimeValue t) {
    if (block == nullptr || index < 0 || index >= kMainPresetCount) return;
    block->SetValue(pid::kPatinovaPresets, t, index);
    ApplyMainPreset(index, block, t);
}

}  // namespace patinova
