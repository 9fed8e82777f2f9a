// Setting a map parameter from what a user typed, as the host's controls do:
// the parameter is found by its internal name, the text is read in the unit
// the user sees (lengths through the unit parser: "50cm", "20in", "6'4\"";
// a bare number is in the display unit), and a value outside the
// parameter's range is refused. Values written by presets and files do not
// come through here; they are set unchecked with IParamBlock2::SetValue.
//
// Accepted texts: float "0.5"; int "12"; bool "1"/"0"/"on"/"off"/"true"/
// "false"; list parameters the 0-based item position or the item's text;
// colour "r g b [a]" (commas allowed); file names and strings as given. Map
// parameters are assigned with maps, not texts.
//
// Thread safety: main thread only.
#pragma once

#include <string>

#include "max/param_block2.h"

namespace maxhost {

// Index of the parameter with this internal name (exact, else ignoring
// case); -1 when the block has none.
int FindParamIndex(IParamBlock2* block, const std::string& name);

// False, with a text naming the parameter (and its range when the value is
// outside it), when the name is unknown, the text is not a value of the
// parameter's type, or the value lies outside the range; nothing is changed then.
bool SetParamFromText(IParamBlock2* block, const std::string& name, const std::string& text,
                      TimeValue t, std::string* error);

// A number as typed into a numeric field of parameter d, in the unit the
// user sees (lengths with an optional unit), without the range check and
// without rounding for whole-number parameters. False with a text naming the
// parameter when the text is no such number.
bool ParseParamNumber(const ParamDef& d, const std::string& text, double* value,
                      std::string* error);

// The value as the user would see it (lengths in display units).
std::string ParamValueText(IParamBlock2* block, ParamID id, TimeValue t);

// True for a parameter whose value is a length: shown and typed in the
// display unit.
bool IsLengthParam(const ParamDef& d);

// A number as "%g" writes it, with a '.' for the decimal point whatever the
// process locale.
std::string NumberText(double v);

// A number of parameter d as messages show it: lengths in the display unit
// ("-5cm", "1e+07cm"), whole-number parameters exactly ("10000000"), other
// numbers as NumberText ("0.05").
std::string ShownNumber(const ParamDef& d, double v);

// The one message for a number outside d's range, every number shown by
// ShownNumber: "what: -5cm is outside the range 0cm to 1e+07cm". what is
// usually the parameter's internal name.
std::string OutsideRangeText(const ParamDef& d, const std::string& what, double value);

// "0cm to 1e+07cm": d's range as OutsideRangeText shows it.
std::string RangeText(const ParamDef& d);

}  // namespace maxhost
