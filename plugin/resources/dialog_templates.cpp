// The six rollout dialogs, 220 dialog units wide, "Microsoft Sans Serif" 8
// point. Controls the host's parameter map binds use the host's custom
// control classes (CustEdit and SpinnerControl pairs, ColorSwatch,
// CustButton for map and file buttons, CustImage); labels are static texts.
// Controls of reserved parameters exist but are hidden (no WS_VISIBLE);
// notes are greyed (WS_DISABLED).
#include "plugin/resources/dialog_templates.h"

#include <cstddef>

#include "plugin/params/wire_ids.h"
#include "win/win_window.h"

namespace patinova {

namespace {

constexpr DWORD kShown = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kHidden = WS_TABSTOP;
const char* const kFont = "Microsoft Sans Serif";

using namespace wire;

constexpr PvDialogItem Label(const char* text, short x, short y, short cx, short cy = 8) {
    return {IDC_STATIC, "STATIC", text, WS_VISIBLE | SS_LEFT, x, y, cx, cy};
}
constexpr PvDialogItem HiddenLabel(const char* text, short x, short y, short cx) {
    return {IDC_STATIC, "STATIC", text, SS_LEFT, x, y, cx, 8};
}
// A greyed note beside a control.
constexpr PvDialogItem Note(const char* text, short x, short y, short cx) {
    return {IDC_STATIC, "STATIC", text, WS_VISIBLE | WS_DISABLED | SS_LEFT, x, y, cx, 8};
}
constexpr PvDialogItem Text(int id, const char* text, short x, short y, short cx, short cy) {
    return {id, "STATIC", text, WS_VISIBLE | SS_LEFT, x, y, cx, cy};
}
constexpr PvDialogItem Check(int id, const char* text, short x, short y, short cx,
                             DWORD show = kShown) {
    return {id, "BUTTON", text, show | BS_AUTOCHECKBOX, x, y, cx, 10};
}
constexpr PvDialogItem Radio(int id, const char* text, short x, short y, short cx,
                             DWORD group = 0) {
    return {id, "BUTTON", text, kShown | group | BS_AUTORADIOBUTTON, x, y, cx, 10};
}
constexpr PvDialogItem Push(int id, const char* text, short x, short y, short cx, short cy = 12) {
    return {id, "BUTTON", text, kShown | BS_PUSHBUTTON, x, y, cx, cy};
}
constexpr PvDialogItem Group(const char* text, short x, short y, short cx, short cy) {
    return {IDC_STATIC, "BUTTON", text, WS_VISIBLE | BS_GROUPBOX, x, y, cx, cy};
}
constexpr PvDialogItem List(int id, short x, short y, short cx, DWORD show = kShown) {
    return {id, "COMBOBOX", "", show | CBS_DROPDOWNLIST | WS_VSCROLL, x, y, cx, 80};
}
constexpr PvDialogItem Edit(int id, short x, short y, short cx, DWORD show = kShown) {
    return {id, "CustEdit", "", show, x, y, cx, 10};
}
constexpr PvDialogItem Spin(int id, short x, short y, DWORD show = kShown) {
    return {id, "SpinnerControl", "", show, x, y, 7, 10};
}
constexpr PvDialogItem Swatch(int id, short x, short y) {
    return {id, "ColorSwatch", "", kShown, x, y, 30, 12};
}
constexpr PvDialogItem MapButton(int id, short x, short y, short cx, DWORD show = kShown) {
    return {id, "CustButton", "None", show, x, y, cx, 12};
}
constexpr PvDialogItem FileButton(int id, const char* text, short x, short y, short cx,
                                  DWORD group) {
    return {id, "CustButton", text, kShown | group, x, y, cx, 12};
}
constexpr PvDialogItem Image(int id, short x, short y, short cx, short cy) {
    return {id, "CustImage", "", WS_VISIBLE, x, y, cx, cy};
}

// Main rollout: presets with picture and help text, colours, occlusion
// settings, bias, edge factors, slope and the web buttons.
constexpr PvDialogItem kMain[] = {
    Label("Preset", 4, 6, 24),
    List(main_ui::kPresetList, 30, 4, 128),
    Push(main_ui::kSaveCustomPreset, "S", 162, 4, 16),
    Push(main_ui::kSaveDefaults, "S", 181, 4, 16),
    Push(main_ui::kResetDefaults, "R", 200, 4, 16),
    Image(main_ui::kPresetPicture, 18, 20, 184, 80),
    Text(main_ui::kPresetHelpText, " ", 18, 102, 184, 34),
    Label("Clean :", 4, 142, 34),
    Swatch(main_ui::kClean, 40, 140),
    MapButton(main_ui::kCleanMap, 74, 140, 140),
    Label("Dirt :", 4, 158, 34),
    Swatch(main_ui::kDirt, 40, 156),
    MapButton(main_ui::kDirtMap, 74, 156, 140),
    Check(main_ui::kAmbientOcclusion, "Ambient Occlusion", 4, 173, 100),
    Check(main_ui::kInsideOcclusion, "Inner Occlusion", 110, 173, 100),
    Label("Samples:", 4, 188, 60),
    Edit(main_ui::kSamples.edit, 66, 186, 40),
    Spin(main_ui::kSamples.spin, 107, 186),
    Label("Spread (deg):", 4, 202, 60),
    Edit(main_ui::kSpread.edit, 66, 200, 40),
    Spin(main_ui::kSpread.spin, 107, 200),
    Label("*", 118, 202, 6),
    MapButton(main_ui::kSpreadMap, 126, 199, 88),
    Label("Radius:", 4, 216, 60),
    Edit(main_ui::kRadius.edit, 66, 214, 40),
    Spin(main_ui::kRadius.spin, 107, 214),
    Label("*", 118, 216, 6),
    MapButton(main_ui::kRadiusMap, 126, 213, 88),
    Label("Falloff:", 4, 230, 60),
    Edit(main_ui::kFalloff.edit, 66, 228, 40),
    Spin(main_ui::kFalloff.spin, 107, 228),
    MapButton(main_ui::kFalloffMap, 126, 227, 88),
    Label("Bias X:   ", 4, 244, 60),
    Edit(main_ui::kX.edit, 66, 242, 40),
    Spin(main_ui::kX.spin, 107, 242),
    MapButton(main_ui::kXMap, 126, 241, 88),
    Label("Bias Y:", 4, 258, 60),
    Edit(main_ui::kY.edit, 66, 256, 40),
    Spin(main_ui::kY.spin, 107, 256),
    MapButton(main_ui::kYMap, 126, 255, 88),
    Label("Bias Z:", 4, 272, 60),
    Edit(main_ui::kZ.edit, 66, 270, 40),
    Spin(main_ui::kZ.spin, 107, 270),
    MapButton(main_ui::kZMap, 126, 269, 88),
    Check(main_ui::kOptimizeThin, "Optimize Thin", 4, 286, 100),
    Check(main_ui::kSkipCurved, "Skip Curved", 110, 286, 100, kHidden),
    Check(main_ui::kIgnoreBump, "Ignore Bump", 4, 298, 100),
    Check(main_ui::kMergeObjects, "Merge Objects", 110, 298, 100),
    Check(main_ui::kRotateWObjectSpace, "Rotate w Obj Space", 4, 310, 100),
    Label("Horizontal:", 4, 326, 60),
    Edit(main_ui::kHorizontal.edit, 66, 324, 40),
    Spin(main_ui::kHorizontal.spin, 107, 324),
    MapButton(main_ui::kHorizontalMap, 126, 323, 88),
    Label("Upper Edge:", 4, 340, 60),
    Edit(main_ui::kUpperEdge.edit, 66, 338, 40),
    Spin(main_ui::kUpperEdge.spin, 107, 338),
    MapButton(main_ui::kUpperEdgeMap, 126, 337, 88),
    Label("Lower Edge:", 4, 354, 60),
    Edit(main_ui::kLowerEdge.edit, 66, 352, 40),
    Spin(main_ui::kLowerEdge.spin, 107, 352),
    MapButton(main_ui::kLowerEdgeMap, 126, 351, 88),
    Label("Slope:", 4, 370, 24),
    List(main_ui::kFollowUpSlope, 30, 368, 44),
    Edit(main_ui::kSlopeDegreeUp.edit, 80, 368, 26),
    Spin(main_ui::kSlopeDegreeUp.spin, 107, 368),
    Label("\xC2\xB0 Up", 116, 370, 22),
    Edit(main_ui::kSlopeDegreeDown.edit, 142, 368, 26),
    Spin(main_ui::kSlopeDegreeDown.spin, 169, 368),
    Label("\xC2\xB0 Dwn", 178, 370, 30),
    Push(main_ui::kDocumentation, "Documentation (web)", 4, 388, 104),
    Push(main_ui::kTutorials, "Tutorials (web)", 112, 388, 104),
};

// Object exclusion and inclusion; the controls of the reserved parameters
// (up vector, other-id filter, global illumination) exist hidden.
constexpr PvDialogItem kExclusion[] = {
    Check(exclusion_ui::kIgnoreSameObject, "Ignore Same Object", 4, 4, 100),
    Check(exclusion_ui::kUseSameObjectOnly, "Use Same Object Only", 110, 4, 106),
    Label("Ignore Object ID:", 4, 20, 60),
    Edit(exclusion_ui::kIgnoreObjectID.edit, 66, 18, 40),
    Spin(exclusion_ui::kIgnoreObjectID.spin, 107, 18),
    Label("Surface Offset:", 4, 34, 60),
    Edit(exclusion_ui::kSurfaceOffset.edit, 66, 32, 40),
    Spin(exclusion_ui::kSurfaceOffset.spin, 107, 32),
    Label("(offset units in mm)", 118, 34, 96),
    Check(exclusion_ui::kReserved12, "Ignore For GI", 150, 18, 66, kHidden),
    HiddenLabel("Use OtherID Only", 4, 48, 60),
    Edit(exclusion_ui::kReserved11.edit, 66, 46, 40, kHidden),
    Spin(exclusion_ui::kReserved11.spin, 107, 46, kHidden),
    Check(exclusion_ui::kReserved7, "Use Up Vector", 118, 46, 90, kHidden),
    HiddenLabel("upX", 4, 48, 20),
    Edit(exclusion_ui::kReserved8.edit, 26, 46, 30, kHidden),
    Spin(exclusion_ui::kReserved8.spin, 57, 46, kHidden),
    HiddenLabel("upY", 70, 48, 20),
    Edit(exclusion_ui::kReserved9.edit, 92, 46, 30, kHidden),
    Spin(exclusion_ui::kReserved9.spin, 123, 46, kHidden),
    HiddenLabel("upZ", 136, 48, 20),
    Edit(exclusion_ui::kReserved10.edit, 158, 46, 30, kHidden),
    Spin(exclusion_ui::kReserved10.spin, 189, 46, kHidden),
};

// Streaks: the streak map or the built-in noise, and the streak rows for
// inner and ambient occlusion; the reserved rain row exists hidden.
constexpr PvDialogItem kStreaks[] = {
    Label("Streak Map:", 4, 6, 50),
    MapButton(streaks_ui::kStreakMap, 58, 4, 156),
    Check(streaks_ui::kStreakUseBuiltin, "Use Builtin Noise Instead Of Streak Map", 4, 20, 200),
    Label("Builtin Size:", 4, 34, 60),
    Edit(streaks_ui::kStreakBuiltinSize.edit, 66, 32, 40),
    Spin(streaks_ui::kStreakBuiltinSize.spin, 107, 32),
    Note("(Size and Length in cm)", 118, 34, 96),
    Check(streaks_ui::kStreakForIO, "For IO", 4, 48, 60),
    Label("Amount :", 12, 62, 34),
    Edit(streaks_ui::kStreakIoAmount.edit, 48, 60, 30),
    Spin(streaks_ui::kStreakIoAmount.spin, 79, 60),
    Label("Wash Len:", 100, 62, 38),
    Edit(streaks_ui::kStreakIoWashLength.edit, 140, 60, 30),
    Spin(streaks_ui::kStreakIoWashLength.spin, 171, 60),
    Check(streaks_ui::kStreakForAO, "For AO", 4, 76, 60),
    Label("Amount :", 12, 90, 34),
    Edit(streaks_ui::kStreakAoAmount.edit, 48, 88, 30),
    Spin(streaks_ui::kStreakAoAmount.spin, 79, 88),
    Label("Wash Len:", 100, 90, 38),
    Edit(streaks_ui::kStreakAoWashLength.edit, 140, 88, 30),
    Spin(streaks_ui::kStreakAoWashLength.spin, 171, 88),
    Check(streaks_ui::kReserved3, "Dummy", 150, 48, 60, kHidden),
    Edit(streaks_ui::kReserved4.edit, 48, 102, 30, kHidden),
    Spin(streaks_ui::kReserved4.spin, 79, 102, kHidden),
    Edit(streaks_ui::kReserved5.edit, 140, 102, 30, kHidden),
    Spin(streaks_ui::kReserved5.spin, 171, 102, kHidden),
};

// Streak style: breakthrough, strong streaks, wash, rain edge, sill style,
// and the extended weathering group with the object-ID button and the grid
// of wind, object-ID and world variations.
constexpr PvDialogItem kStreakStyle[] = {
    Label("Breakthrough:", 4, 6, 60),
    Edit(style_ui::kBreakthrough.edit, 66, 4, 30),
    Spin(style_ui::kBreakthrough.spin, 97, 4),
    Label("Strong:", 4, 20, 60),
    Edit(style_ui::kStrong.edit, 66, 18, 30),
    Spin(style_ui::kStrong.spin, 97, 18),
    Label("Wash:", 4, 34, 60),
    Edit(style_ui::kWash.edit, 66, 32, 30),
    Spin(style_ui::kWash.spin, 97, 32),
    Note("(+Length via Wash Len)", 108, 34, 100),
    Check(style_ui::kRainEdge, "Rain Edge", 4, 48, 80),
    Label("Sill Edge:", 4, 64, 60),
    List(style_ui::kSillStyle, 66, 62, 60),
    Group("Extended Weathering", 2, 78, 216, 134),
    Check(style_ui::kDryArea, "Drier Areas - Less Breakthrough", 8, 90, 150),
    Label("Obj ID:", 8, 106, 36),
    Push(style_ui::kAddObjectIDs, "Add Object IDs Now", 46, 104, 90),
    Check(style_ui::kUseBuiltinWindMap, "Builtin Wind", 8, 122, 70),
    Label("Max At :", 100, 122, 34),
    Edit(style_ui::kMaxAt.edit, 136, 120, 40),
    Spin(style_ui::kMaxAt.spin, 177, 120),
    HiddenLabel("Wind Map:", 8, 136, 36),
    MapButton(style_ui::kWindMap, 46, 134, 60, kHidden),
    List(style_ui::kObjIdMultiSub, 120, 134, 80, kHidden),
    Label("Wind", 86, 140, 28),
    Label("Object ID", 120, 140, 40),
    Label("World", 166, 140, 30),
    Label("Falloff +-:", 8, 152, 76),
    Label("- - -", 88, 152, 26),
    Edit(style_ui::kMoreFalloff.edit, 120, 150, 26),
    Spin(style_ui::kMoreFalloff.spin, 147, 150),
    Edit(style_ui::kMoreFalloffWorld.edit, 164, 150, 26),
    Spin(style_ui::kMoreFalloffWorld.spin, 191, 150),
    Label("More Breakthrough:", 8, 164, 76),
    Edit(style_ui::kBreakthroughWind.edit, 86, 162, 19),
    Spin(style_ui::kBreakthroughWind.spin, 105, 162),
    Edit(style_ui::kBreakthroughObjID.edit, 120, 162, 26),
    Spin(style_ui::kBreakthroughObjID.spin, 147, 162),
    Edit(style_ui::kBreakthroughWorld.edit, 164, 162, 26),
    Spin(style_ui::kBreakthroughWorld.spin, 191, 162),
    Label("More Wash:", 8, 176, 76),
    Edit(style_ui::kWashWind.edit, 86, 174, 19),
    Spin(style_ui::kWashWind.spin, 105, 174),
    Edit(style_ui::kWashObjID.edit, 120, 174, 26),
    Spin(style_ui::kWashObjID.spin, 147, 174),
    Label("- - -", 166, 176, 30),
    Label("Radius Basis:", 8, 188, 76),
    Edit(style_ui::kRadiusMultWind.edit, 86, 186, 19),
    Spin(style_ui::kRadiusMultWind.spin, 105, 186),
    Edit(style_ui::kRadiusMultObjID.edit, 120, 186, 26),
    Spin(style_ui::kRadiusMultObjID.spin, 147, 186),
    Edit(style_ui::kRadiusMultWorld.edit, 164, 186, 26),
    Spin(style_ui::kRadiusMultWorld.spin, 191, 186),
    Label("More Sill:", 8, 200, 76),
    Edit(style_ui::kMoreSill.edit, 86, 198, 19),
    Spin(style_ui::kMoreSill.spin, 105, 198),
    Label("- - -", 122, 200, 30),
    Label("- - -", 166, 200, 30),
};

// Sill edge details.
constexpr PvDialogItem kSill[] = {
    Label("Width (in cm):", 4, 6, 60),
    Edit(sill_ui::kSillWidth.edit, 66, 4, 40),
    Spin(sill_ui::kSillWidth.spin, 107, 4),
    Label("Variation :", 4, 20, 60),
    Edit(sill_ui::kSillVariation.edit, 66, 18, 40),
    Spin(sill_ui::kSillVariation.spin, 107, 18),
    Label("Wind Dirctn:", 4, 34, 60),
    Edit(sill_ui::kWindDirection.edit, 66, 32, 40),
    Spin(sill_ui::kWindDirection.spin, 107, 32),
    Label("Spread (deg):", 4, 48, 60),
    Edit(sill_ui::kSillSpread.edit, 66, 46, 40),
    Spin(sill_ui::kSillSpread.spin, 107, 46),
    Label("Length:", 4, 62, 60),
    Edit(sill_ui::kSillLength.edit, 66, 60, 40),
    Spin(sill_ui::kSillLength.spin, 107, 60),
};

// Reuse and store: the reuse mode, the false-colour image file and its name.
constexpr PvDialogItem kReuse[] = {
    Radio(reuse_ui::kReuseRegular, "Regular:      ignore image file, shoot rays", 4, 4, 212,
          WS_GROUP),
    Radio(reuse_ui::kReuseLoad, "Load From Image File (do not compute rays)", 4, 16, 212),
    Radio(reuse_ui::kReuseFalseColours, "Create False Colors (R=AO, G= IO)", 4, 28, 212),
    Radio(reuse_ui::kReuseRenderElement, "V-Ray:         write to vrayextratex render element", 4,
          40, 212),
    Radio(reuse_ui::kReuseFalseColourElement,
          "V-Ray:         write false color to vrayextratex  rnd el", 4, 52, 212),
    FileButton(reuse_ui::kFileButton, "...", 4, 66, 20, WS_GROUP),
    Text(reuse_ui::kFileLabel, "none", 28, 68, 188, 8),
    Check(reuse_ui::kReserved2, "Add Frame Numbers To Filename (Animation)", 4, 82, 200, kHidden),
    // Loading reads red and green only: the sill edges of a bake are not used.
    Note("(loading uses AO and IO only: no sill edges)", 4, 82, 212),
};

template <typename T, std::size_t N>
constexpr int Count(const T (&)[N]) {
    return static_cast<int>(N);
}

constexpr PvDialogResource kDialogs[] = {
    {wire::kDialogMain, 220, 407, kFont, 8, kMain, Count(kMain)},
    {wire::kDialogExclusion, 220, 50, kFont, 8, kExclusion, Count(kExclusion)},
    {wire::kDialogStreaks, 220, 102, kFont, 8, kStreaks, Count(kStreaks)},
    {wire::kDialogStreakStyle, 220, 216, kFont, 8, kStreakStyle, Count(kStreakStyle)},
    {wire::kDialogSill, 220, 74, kFont, 8, kSill, Count(kSill)},
    {wire::kDialogReuse, 220, 94, kFont, 8, kReuse, Count(kReuse)},
};

}  // namespace

const PvDialogResource* DialogTable() {
    return kDialogs;
}

int DialogTableSize() {
    return Count(kDialogs);
}

}  // namespace patinova
