// The six rollout dialogs, 220 dialog units wide, "Microsoft Sans Serif" 8
// point. Controls the host's parameter map binds use the host's custom
// control classes (CustEdit and SpinnerControl pairs, ColorSwatch,
// CustButton for map and file buttons, CustImage); labels are static texts.
// Controls of reserved parameters exist but are hidden (no WS_VISIBLE);
// notes are greyed (WS_DISABLED).
#include "plugin/resources/dialog_templates.h"

#include <array>
#include <cstddef>
#include <type_traits>

#include "plugin/params/wire_ids.h"
#include "win/win_window.h"

namespace patinova {

namespace {

// Style of controls the user can operate: drawn and reachable with the Tab key. Labels, frames and
// pictures use WS_VISIBLE alone, so Tab skips them.
constexpr DWORD kShown = WS_VISIBLE | WS_TABSTOP;
// Passed as the show argument to keep a control in the template, with its id and position, without
// drawing it. Hidden controls may therefore overlap visible ones or lie below the dialog's lower
// edge.
constexpr DWORD kHidden = WS_TABSTOP;
const char* const kFont = "Microsoft Sans Serif";

using namespace wire;

// Labels share the id IDC_STATIC, so one of them cannot be looked up by id. Text that has to
// change at run time needs Text with an id of its own.
constexpr PvDialogItem Label(const char* text, short x, short y, short cx, short cy = 8) {
    return {IDC_STATIC, "STATIC", text, WS_VISIBLE | SS_LEFT, x, y, cx, cy};
}
// Goes with a hidden control, whose caption would otherwise stand in the dialog beside nothing. It
// takes no height; hidden labels are one line of 8 units.
constexpr PvDialogItem HiddenLabel(const char* text, short x, short y, short cx) {
    return {IDC_STATIC, "STATIC", text, SS_LEFT, x, y, cx, 8};
}
// A greyed note beside a control.
constexpr PvDialogItem Note(const char* text, short x, short y, short cx) {
    // WS_DISABLED is what makes the system draw the static text grey; the control takes no input
    // in any case.
    return {IDC_STATIC, "STATIC", text, WS_VISIBLE | WS_DISABLED | SS_LEFT, x, y, cx, 8};
}
// Static text with its own id, for contents that are filled in later. The strings given in the
// layouts are starting values, a blank for the preset help and "none" for the file name.
constexpr PvDialogItem Text(int id, const char* text, short x, short y, short cx, short cy) {
    return {id, "STATIC", text, WS_VISIBLE | SS_LEFT, x, y, cx, cy};
}
// BS_AUTOCHECKBOX lets the button toggle its own check mark when clicked.
constexpr PvDialogItem Check(int id, const char* text, short x, short y, short cx,
                             DWORD show = kShown) {
    return {id, "BUTTON", text, show | BS_AUTOCHECKBOX, x, y, cx, 10};
}
// BS_AUTORADIOBUTTON clears the other radio buttons of the same group. A group runs from one
// control with WS_GROUP to the next that has it, so just the first button of a set passes
// WS_GROUP.
constexpr PvDialogItem Radio(int id, const char* text, short x, short y, short cx,
                             DWORD group = 0) {
    return {id, "BUTTON", text, kShown | group | BS_AUTORADIOBUTTON, x, y, cx, 10};
}
constexpr PvDialogItem Push(int id, const char* text, short x, short y, short cx, short cy = 12) {
    return {id, "BUTTON", text, kShown | BS_PUSHBUTTON, x, y, cx, cy};
}
// A group box is a button that only draws a frame and a caption. It does not own the controls
// inside it; their coordinates stay relative to the dialog, and moving the frame does not move
// them.
constexpr PvDialogItem Group(const char* text, short x, short y, short cx, short cy) {
    return {IDC_STATIC, "BUTTON", text, WS_VISIBLE | BS_GROUPBOX, x, y, cx, cy};
}
// The height of 80 is that of the box with its list dropped down; the closed box takes its height
// from the font. Lowering it to the height of the other controls would leave no room for list
// items. CBS_DROPDOWNLIST limits the user to the listed items.
constexpr PvDialogItem List(int id, short x, short y, short cx, DWORD show = kShown) {
    return {id, "COMBOBOX", "", show | CBS_DROPDOWNLIST | WS_VSCROLL, x, y, cx, 80};
}
// Called directly only where the gap that Spinner leaves is unwanted: in the wind column a box at
// 86 with width 19 ends at 105, exactly where its arrows start.
constexpr PvDialogItem Edit(int id, short x, short y, short cx, DWORD show = kShown) {
    return {id, "CustEdit", "", show, x, y, cx, 10};
}
// Only the arrows, 7 units wide; the number is shown by the edit box that belongs to it.
constexpr PvDialogItem Spin(int id, short x, short y, DWORD show = kShown) {
    return {id, "SpinnerControl", "", show, x, y, 7, 10};
}
constexpr PvDialogItem Swatch(int id, short x, short y) {
    return {id, "ColorSwatch", "", kShown, x, y, 30, 12};
}
// "None" is the caption while nothing has been assigned to the button.
constexpr PvDialogItem MapButton(int id, short x, short y, short cx, DWORD show = kShown) {
    return {id, "CustButton", "None", show, x, y, cx, 12};
}
// The group style is a required argument because this button follows the radio buttons of the
// reuse dialog. WS_GROUP on it ends their group.
constexpr PvDialogItem FileButton(int id, const char* text, short x, short y, short cx,
                                  DWORD group) {
    return {id, "CustButton", text, kShown | group, x, y, cx, 12};
}
// No tab stop: the picture is for display only.
constexpr PvDialogItem Image(int id, short x, short y, short cx, short cy) {
    return {id, "CustImage", "", WS_VISIBLE, x, y, cx, cy};
}

// An edit box with its spinner one dialog unit to its right.
struct SpinnerItems {
    // The edit box comes first here and in Put, so the tab order goes from the number to its
    // arrows.
    PvDialogItem edit, spin;
};
// cx is the width of the edit box alone; the whole pair takes 8 units more. At x 66 with width 40
// the box ends at 106 and the arrows cover 107 to 114, which leaves room for the "*" label at 118.
constexpr SpinnerItems Spinner(wire::SpinnerIds ids, short x, short y, short cx,
                               DWORD show = kShown) {
    // Both halves get the same show value, so a pair cannot end up half hidden. The sum is
    // computed as int, hence the cast back to short.
    return {Edit(ids.edit, x, y, cx, show),
            Spin(ids.spin, static_cast<short>(x + cx + 1), y, show)};
}

// A label and the spinner it names, the label's text two units below the
// box's top so that both texts share a baseline.
struct RowItems {
    // Placed ahead of the spinner, so that it also precedes it in the finished control list.
    PvDialogItem label;
    SpinnerItems spinner;
};
// The label takes its height from the spinner passed in, so moving a row means changing one y
// value. The x and cx here are the label's own and are not checked against the spinner: a label at
// 4 with width 60 ends at 64, just short of a box at 66.
constexpr RowItems Row(const char* text, short x, short cx, SpinnerItems spinner) {
    // With the samples box at y 186 the label lands at 188.
    return {Label(text, x, static_cast<short>(spinner.edit.y + 2), cx), spinner};
}

// A dialog's controls in tab order, from single controls, spinners and rows.
template <typename T>
struct ItemCount : std::integral_constant<std::size_t, 1> {};
// These counts size the array in Items and must equal the number of elements that Put writes for
// the type. A type without a specialization counts as a single control.
template <>
struct ItemCount<SpinnerItems> : std::integral_constant<std::size_t, 2> {};
template <>
struct ItemCount<RowItems> : std::integral_constant<std::size_t, 3> {};

// Each overload appends its controls at position i and moves i on, so the next part continues
// where this one stopped.
constexpr void Put(PvDialogItem* out, std::size_t& i, const PvDialogItem& item) {
    out[i++] = item;
}
constexpr void Put(PvDialogItem* out, std::size_t& i, const SpinnerItems& s) {
    out[i++] = s.edit;
    out[i++] = s.spin;
}
// Writes three controls, the label here and two through the spinner overload, which has to be
// declared above this one.
constexpr void Put(PvDialogItem* out, std::size_t& i, const RowItems& r) {
    out[i++] = r.label;
    Put(out, i, r.spinner);
}

// Flattens the parts of a dialog into one array whose length is known at compile time, so that
// single controls, pairs and rows can be mixed freely in a layout. Five rows, as in the sill
// dialog, give 15 controls. The sum over an empty argument list is ill-formed, so a dialog needs
// at least one part.
template <typename... Parts>
constexpr std::array<PvDialogItem, (ItemCount<Parts>::value + ...)> Items(const Parts&... parts) {
    // Zeroed first, so a count that is too large would leave blank controls at the end. One that
    // is too small would write past the array, which the compiler rejects because the layouts are
    // constexpr.
    std::array<PvDialogItem, (ItemCount<Parts>::value + ...)> out{};
    // Shared by the Put calls of the fold below. The comma operator runs them from left to right,
    // which makes the argument order of a layout the tab order of its dialog.
    std::size_t i = 0;
    (Put(out.data(), i, parts), ...);
    return out;
}

// Main rollout: presets with picture and help text, colours, occlusion
// settings, bias, edge factors, slope and the web buttons.
// clang-format off
constexpr auto kMain = Items(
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
    Row("Samples:", 4, 60, Spinner(main_ui::kSamples, 66, 186, 40)),
    Row("Spread (deg):", 4, 60, Spinner(main_ui::kSpread, 66, 200, 40)),
    Label("*", 118, 202, 6),
    MapButton(main_ui::kSpreadMap, 126, 199, 88),
    Row("Radius:", 4, 60, Spinner(main_ui::kRadius, 66, 214, 40)),
    Label("*", 118, 216, 6),
    MapButton(main_ui::kRadiusMap, 126, 213, 88),
    Row("Falloff:", 4, 60, Spinner(main_ui::kFalloff, 66, 228, 40)),
    MapButton(main_ui::kFalloffMap, 126, 227, 88),
    Row("Bias X:   ", 4, 60, Spinner(main_ui::kX, 66, 242, 40)),
    MapButton(main_ui::kXMap, 126, 241, 88),
    Row("Bias Y:", 4, 60, Spinner(main_ui::kY, 66, 256, 40)),
    MapButton(main_ui::kYMap, 126, 255, 88),
    Row("Bias Z:", 4, 60, Spinner(main_ui::kZ, 66, 270, 40)),
    MapButton(main_ui::kZMap, 126, 269, 88),
    Check(main_ui::kOptimizeThin, "Optimize Thin", 4, 286, 100),
    Check(main_ui::kSkipCurved, "Skip Curved", 110, 286, 100, kHidden),
    Check(main_ui::kIgnoreBump, "Ignore Bump", 4, 298, 100),
    Check(main_ui::kMergeObjects, "Merge Objects", 110, 298, 100),
    Check(main_ui::kRotateWObjectSpace, "Rotate w Obj Space", 4, 310, 100),
    Row("Horizontal:", 4, 60, Spinner(main_ui::kHorizontal, 66, 324, 40)),
    MapButton(main_ui::kHorizontalMap, 126, 323, 88),
    Row("Upper Edge:", 4, 60, Spinner(main_ui::kUpperEdge, 66, 338, 40)),
    MapButton(main_ui::kUpperEdgeMap, 126, 337, 88),
    Row("Lower Edge:", 4, 60, Spinner(main_ui::kLowerEdge, 66, 352, 40)),
    MapButton(main_ui::kLowerEdgeMap, 126, 351, 88),
    Label("Slope:", 4, 370, 24),
    List(main_ui::kFollowUpSlope, 30, 368, 44),
    Spinner(main_ui::kSlopeDegreeUp, 80, 368, 26),
    Label("\xC2\xB0 Up", 116, 370, 22),
    Spinner(main_ui::kSlopeDegreeDown, 142, 368, 26),
    Label("\xC2\xB0 Dwn", 178, 370, 30),
    Push(main_ui::kDocumentation, "Documentation (web)", 4, 388, 104),
    Push(main_ui::kTutorials, "Tutorials (web)", 112, 388, 104));
// clang-format on

// Object exclusion and inclusion; the controls of the reserved parameters
// (up vector, other-id filter, global illumination) exist hidden.
// clang-format off
constexpr auto kExclusion = Items(
    Check(exclusion_ui::kIgnoreSameObject, "Ignore Same Object", 4, 4, 100),
    Check(exclusion_ui::kUseSameObjectOnly, "Use Same Object Only", 110, 4, 106),
    Row("Ignore Object ID:", 4, 60, Spinner(exclusion_ui::kIgnoreObjectID, 66, 18, 40)),
    Row("Surface Offset:", 4, 60, Spinner(exclusion_ui::kSurfaceOffset, 66, 32, 40)),
    Label("(offset units in mm)", 118, 34, 96),
    Check(exclusion_ui::kReserved12, "Ignore For GI", 150, 18, 66, kHidden),
    HiddenLabel("Use OtherID Only", 4, 48, 60),
    Spinner(exclusion_ui::kReserved11, 66, 46, 40, kHidden),
    Check(exclusion_ui::kReserved7, "Use Up Vector", 118, 46, 90, kHidden),
    HiddenLabel("upX", 4, 48, 20),
    Spinner(exclusion_ui::kReserved8, 26, 46, 30, kHidden),
    HiddenLabel("upY", 70, 48, 20),
    Spinner(exclusion_ui::kReserved9, 92, 46, 30, kHidden),
    HiddenLabel("upZ", 136, 48, 20),
    Spinner(exclusion_ui::kReserved10, 158, 46, 30, kHidden));
// clang-format on

// Streaks: the streak map or the built-in noise, and the streak rows for
// inner and ambient occlusion; the reserved rain row exists hidden.
// clang-format off
constexpr auto kStreaks = Items(
    Label("Streak Map:", 4, 6, 50),
    MapButton(streaks_ui::kStreakMap, 58, 4, 156),
    Check(streaks_ui::kStreakUseBuiltin, "Use Builtin Noise Instead Of Streak Map", 4, 20, 200),
    Row("Builtin Size:", 4, 60, Spinner(streaks_ui::kStreakBuiltinSize, 66, 32, 40)),
    Note("(Size and Length in cm)", 118, 34, 96),
    Check(streaks_ui::kStreakForIO, "For IO", 4, 48, 60),
    Row("Amount :", 12, 34, Spinner(streaks_ui::kStreakIoAmount, 48, 60, 30)),
    Row("Wash Len:", 100, 38, Spinner(streaks_ui::kStreakIoWashLength, 140, 60, 30)),
    Check(streaks_ui::kStreakForAO, "For AO", 4, 76, 60),
    Row("Amount :", 12, 34, Spinner(streaks_ui::kStreakAoAmount, 48, 88, 30)),
    Row("Wash Len:", 100, 38, Spinner(streaks_ui::kStreakAoWashLength, 140, 88, 30)),
    Check(streaks_ui::kReserved3, "Dummy", 150, 48, 60, kHidden),
    Spinner(streaks_ui::kReserved4, 48, 102, 30, kHidden),
    Spinner(streaks_ui::kReserved5, 140, 102, 30, kHidden));
// clang-format on

// Streak style: breakthrough, strong streaks, wash, rain edge, sill style,
// and the extended weathering group with the object-ID button and the grid
// of wind, object-ID and world variations.
// clang-format off
constexpr auto kStreakStyle = Items(
    Row("Breakthrough:", 4, 60, Spinner(style_ui::kBreakthrough, 66, 4, 30)),
    Row("Strong:", 4, 60, Spinner(style_ui::kStrong, 66, 18, 30)),
    Row("Wash:", 4, 60, Spinner(style_ui::kWash, 66, 32, 30)),
    Note("(+Length via Wash Len)", 108, 34, 100),
    Check(style_ui::kRainEdge, "Rain Edge", 4, 48, 80),
    Label("Sill Edge:", 4, 64, 60),
    List(style_ui::kSillStyle, 66, 62, 60),
    Group("Extended Weathering", 2, 78, 216, 134),
    Check(style_ui::kDryArea, "Drier Areas - Less Breakthrough", 8, 90, 150),
    Label("Obj ID:", 8, 106, 36),
    Push(style_ui::kAddObjectIDs, "Add Object IDs Now", 46, 104, 90),
    Check(style_ui::kUseBuiltinWindMap, "Builtin Wind", 8, 122, 70),
    Row("Max At :", 100, 34, Spinner(style_ui::kMaxAt, 136, 120, 40)),
    HiddenLabel("Wind Map:", 8, 136, 36),
    MapButton(style_ui::kWindMap, 46, 134, 60, kHidden),
    List(style_ui::kObjIdMultiSub, 120, 134, 80, kHidden),
    Label("Wind", 86, 140, 28),
    Label("Object ID", 120, 140, 40),
    Label("World", 166, 140, 30),
    Label("Falloff +-:", 8, 152, 76),
    Label("- - -", 88, 152, 26),
    Spinner(style_ui::kMoreFalloff, 120, 150, 26),
    Spinner(style_ui::kMoreFalloffWorld, 164, 150, 26),
    Label("More Breakthrough:", 8, 164, 76),
    // The wind column's boxes touch their spinners.
    Edit(style_ui::kBreakthroughWind.edit, 86, 162, 19),
    Spin(style_ui::kBreakthroughWind.spin, 105, 162),
    Spinner(style_ui::kBreakthroughObjID, 120, 162, 26),
    Spinner(style_ui::kBreakthroughWorld, 164, 162, 26),
    Label("More Wash:", 8, 176, 76),
    Edit(style_ui::kWashWind.edit, 86, 174, 19),
    Spin(style_ui::kWashWind.spin, 105, 174),
    Spinner(style_ui::kWashObjID, 120, 174, 26),
    Label("- - -", 166, 176, 30),
    Label("Radius Basis:", 8, 188, 76),
    Edit(style_ui::kRadiusMultWind.edit, 86, 186, 19),
    Spin(style_ui::kRadiusMultWind.spin, 105, 186),
    Spinner(style_ui::kRadiusMultObjID, 120, 186, 26),
    Spinner(style_ui::kRadiusMultWorld, 164, 186, 26),
    Label("More Sill:", 8, 200, 76),
    Edit(style_ui::kMoreSill.edit, 86, 198, 19),
    Spin(style_ui::kMoreSill.spin, 105, 198),
    Label("- - -", 122, 200, 30),
    Label("- - -", 166, 200, 30));
// clang-format on

// Sill edge details.
// clang-format off
constexpr auto kSill = Items(
    Row("Width (in cm):", 4, 60, Spinner(sill_ui::kSillWidth, 66, 4, 40)),
    Row("Variation :", 4, 60, Spinner(sill_ui::kSillVariation, 66, 18, 40)),
    Row("Wind Dirctn:", 4, 60, Spinner(sill_ui::kWindDirection, 66, 32, 40)),
    Row("Spread (deg):", 4, 60, Spinner(sill_ui::kSillSpread, 66, 46, 40)),
    Row("Length:", 4, 60, Spinner(sill_ui::kSillLength, 66, 60, 40)));
// clang-format on

// Reuse and store: the reuse mode, the false-colour image file and its name.
// clang-format off
constexpr auto kReuse = Items(
    Radio(reuse_ui::kReuseRegular, "Regular:      ignore image file, shoot rays", 4, 4, 212, WS_GROUP),
    Radio(reuse_ui::kReuseLoad, "Load From Image File (do not compute rays)", 4, 16, 212),
    Radio(reuse_ui::kReuseFalseColours, "Create False Colors (R=AO, G= IO)", 4, 28, 212),
    Radio(reuse_ui::kReuseRenderElement, "V-Ray:         write to vrayextratex render element", 4, 40, 212),
    Radio(reuse_ui::kReuseFalseColourElement, "V-Ray:         write false color to vrayextratex  rnd el", 4, 52, 212),
    FileButton(reuse_ui::kFileButton, "...", 4, 66, 20, WS_GROUP),
    Text(reuse_ui::kFileLabel, "none", 28, 68, 188, 8),
    Check(reuse_ui::kReserved2, "Add Frame Numbers To Filename (Animation)", 4, 82, 200, kHidden),
    // Loading reads red and green only: the sill edges of a bake are not used.
    Note("(loading uses AO and IO only: no sill edges)", 4, 82, 212));
// clang-format on

template <typename T, std::size_t N>
constexpr int Count(const T (&)[N]) {
    return static_cast<int>(N);
}
// Overload for the layouts, which are std::array objects; the one above takes built-in arrays such
// as kDialogs. Both return int, the type DialogTableSize hands out.
template <std::size_t N>
constexpr int Count(const std::array<PvDialogItem, N>&) {
    return static_cast<int>(N);
}

// The rows point into the layout arrays above, which have static storage, so the pointers stay
// valid while the program runs. The counts follow the layouts by themselves, but the heights do
// not: the lowest row of the sill dialog ends at 60 + 10 = 70 and its height is 74, so adding a
// row there means raising that number too.
constexpr PvDialogResource kDialogs[] = {
    {wire::kDialogMain, 220, 407, kFont, 8, kMain.data(), Count(kMain)},
    {wire::kDialogExclusion, 220, 50, kFont, 8, kExclusion.data(), Count(kExclusion)},
    {wire::kDialogStreaks, 220, 102, kFont, 8, kStreaks.data(), Count(kStreaks)},
    {wire::kDialogStreakStyle, 220, 216, kFont, 8, kStreakStyle.data(), Count(kStreakStyle)},
    {wire::kDialogSill, 220, 74, kFont, 8, kSill.data(), Count(kSill)},
    {wire::kDialogReuse, 220, 94, kFont, 8, kReuse.data(), Count(kReuse)},
};

}  // namespace

// Returns the first row of the constant table, not to be freed. The pointer carries no length and
// there is no end marker, so callers need DialogTableSize to stop in time.
const PvDialogResource* DialogTable() {
    return kDialogs;
}

// Derived from the array, so a dialog added to the table is counted without a change here.
int DialogTableSize() {
    return Count(kDialogs);
}

}  // namespace patinova
