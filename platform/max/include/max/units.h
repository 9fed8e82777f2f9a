// Unit services: the scene's system unit, the unit display, and the
// conversion of length texts ("1mm", "50cm", "20in", "20\"", "6'4\"") into
// system units.
//
// The system unit is a scene setting of the host (SetSystemUnitInfo); the
// display type decides how unitless texts are read and how lengths are shown.
//
// Thread safety: the settings are changed on the main thread only; the
// conversions read them and may run on any thread while nobody writes.
#pragma once

#include <string>

#include "max/max_types.h"

// Unit display types.
constexpr int UNITDISP_GENERIC = 0;
constexpr int UNITDISP_METRIC = 1;
constexpr int UNITDISP_US = 2;
constexpr int UNITDISP_CUSTOM = 3;

// System unit types.
constexpr int UNITS_INCHES = 0;
constexpr int UNITS_FEET = 1;
constexpr int UNITS_MILES = 2;
constexpr int UNITS_MILLIMETERS = 3;
constexpr int UNITS_CENTIMETERS = 4;
constexpr int UNITS_METERS = 5;
constexpr int UNITS_KILOMETERS = 6;

// Metric display sub-type: which metric unit unitless texts and shown values use.
constexpr int UNIT_METRIC_DISP_MM = 0;
constexpr int UNIT_METRIC_DISP_CM = 1;
constexpr int UNIT_METRIC_DISP_M = 2;
constexpr int UNIT_METRIC_DISP_KM = 3;

// The system unit: one system unit is scale units of type.
// Default: 1 inch (the host's factory setting).
void GetSystemUnitInfo(int* type, float* scale);
// False (and no change) for an unknown type or a scale that is not > 0.
bool SetSystemUnitInfo(int type, float scale);
// Length of one unit of type, in millimetres.
double UnitTypeInMillimetres(int type);
// Millimetres per system unit.
double GetSystemUnitMillimetres();

int GetUnitDisplayType();
void SetUnitDisplayType(int type);
int GetMetricDisp();
void SetMetricDisp(int metricDisp);

// A length text in system units. Accepted: a decimal number (sign, digits,
// point, exponent) followed by an optional unit: mm, cm, m, km, in or ",
// ft or ', mi; feet and inches combined as 6'4" or 6'4. Blanks around the
// number and unit are allowed, case is ignored. Without a unit the number is
// in the display unit (system units when the display is generic). When the
// text is not a length, *valid is FALSE and the result 0.
float DecodeUniverseValue(const char* text, BOOL* valid = nullptr);
// A length in system units as a text in the display unit ("50cm", "20\"").
std::string FormatUniverseValue(float value);
