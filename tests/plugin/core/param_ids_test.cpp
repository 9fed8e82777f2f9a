// The one definition of the parameter ids, checked against the documented
// table of the block: every id names the parameter of the same internal
// name, and every documented parameter has its id.
#include <set>

#include <gtest/gtest.h>

#include "expected_block_table.h"
#include "plugin/params/param_ids.h"

namespace {

namespace pid = patinova::pid;

// Checks both directions: the loop takes each listed id to its table row, and the size comparison
// at the end catches rows that no listed id covers. A parameter added to the table therefore needs
// a pair here as well.
TEST(ParamIds, MatchTheDocumentedTable) {
    // Each constant is paired with the internal name it must stand for, written out by hand so
    // that a constant given another parameter's number is noticed. The order of the pairs does not
    // matter, since rows are looked up by name.
    const std::pair<ParamID, const char*> ids[] = {
        {pid::kClean, "Clean"},
        {pid::kCleanMap, "CleanMap"},
        {pid::kDirt, "Dirt"},
        {pid::kDirtMap, "DirtMap"},
        {pid::kSamples, "Samples"},
        {pid::kInsideOcclusion, "InsideOcclusion"},
        {pid::kAmbientOcclusion, "AmbientOcclusion"},
        {pid::kRain, "Rain"},
        {pid::kSplashes, "Splashes"},
        {pid::kDustAge, "DustAge"},
        {pid::kAddWindInfluence, "AddWindInfluence"},
        {pid::kMainTemplates, "MainTemplates"},
        {pid::kPatinovaPresets, "PatinovaPresets"},
        {pid::kRadius, "Radius"},
        {pid::kRdsTexture, "RdsTexture"},
        {pid::kFalloff, "Falloff"},
        {pid::kFalloffMap, "FalloffMap"},
        {pid::kSpread, "Spread"},
        {pid::kSpreadMap, "SpreadMap"},
        {pid::kFollowUpSlope, "FollowUpSlope"},
        {pid::kX, "X"},
        {pid::kXMap, "XMap"},
        {pid::kY, "Y"},
        {pid::kYMap, "YMap"},
        {pid::kZ, "Z"},
        {pid::kZMap, "ZMap"},
        {pid::kHorizontal, "Horizontal"},
        {pid::kHorizontalMap, "HorizontalMap"},
        {pid::kUpperEdge, "UpperEdge"},
        {pid::kUpperEdgeMap, "UpperEdgeMap"},
        {pid::kLowerEdge, "LowerEdge"},
        {pid::kLowerEdgeMap, "LowerEdgeMap"},
        {pid::kOptimizeThin, "OptimizeThin"},
        {pid::kSlopeDegreeUp, "SlopeDegreeUp"},
        {pid::kSlopeDegreeDown, "SlopeDegreeDown"},
        {pid::kIgnoreBump, "IgnoreBump"},
        {pid::kSkipCurved, "SkipCurved"},
        {pid::kMergeObjects, "MergeObjects"},
        {pid::kRotateWObjectSpace, "RotateWObjectSpace"},
        {pid::kReserved12, "Reserved12"},
        {pid::kIgnoreSameObject, "IgnoreSameObject"},
        {pid::kUseSameObjectOnly, "UseSameObjectOnly"},
        {pid::kIgnoreObjectID, "IgnoreObjectID"},
        {pid::kReserved11, "Reserved11"},
        {pid::kReserved7, "Reserved7"},
        {pid::kReserved8, "Reserved8"},
        {pid::kReserved9, "Reserved9"},
        {pid::kReserved10, "Reserved10"},
        {pid::kSurfaceOffset, "SurfaceOffset"},
        {pid::kReuseMode, "ReuseMode"},
        {pid::kPatinovaFilename, "PatinovaFilename"},
        {pid::kReserved1, "Reserved1"},
        {pid::kReserved2, "Reserved2"},
        {pid::kStreakMap, "StreakMap"},
        {pid::kStreakForAO, "StreakForAO"},
        {pid::kStreakForIO, "StreakForIO"},
        {pid::kStreakAoAmount, "StreakAoAmount"},
        {pid::kStreakIoAmount, "StreakIoAmount"},
        {pid::kStreakAoWashLength, "StreakAoWashLength"},
        {pid::kStreakIoWashLength, "StreakIoWashLength"},
        {pid::kStreakUseBuiltin, "StreakUseBuiltin"},
        {pid::kStreakBuiltinSize, "StreakBuiltinSize"},
        {pid::kReserved3, "Reserved3"},
        {pid::kReserved4, "Reserved4"},
        {pid::kReserved5, "Reserved5"},
        {pid::kStreakStylePresets, "StreakStylePresets"},
        {pid::kBreakthrough, "Breakthrough"},
        {pid::kStrong, "Strong"},
        {pid::kWash, "Wash"},
        {pid::kRainEdge, "RainEdge"},
        {pid::kDryArea, "DryArea"},
        {pid::kWindMap, "WindMap"},
        {pid::kUseBuiltinWindMap, "UseBuiltinWindMap"},
        {pid::kBreakthroughWind, "BreakthroughWind"},
        {pid::kBreakthroughObjID, "BreakthroughObjID"},
        {pid::kWashWind, "WashWind"},
        {pid::kWashObjID, "WashObjID"},
        {pid::kRadiusMultWind, "RadiusMultWind"},
        {pid::kRadiusMultObjID, "RadiusMultObjID"},
        {pid::kMoreFalloff, "MoreFalloff"},
        {pid::kMaxAt, "MaxAt"},
        {pid::kSillStyle, "SillStyle"},
        {pid::kMoreSill, "MoreSill"},
        {pid::kMoreFalloffWorld, "MoreFalloffWorld"},
        {pid::kBreakthroughWorld, "BreakthroughWorld"},
        {pid::kRadiusMultWorld, "RadiusMultWorld"},
        {pid::kObjIdMultiSub, "ObjIdMultiSub"},
        {pid::kSillVariation, "SillVariation"},
        {pid::kSillWidth, "SillWidth"},
        {pid::kWindDirection, "WindDirection"},
        {pid::kSillLength, "SillLength"},
        {pid::kSillSpread, "SillSpread"},
    };
    // Serves two checks: a repeated id is caught on insertion, and the final size is the number of
    // distinct ids.
    std::set<ParamID> seen;
    for (const auto& [id, name] : ids) {
        SCOPED_TRACE(name);
        // insert reports false in second when the id is already present. The failure is not fatal,
        // so the remaining pairs are still checked, and the trace names the pair at fault.
        EXPECT_TRUE(seen.insert(id).second) << "id used twice";
        // Reset for each pair, so a name without a row stays null instead of keeping the row found
        // for the previous pair.
        const expected::Row* row = nullptr;
        // The scan compares text through std::string, because comparing the two character pointers
        // would compare addresses. It does not stop at a match, so if a name occurred twice in the
        // table the last row would be used.
        for (const expected::Row& r : expected::kParameters)
            if (std::string(r.name) == name) row = &r;
        // Has to be fatal, since the next line dereferences the row. It ends the whole test, so
        // the pairs after an unknown name go unchecked in that run.
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(id, row->id);
    }
    // By now each listed id has been compared with a row of its own name, so equal counts mean
    // that no row was left out. One extra row in the table, for example, leaves the set one short
    // and fails here. The division gives the number of rows in the array.
    EXPECT_EQ(seen.size(), sizeof expected::kParameters / sizeof expected::kParameters[0]);
}

}  // namespace
