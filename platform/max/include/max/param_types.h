// Parameter types, control kinds and the value carrier of parameter blocks.
//
// Thread safety: plain value types.
#pragma once

#include <string>

#include "max/color.h"
#include "max/point3.h"

class Texmap;

enum ParamType2 {
    TYPE_FLOAT = 0,
    TYPE_INT = 1,
    TYPE_RGBA = 2,  // Color: red, green, blue
    TYPE_POINT3 = 3,
    TYPE_BOOL = 4,   // stored as int, 0 or 1
    TYPE_ANGLE = 5,  // float, radians
    TYPE_PCNT_FRAC = 6,
    TYPE_WORLD = 7,  // float length in system units
    TYPE_STRING = 8,
    TYPE_FILENAME = 9,  // text naming a file
    TYPE_TEXMAP = 10,   // reference to a texture map, possibly empty
    TYPE_FRGBA = 11,    // AColor: red, green, blue, alpha
};

// Whether a type is held as float, int, colour, text or map.
enum class ValueKind { Float, Int, Color, Point, Text, Map };

constexpr ValueKind KindOf(ParamType2 t) {
    switch (t) {
        case TYPE_INT:
        case TYPE_BOOL:
            return ValueKind::Int;
        case TYPE_RGBA:
        case TYPE_FRGBA:
            return ValueKind::Color;
        case TYPE_POINT3:
            return ValueKind::Point;
        case TYPE_STRING:
        case TYPE_FILENAME:
            return ValueKind::Text;
        case TYPE_TEXMAP:
            return ValueKind::Map;
        default:
            return ValueKind::Float;
    }
}

// Rollout control bound to a parameter.
enum ControlType2 {
    TYPE_NO_CONTROL = 0,  // only code changes the parameter
    TYPE_SPINNER,         // edit field + spinner
    TYPE_SINGLECHEKBOX,   // check box
    TYPE_COLORSWATCH,     // colour swatch (with alpha for TYPE_FRGBA)
    TYPE_TEXMAPBUTTON,    // map button picking the sub-map
    TYPE_FILEOPENBUTTON,  // button opening the file dialog
    TYPE_INTLISTBOX,      // drop-down list of items with int values
    TYPE_RADIO,           // radio buttons; value = 0-based position
};

// Edit type of a spinner.
enum EditSpinnerType {
    EDITTYPE_NONE = 0,
    EDITTYPE_INT,
    EDITTYPE_FLOAT,
    EDITTYPE_UNIVERSE,      // length in system units, shown in display units
    EDITTYPE_POS_UNIVERSE,  // non-negative length
};

// Spinner step "automatic".
constexpr float SPIN_AUTOSCALE = -1.0f;

// One parameter value of any type. Which field holds the value follows the
// parameter's type (KindOf); the others are ignored.
struct PB2Value {
    int i = 0;
    float f = 0.0f;
    AColor c;
    Point3 p;
    Texmap* m = nullptr;
    std::string s;

    static PB2Value Int(int v) {
        PB2Value x;
        x.i = v;
        return x;
    }
    static PB2Value Float(float v) {
        PB2Value x;
        x.f = v;
        return x;
    }
    static PB2Value Colour(AColor v) {
        PB2Value x;
        x.c = v;
        return x;
    }
    static PB2Value Text(const std::string& v) {
        PB2Value x;
        x.s = v;
        return x;
    }
    static PB2Value Map(Texmap* v) {
        PB2Value x;
        x.m = v;
        return x;
    }
};
