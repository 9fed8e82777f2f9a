// What a front end needs to draw the host's rollouts: plain records of the
// rollouts, their controls and the message boxes, as the host's material
// editor holds them (see material_editor.h for the editor that fills them and
// takes the user's actions).
//
// Thread safety: plain value types.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "max/max_types.h"

namespace maxhost {

// What a control is, from its window class and the parameter bound to it.
enum class ControlKind {
    Label,         // static text (greyed when disabled)
    GroupBox,      // a frame with a caption around other controls
    Button,        // push button (the procedure acts on a click)
    CheckBox,      // bound to a bool parameter
    RadioButton,   // one button of a radio group bound to an int parameter
    DropDownList,  // items and selection; bound to a list parameter
    Edit,          // the number field of a spinner pair (or a plain text field)
    Spinner,       // the arrows of a spinner pair; value, range and step
    ColorSwatch,   // a colour with alpha
    MapButton,     // picks the sub-map of a map parameter
    FileButton,    // picks the file of a file name parameter
    CustomImage,   // shows an image of an image list
    Other,
};

// Lower-case one-word name: "label", "group", "button", "check", "radio",
// "list", "edit", "spinner", "color", "map", "file", "image", "other".
const char* ControlKindName(ControlKind kind);

// A rectangle in dialog units, from the top-left corner of its rollout.
struct DialogRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// RGB pixels, rows top to bottom, 3 bytes per pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

struct ControlView {
    int id = -1;  // -1 (IDC_STATIC) for labels nobody addresses
    ControlKind kind = ControlKind::Other;
    std::string windowClass;  // "STATIC", "BUTTON", "SpinnerControl", ...
    std::string label;        // the template's text
    std::string text;         // the window text now (a label's text, an edit field's value)
    DialogRect rect;
    bool visible = true;
    bool enabled = true;
    std::string tooltip;  // "" when none

    // The bound parameter; -1 when the control is not bound.
    int param = -1;
    std::string paramName;

    // Spinner and edit pairs: the value (lengths in system units), its text
    // as shown (lengths in display units), range and step. partner is the
    // other control of the pair.
    bool integer = false;
    bool length = false;
    double value = 0.0;
    std::string valueText;
    bool hasRange = false;
    double minimum = 0.0, maximum = 0.0;
    double step = 0.0;  // 0: the host's automatic step
    int partner = -1;

    // Check boxes and radio buttons.
    bool checked = false;
    // Radio buttons: the first control of the group, and the parameter value
    // this button stands for.
    int radioGroup = -1;
    int radioValue = -1;

    // Drop-down lists.
    std::vector<std::string> items;
    int selection = -1;  // -1 none

    // Colour swatches: red, green, blue, alpha (0 .. 1).
    float color[4] = {0, 0, 0, 1};

    // Map buttons: the sub-map's class name ("" when empty) and the button's
    // caption as the host shows it ("None" or the map's name).
    std::string subMapClass;
    std::vector<std::string> subMapKinds;  // what SetSubMap accepts
    // The sub-map's own parameters: internal name and value as text (as
    // SetSubMap takes them back).
    std::vector<std::pair<std::string, std::string>> subMapParams;

    // File buttons: the full file name ("" when none), the file dialog's
    // caption and its type filter ("description|patterns|...").
    std::string fileName;
    std::string fileCaption;
    std::string fileFilter;

    // Custom image controls: the image shown ("" size 0 when none).
    RgbImage image;
};

struct RolloutView {
    MapID id = 0;
    int dialog = 0;  // dialog template id
    std::string title;
    bool open = true;           // expanded
    int width = 0, height = 0;  // dialog units
    std::string font;
    int pointSize = 0;
    std::vector<ControlView> controls;  // template order
};

enum class MessageBoxButtons { Ok, OkCancel, YesNo, Other };

struct MessageBoxView {
    std::uint64_t serial = 0;  // 1, 2, ... in the order the boxes appeared
    std::string text;
    std::string caption;
    UINT type = 0;  // MB_ flags
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
    int answer = 0;  // IDOK, IDCANCEL, ...; 0 while waiting
};

}  // namespace maxhost
