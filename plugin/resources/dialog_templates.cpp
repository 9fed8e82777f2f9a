// The six rollout dialogs, 220 dialog units wide, "Microsoft Sans Serif" 8
// point. Controls the host's parameter map binds use the host's custom
// control classes (CustEdit and SpinnerControl pairs, ColorSwatch,
// CustButton for map and file buttons, CustImage); labels are static texts.
// Controls of reserved parameters exist but are hidden (no WS_VISIBLE);
// notes are greyed (WS_DISABLED).
#include "plugin/resources/dialog_templates.h"

#include <cstddef>

#include "win/win_window.h"

namespace patinova {

namespace {

constexpr DWORD kShown = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kHidden = WS_TABSTOP;
const char* const kFont = "Microsoft Sans Serif";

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
    List(1070, 30, 4, 128),
    Push(1255, "S", 162, 4, 16),
    Push(1212, "S", 181, 4, 16),
    Push(1213, "R", 200, 4, 16),
    Image(1149, 18, 20, 184, 80),
    Text(1150, " ", 18, 102, 184, 34),
    Label("Clean :", 4, 142, 34),
    Swatch(1111, 40, 140),
    MapButton(1112, 74, 140, 140),
    Label("Dirt :", 4, 158, 34),
    Swatch(1109, 40, 156),
    MapButton(1110, 74, 156, 140),
    Check(1118, "Ambient Occlusion", 4, 173, 100),
    Check(1117, "Inner Occlusion", 110, 173, 100),
    Label("Samples:", 4, 188, 60),
    Edit(1113, 66, 186, 40),
    Spin(1114, 107, 186),
    Label("Spread (deg):", 4, 202, 60),
    Edit(1074, 66, 200, 40),
    Spin(1076, 107, 200),
    Label("*", 118, 202, 6),
    MapButton(1077, 126, 199, 88),
    Label("Radius:", 4, 216, 60),
    Edit(1072, 66, 214, 40),
    Spin(1080, 107, 214),
    Label("*", 118, 216, 6),
    MapButton(1081, 126, 213, 88),
    Label("Falloff:", 4, 230, 60),
    Edit(1073, 66, 228, 40),
    Spin(1078, 107, 228),
    MapButton(1079, 126, 227, 88),
    Label("Bias X:   ", 4, 244, 60),
    Edit(1082, 66, 242, 40),
    Spin(1083, 107, 242),
    MapButton(1084, 126, 241, 88),
    Label("Bias Y:", 4, 258, 60),
    Edit(1085, 66, 256, 40),
    Spin(1086, 107, 256),
    MapButton(1087, 126, 255, 88),
    Label("Bias Z:", 4, 272, 60),
    Edit(1088, 66, 270, 40),
    Spin(1089, 107, 270),
    MapButton(1090, 126, 269, 88),
    Check(1185, "Optimize Thin", 4, 286, 100),
    Check(1107, "Skip Curved", 110, 286, 100, kHidden),
    Check(1106, "Ignore Bump", 4, 298, 100),
    Check(1108, "Merge Objects", 110, 298, 100),
    Check(1115, "Rotate w Obj Space", 4, 310, 100),
    Label("Horizontal:", 4, 326, 60),
    Edit(1091, 66, 324, 40),
    Spin(1092, 107, 324),
    MapButton(1099, 126, 323, 88),
    Label("Upper Edge:", 4, 340, 60),
    Edit(1093, 66, 338, 40),
    Spin(1094, 107, 338),
    MapButton(1100, 126, 337, 88),
    Label("Lower Edge:", 4, 354, 60),
    Edit(1095, 66, 352, 40),
    Spin(1096, 107, 352),
    MapButton(1101, 126, 351, 88),
    Label("Slope:", 4, 370, 24),
    List(1116, 30, 368, 44),
    Edit(1097, 80, 368, 26),
    Spin(1102, 107, 368),
    Label("\xC2\xB0 Up", 116, 370, 22),
    Edit(1104, 142, 368, 26),
    Spin(1105, 169, 368),
    Label("\xC2\xB0 Dwn", 178, 370, 30),
    Push(1182, "Documentation (web)", 4, 388, 104),
    Push(1184, "Tutorials (web)", 112, 388, 104),
};

// Object exclusion and inclusion; the controls of the reserved parameters
// (up vector, other-id filter, global illumination) exist hidden.
constexpr PvDialogItem kExclusion[] = {
    Check(1137, "Ignore Same Object", 4, 4, 100),
    Check(1138, "Use Same Object Only", 110, 4, 106),
    Label("Ignore Object ID:", 4, 20, 60),
    Edit(1063, 66, 18, 40),
    Spin(1061, 107, 18),
    Label("Surface Offset:", 4, 34, 60),
    Edit(1065, 66, 32, 40),
    Spin(1066, 107, 32),
    Label("(offset units in mm)", 118, 34, 96),
    Check(1136, "Ignore For GI", 150, 18, 66, kHidden),
    HiddenLabel("Use OtherID Only", 4, 48, 60),
    Edit(1064, 66, 46, 40, kHidden),
    Spin(1067, 107, 46, kHidden),
    Check(1042, "Use Up Vector", 118, 46, 90, kHidden),
    HiddenLabel("upX", 4, 48, 20),
    Edit(1000, 26, 46, 30, kHidden),
    Spin(1058, 57, 46, kHidden),
    HiddenLabel("upY", 70, 48, 20),
    Edit(1059, 92, 46, 30, kHidden),
    Spin(1060, 123, 46, kHidden),
    HiddenLabel("upZ", 136, 48, 20),
    Edit(1139, 158, 46, 30, kHidden),
    Spin(1062, 189, 46, kHidden),
};

// Streaks: the streak map or the built-in noise, and the streak rows for
// inner and ambient occlusion; the reserved rain row exists hidden.
constexpr PvDialogItem kStreaks[] = {
    Label("Streak Map:", 4, 6, 50),
    MapButton(1181, 58, 4, 156),
    Check(1180, "Use Builtin Noise Instead Of Streak Map", 4, 20, 200),
    Label("Builtin Size:", 4, 34, 60),
    Edit(1134, 66, 32, 40),
    Spin(1055, 107, 32),
    Note("(Size and Length in cm)", 118, 34, 96),
    Check(1042, "For IO", 4, 48, 60),
    Label("Amount :", 12, 62, 34),
    Edit(1167, 48, 60, 30),
    Spin(1168, 79, 60),
    Label("Wash Len:", 100, 62, 38),
    Edit(1176, 140, 60, 30),
    Spin(1177, 171, 60),
    Check(1041, "For AO", 4, 76, 60),
    Label("Amount :", 12, 90, 34),
    Edit(1160, 48, 88, 30),
    Spin(1163, 79, 88),
    Label("Wash Len:", 100, 90, 38),
    Edit(1174, 140, 88, 30),
    Spin(1175, 171, 88),
    Check(1044, "Dummy", 150, 48, 60, kHidden),
    Edit(1184, 48, 102, 30, kHidden),
    Spin(1186, 79, 102, kHidden),
    Edit(1185, 140, 102, 30, kHidden),
    Spin(1187, 171, 102, kHidden),
};

// Streak style: breakthrough, strong streaks, wash, rain edge, sill style,
// and the extended weathering group with the object-ID button and the grid
// of wind, object-ID and world variations.
constexpr PvDialogItem kStreakStyle[] = {
    Label("Breakthrough:", 4, 6, 60),
    Edit(1191, 66, 4, 30),
    Spin(1192, 97, 4),
    Label("Strong:", 4, 20, 60),
    Edit(1196, 66, 18, 30),
    Spin(1197, 97, 18),
    Label("Wash:", 4, 34, 60),
    Edit(1212, 66, 32, 30),
    Spin(1213, 97, 32),
    Note("(+Length via Wash Len)", 108, 34, 100),
    Check(1224, "Rain Edge", 4, 48, 80),
    Label("Sill Edge:", 4, 64, 60),
    List(1109, 66, 62, 60),
    Group("Extended Weathering", 2, 78, 216, 134),
    Check(1209, "Drier Areas - Less Breakthrough", 8, 90, 150),
    Label("Obj ID:", 8, 106, 36),
    Push(1195, "Add Object IDs Now", 46, 104, 90),
    Check(1211, "Builtin Wind", 8, 122, 70),
    Label("Max At :", 100, 122, 34),
    Edit(1220, 136, 120, 40),
    Spin(1221, 177, 120),
    HiddenLabel("Wind Map:", 8, 136, 36),
    MapButton(1210, 46, 134, 60, kHidden),
    List(1110, 120, 134, 80, kHidden),
    Label("Wind", 86, 140, 28),
    Label("Object ID", 120, 140, 40),
    Label("World", 166, 140, 30),
    Label("Falloff +-:", 8, 152, 76),
    Label("- - -", 88, 152, 26),
    Edit(1218, 120, 150, 26),
    Spin(1219, 147, 150),
    Edit(1225, 164, 150, 26),
    Spin(1226, 191, 150),
    Label("More Breakthrough:", 8, 164, 76),
    Edit(1199, 86, 162, 19),
    Spin(1200, 105, 162),
    Edit(1202, 120, 162, 26),
    Spin(1203, 147, 162),
    Edit(1208, 164, 162, 26),
    Spin(1227, 191, 162),
    Label("More Wash:", 8, 176, 76),
    Edit(1204, 86, 174, 19),
    Spin(1205, 105, 174),
    Edit(1206, 120, 174, 26),
    Spin(1207, 147, 174),
    Label("- - -", 166, 176, 30),
    Label("Radius Basis:", 8, 188, 76),
    Edit(1214, 86, 186, 19),
    Spin(1215, 105, 186),
    Edit(1216, 120, 186, 26),
    Spin(1217, 147, 186),
    Edit(1230, 164, 186, 26),
    Spin(1231, 191, 186),
    Label("More Sill:", 8, 200, 76),
    Edit(1222, 86, 198, 19),
    Spin(1223, 105, 198),
    Label("- - -", 122, 200, 30),
    Label("- - -", 166, 200, 30),
};

// Sill edge details.
constexpr PvDialogItem kSill[] = {
    Label("Width (in cm):", 4, 6, 60), Edit(1178, 66, 4, 40),  Spin(1179, 107, 4),
    Label("Variation :", 4, 20, 60),   Edit(1161, 66, 18, 40), Spin(1164, 107, 18),
    Label("Wind Dirctn:", 4, 34, 60),  Edit(1182, 66, 32, 40), Spin(1183, 107, 32),
    Label("Spread (deg):", 4, 48, 60), Edit(1196, 66, 46, 40), Spin(1197, 107, 46),
    Label("Length:", 4, 62, 60),       Edit(1198, 66, 60, 40), Spin(1199, 107, 60),
};

// Reuse and store: the reuse mode, the false-colour image file and its name.
constexpr PvDialogItem kReuse[] = {
    Radio(1153, "Regular:      ignore image file, shoot rays", 4, 4, 212, WS_GROUP),
    Radio(1152, "Load From Image File (do not compute rays)", 4, 16, 212),
    Radio(1151, "Create False Colors (R=AO, G= IO)", 4, 28, 212),
    Radio(1155, "V-Ray:         write to vrayextratex render element", 4, 40, 212),
    Radio(1161, "V-Ray:         write false color to vrayextratex  rnd el", 4, 52, 212),
    FileButton(1154, "...", 4, 66, 20, WS_GROUP),
    Text(1157, "none", 28, 68, 188, 8),
    Check(1159, "Add Frame Numbers To Filename (Animation)", 4, 82, 200, kHidden),
    // Loading reads red and green only: the sill edges of a bake are not used.
    Note("(loading uses AO and IO only: no sill edges)", 4, 82, 212),
};

template <typename T, std::size_t N>
constexpr int Count(const T (&)[N]) {
    return static_cast<int>(N);
}

constexpr PvDialogResource kDialogs[] = {
    {kDialogMain, 220, 407, kFont, 8, kMain, Count(kMain)},
    {kDialogExclusion, 220, 50, kFont, 8, kExclusion, Count(kExclusion)},
    {kDialogStreaks, 220, 102, kFont, 8, kStreaks, Count(kStreaks)},
    {kDialogStreakStyle, 220, 216, kFont, 8, kStreakStyle, Count(kStreakStyle)},
    {kDialogSill, 220, 74, kFont, 8, kSill, Count(kSill)},
    {kDialogReuse, 220, 94, kFont, 8, kReuse, Count(kReuse)},
};

}  // namespace

const PvDialogResource* DialogTable() {
    return kDialogs;
}

int DialogTableSize() {
    return Count(kDialogs);
}

}  // namespace patinova
