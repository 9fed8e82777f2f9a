// Ids of the 92 parameters of the map's block "Parameters". Every part of the
// plug-in addresses a parameter by these ids: the block's declaration, the
// sub-map slots, the presets and defaults files, the render settings snapshot
// and the shader translation. Ids are not contiguous (7, 8, 22, 24 to 31, 43
// to 58, 69 to 79, 84 and 86 to 88 are not declared).
//
// Thread safety: constants only.
#pragma once

#include "max/max_types.h"

namespace patinova::pid {

// Main rollout.
constexpr ParamID kPatinovaPresets = 0;
constexpr ParamID kRadius = 1;
constexpr ParamID kRdsTexture = 2;
constexpr ParamID kFalloff = 3;
constexpr ParamID kFalloffMap = 4;
constexpr ParamID kSpread = 5;
constexpr ParamID kSpreadMap = 6;
constexpr ParamID kFollowUpSlope = 9;
constexpr ParamID kX = 10;
constexpr ParamID kXMap = 11;
constexpr ParamID kY = 12;
constexpr ParamID kYMap = 13;
constexpr ParamID kZ = 14;
constexpr ParamID kZMap = 15;
constexpr ParamID kHorizontal = 16;
constexpr ParamID kHorizontalMap = 17;
constexpr ParamID kUpperEdge = 18;
constexpr ParamID kUpperEdgeMap = 19;
constexpr ParamID kLowerEdge = 20;
constexpr ParamID kLowerEdgeMap = 21;
constexpr ParamID kOptimizeThin = 23;
constexpr ParamID kClean = 32;
constexpr ParamID kCleanMap = 33;
constexpr ParamID kDirt = 34;
constexpr ParamID kDirtMap = 35;
constexpr ParamID kSamples = 36;
constexpr ParamID kRain = 37;
constexpr ParamID kSplashes = 38;
constexpr ParamID kInsideOcclusion = 39;
constexpr ParamID kAmbientOcclusion = 40;
constexpr ParamID kDustAge = 41;
constexpr ParamID kAddWindInfluence = 42;
constexpr ParamID kMainTemplates = 85;
constexpr ParamID kSlopeDegreeUp = 101;
constexpr ParamID kSlopeDegreeDown = 102;
constexpr ParamID kIgnoreBump = 103;
constexpr ParamID kSkipCurved = 104;
constexpr ParamID kMergeObjects = 105;
constexpr ParamID kRotateWObjectSpace = 106;

// Object exclusion and inclusion.
constexpr ParamID kReserved12 = 59;  // ignore for global illumination
constexpr ParamID kIgnoreSameObject = 60;
constexpr ParamID kUseSameObjectOnly = 61;
constexpr ParamID kIgnoreObjectID = 62;
constexpr ParamID kReserved11 = 63;  // use other id only
constexpr ParamID kReserved7 = 64;   // use up vector
constexpr ParamID kReserved8 = 65;   // up x
constexpr ParamID kReserved9 = 66;   // up y
constexpr ParamID kReserved10 = 67;  // up z
constexpr ParamID kSurfaceOffset = 68;

// Reuse and store.
constexpr ParamID kReuseMode = 80;
constexpr ParamID kPatinovaFilename = 81;
constexpr ParamID kReserved1 = 82;  // alpha linear
constexpr ParamID kReserved2 = 83;  // add frame number

// Streaks.
constexpr ParamID kStreakMap = 89;
constexpr ParamID kStreakUseBuiltin = 90;
constexpr ParamID kStreakBuiltinSize = 91;
constexpr ParamID kStreakForAO = 92;
constexpr ParamID kStreakForIO = 93;
constexpr ParamID kStreakAoAmount = 95;
constexpr ParamID kStreakAoWashLength = 96;
constexpr ParamID kStreakIoAmount = 97;
constexpr ParamID kStreakIoWashLength = 98;
constexpr ParamID kReserved3 = 94;   // for rain
constexpr ParamID kReserved4 = 99;   // rain amount
constexpr ParamID kReserved5 = 100;  // rain wash length

// Streak style.
constexpr ParamID kSillStyle = 107;
constexpr ParamID kStreakStylePresets = 108;
constexpr ParamID kBreakthrough = 109;
constexpr ParamID kStrong = 110;
constexpr ParamID kWash = 111;
constexpr ParamID kRainEdge = 112;
constexpr ParamID kDryArea = 113;
constexpr ParamID kWindMap = 114;
constexpr ParamID kUseBuiltinWindMap = 115;
constexpr ParamID kBreakthroughWind = 116;
constexpr ParamID kBreakthroughObjID = 117;
constexpr ParamID kWashWind = 118;
constexpr ParamID kWashObjID = 119;
constexpr ParamID kRadiusMultWind = 120;
constexpr ParamID kRadiusMultObjID = 121;
constexpr ParamID kMoreFalloff = 122;
constexpr ParamID kMaxAt = 123;
constexpr ParamID kMoreSill = 124;
constexpr ParamID kMoreFalloffWorld = 130;
constexpr ParamID kBreakthroughWorld = 131;
constexpr ParamID kRadiusMultWorld = 132;
constexpr ParamID kObjIdMultiSub = 133;

// Sill edge details.
constexpr ParamID kSillVariation = 125;
constexpr ParamID kSillWidth = 126;
constexpr ParamID kWindDirection = 127;
constexpr ParamID kSillLength = 128;
constexpr ParamID kSillSpread = 129;

}  // namespace patinova::pid
