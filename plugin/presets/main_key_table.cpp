/*
 * Ties the textual ini keys to parameter ids and value kinds, so that code handling the main
 * sections can loop over rows instead of naming the keys one by one. It is plain constant data
 * with no logic of its own.
 */
#include "plugin/presets/main_key_table.h"

#include "plugin/params/param_ids.h"

namespace patinova {

namespace {
// Shorthand for the third column of the table; the unnamed namespace keeps both names local to
// this source file.
constexpr IniValueKind I = IniValueKind::kInt;
constexpr IniValueKind F = IniValueKind::kFloat;
}  // namespace

const MainKey kMainKeys[kMainKeyCount] = {
    {"ambientocclusion", pid::kAmbientOcclusion, I},
    {"insideocclusion", pid::kInsideOcclusion, I},
    {"aospread", pid::kSpread, F},
    {"aoradius", pid::kRadius, F},
    {"falloff", pid::kFalloff, F},
    {"biasx", pid::kX, F},
    {"biasy", pid::kY, F},
    {"biasz", pid::kZ, F},
    {"optimizethin", pid::kOptimizeThin, I},
    {"ignorebump", pid::kIgnoreBump, I},
    {"skipcurved", pid::kSkipCurved, I},
    {"mergeobjects", pid::kMergeObjects, I},
    {"rotatewobjspace", pid::kRotateWObjectSpace, I},
    {"horizontal", pid::kHorizontal, F},
    {"down", pid::kLowerEdge, F},
    {"up", pid::kUpperEdge, F},
    {"slope", pid::kFollowUpSlope, I},
    {"slopedegreeup", pid::kSlopeDegreeUp, F},
    {"slopedegreedown", pid::kSlopeDegreeDown, F},
    {"usebuiltin", pid::kStreakUseBuiltin, I},
    {"streaksbuiltinsize", pid::kStreakBuiltinSize, F},
    {"streaksforio", pid::kStreakForIO, I},
    {"ioamount", pid::kStreakIoAmount, I},
    {"iofadeout", pid::kStreakIoWashLength, F},
    {"streaksforao", pid::kStreakForAO, I},
    {"aoamount", pid::kStreakAoAmount, I},
    {"aofadout", pid::kStreakAoWashLength, F},
    {"Breakthrough", pid::kBreakthrough, I},
    {"Strong", pid::kStrong, I},
    {"Wash", pid::kWash, I},
    {"RainEdge", pid::kRainEdge, I},
    {"DryArea", pid::kDryArea, I},
    {"UseBuiltinWindMap", pid::kUseBuiltinWindMap, I},
    {"BreakthroughWind", pid::kBreakthroughWind, I},
    {"BreakthroughObjID", pid::kBreakthroughObjID, I},
    {"WashWind", pid::kWashWind, I},
    {"WashObjID", pid::kWashObjID, I},
    {"RadiusMultWind", pid::kRadiusMultWind, I},
    {"RadiusMultObjID", pid::kRadiusMultObjID, I},
    {"MoreFalloff", pid::kMoreFalloff, I},
    {"MaxAt", pid::kMaxAt, F},
    {"SillStyle", pid::kSillStyle, I},
    {"MoreSill", pid::kMoreSill, I},
    {"MoreFalloffWorld", pid::kMoreFalloffWorld, I},
    {"BreakthroughWorld", pid::kBreakthroughWorld, I},
    {"RadiusMultWorld", pid::kRadiusMultWorld, I},
    {"SillVariation", pid::kSillVariation, I},
    {"SillWidth", pid::kSillWidth, F},
    {"WindDirection", pid::kWindDirection, I},
    {"SillLength", pid::kSillLength, F},
    {"SillSpread", pid::kSillSpread, F},
};

}  // namespace patinova
