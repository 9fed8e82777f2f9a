// The numbers the weathering map shares with the world outside its code: the
// class ID stored in every scene that holds a map, the parameter block and
// rollout ids the host keeps, the dialog templates and every control and
// button id of the six rollouts. The block declaration, the dialog
// templates, the rollout procedures, the image slots, the class descriptor
// and the command line's bridge into the loaded plug-in all take them from
// here. None may change: stored scenes, the host's parameter maps and the
// command line depend on each value.
//
// The controls of each rollout sit in a namespace of their own (main_ui,
// exclusion_ui, streaks_ui, style_ui, sill_ui, reuse_ui). A control the host
// binds to a parameter has the parameter's name; an edit box with its
// spinner is one SpinnerIds. Two rollouts may use the same id
// for different controls (each dialog is its own window).
//
// Thread safety: constants only.
#pragma once

#include "max/max_types.h"

namespace patinova::wire {

// The class of the map ("Patinova2", a texture map).
constexpr Class_ID kClassID(0x0F6F4E61, 0x4B9D58E1);

// The parameter block "Parameters", owned by reference 0 of the map.
constexpr BlockID kParamBlockID = 0;
constexpr int kParamBlockVersion = 3;
constexpr int kParamBlockRef = 0;

// Rollouts: the map id each has in the block, and its dialog template.
constexpr MapID kRolloutMain = 3;
constexpr MapID kRolloutExclusion = 5;
constexpr MapID kRolloutReuse = 8;
constexpr MapID kRolloutStreaks = 9;
constexpr MapID kRolloutStreakStyle = 10;
constexpr MapID kRolloutSill = 11;
constexpr int kDialogMain = 115;
constexpr int kDialogExclusion = 111;
constexpr int kDialogStreaks = 117;
constexpr int kDialogStreakStyle = 118;
constexpr int kDialogSill = 119;
constexpr int kDialogReuse = 116;

// An edit box and the spinner beside it.
struct SpinnerIds {
    int edit;
    int spin;
};

namespace main_ui {
// The preset list with its picture and help text, and the three ini buttons.
constexpr int kPresetList = 1070;
constexpr int kPresetPicture = 1149;
constexpr int kPresetHelpText = 1150;
constexpr int kSaveCustomPreset = 1255;
constexpr int kSaveDefaults = 1212;
constexpr int kResetDefaults = 1213;
constexpr int kDocumentation = 1182;
constexpr int kTutorials = 1184;

constexpr int kClean = 1111;
constexpr int kCleanMap = 1112;
constexpr int kDirt = 1109;
constexpr int kDirtMap = 1110;
constexpr int kAmbientOcclusion = 1118;
constexpr int kInsideOcclusion = 1117;
constexpr SpinnerIds kSamples{1113, 1114};
constexpr SpinnerIds kSpread{1074, 1076};
constexpr int kSpreadMap = 1077;
constexpr SpinnerIds kRadius{1072, 1080};
constexpr int kRadiusMap = 1081;
constexpr SpinnerIds kFalloff{1073, 1078};
constexpr int kFalloffMap = 1079;
constexpr SpinnerIds kX{1082, 1083};
constexpr int kXMap = 1084;
constexpr SpinnerIds kY{1085, 1086};
constexpr int kYMap = 1087;
constexpr SpinnerIds kZ{1088, 1089};
constexpr int kZMap = 1090;
constexpr int kOptimizeThin = 1185;
constexpr int kSkipCurved = 1107;
constexpr int kIgnoreBump = 1106;
constexpr int kMergeObjects = 1108;
constexpr int kRotateWObjectSpace = 1115;
constexpr SpinnerIds kHorizontal{1091, 1092};
constexpr int kHorizontalMap = 1099;
constexpr SpinnerIds kUpperEdge{1093, 1094};
constexpr int kUpperEdgeMap = 1100;
constexpr SpinnerIds kLowerEdge{1095, 1096};
constexpr int kLowerEdgeMap = 1101;
constexpr int kFollowUpSlope = 1116;  // the slope list
constexpr SpinnerIds kSlopeDegreeUp{1097, 1102};
constexpr SpinnerIds kSlopeDegreeDown{1104, 1105};
}  // namespace main_ui

namespace exclusion_ui {
constexpr int kIgnoreSameObject = 1137;
constexpr int kUseSameObjectOnly = 1138;
constexpr SpinnerIds kIgnoreObjectID{1063, 1061};
constexpr SpinnerIds kSurfaceOffset{1065, 1066};
// Controls of the reserved parameters, hidden.
constexpr int kReserved12 = 1136;              // ignore for global illumination
constexpr SpinnerIds kReserved11{1064, 1067};  // use other id only
constexpr int kReserved7 = 1042;               // use up vector
constexpr SpinnerIds kReserved8{1000, 1058};   // up x
constexpr SpinnerIds kReserved9{1059, 1060};   // up y
constexpr SpinnerIds kReserved10{1139, 1062};  // up z
}  // namespace exclusion_ui

namespace streaks_ui {
constexpr int kStreakMap = 1181;
constexpr int kStreakUseBuiltin = 1180;
constexpr SpinnerIds kStreakBuiltinSize{1134, 1055};
constexpr int kStreakForIO = 1042;
constexpr SpinnerIds kStreakIoAmount{1167, 1168};
constexpr SpinnerIds kStreakIoWashLength{1176, 1177};
constexpr int kStreakForAO = 1041;
constexpr SpinnerIds kStreakAoAmount{1160, 1163};
constexpr SpinnerIds kStreakAoWashLength{1174, 1175};
// The reserved rain row, hidden.
constexpr int kReserved3 = 1044;
constexpr SpinnerIds kReserved4{1184, 1186};
constexpr SpinnerIds kReserved5{1185, 1187};
}  // namespace streaks_ui

namespace style_ui {
constexpr SpinnerIds kBreakthrough{1191, 1192};
constexpr SpinnerIds kStrong{1196, 1197};
constexpr SpinnerIds kWash{1212, 1213};
constexpr int kRainEdge = 1224;
constexpr int kSillStyle = 1109;  // the sill edge list
constexpr int kDryArea = 1209;
constexpr int kAddObjectIDs = 1195;  // the object-ID button
constexpr int kUseBuiltinWindMap = 1211;
constexpr SpinnerIds kMaxAt{1220, 1221};
constexpr int kWindMap = 1210;
constexpr int kObjIdMultiSub = 1110;
// The grid of wind, object-ID and world variations.
constexpr SpinnerIds kMoreFalloff{1218, 1219};
constexpr SpinnerIds kMoreFalloffWorld{1225, 1226};
constexpr SpinnerIds kBreakthroughWind{1199, 1200};
constexpr SpinnerIds kBreakthroughObjID{1202, 1203};
constexpr SpinnerIds kBreakthroughWorld{1208, 1227};
constexpr SpinnerIds kWashWind{1204, 1205};
constexpr SpinnerIds kWashObjID{1206, 1207};
constexpr SpinnerIds kRadiusMultWind{1214, 1215};
constexpr SpinnerIds kRadiusMultObjID{1216, 1217};
constexpr SpinnerIds kRadiusMultWorld{1230, 1231};
constexpr SpinnerIds kMoreSill{1222, 1223};
}  // namespace style_ui

namespace sill_ui {
constexpr SpinnerIds kSillWidth{1178, 1179};
constexpr SpinnerIds kSillVariation{1161, 1164};
constexpr SpinnerIds kWindDirection{1182, 1183};
constexpr SpinnerIds kSillSpread{1196, 1197};
constexpr SpinnerIds kSillLength{1198, 1199};
}  // namespace sill_ui

namespace reuse_ui {
// The reuse mode's radio buttons, in the order of the mode's values 0 to 4.
constexpr int kReuseRegular = 1153;
constexpr int kReuseLoad = 1152;
constexpr int kReuseFalseColours = 1151;
constexpr int kReuseRenderElement = 1155;
constexpr int kReuseFalseColourElement = 1161;
constexpr int kFileButton = 1154;
constexpr int kFileLabel = 1157;  // the bare name of the reuse file
constexpr int kReserved2 = 1159;  // add frame numbers, hidden
}  // namespace reuse_ui

}  // namespace patinova::wire
