// Unit settings of the scene and the length-text parser (in the core, so the
// host's settings are the ones every plug-in sees).
#include "max/units.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int g_systemType = UNITS_INCHES;
float g_systemScale = 1.0f;
int g_displayType = UNITDISP_GENERIC;
int g_metricDisp = UNIT_METRIC_DISP_CM;

// Only blanks and tabs are skipped; a line break counts as other text and makes
// DecodeUniverseValue fail.
const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// Parses a decimal number in the "C" notation, independent of the process
// locale; false when no digits are found.
bool ParseNumber(const char*& p, double& out) {
    // Works on a copy, so p does not move when no number is found.
    const char* s = p;
    std::string buf;
    if (*s == '+' || *s == '-') buf += *s++;
    bool digits = false;
    while (std::isdigit(static_cast<unsigned char>(*s))) {
        buf += *s++;
        digits = true;
    }
    if (*s == '.') {
        buf += *s++;
        while (std::isdigit(static_cast<unsigned char>(*s))) {
            buf += *s++;
            digits = true;
        }
    }
    if (!digits) return false;
    // The exponent is taken only if a digit follows, directly or after a sign. In "2e" the letter
    // is left for the unit parser, which finds no such unit.
    if ((*s == 'e' || *s == 'E') &&
        (std::isdigit(static_cast<unsigned char>(s[1])) ||
         ((s[1] == '+' || s[1] == '-') && std::isdigit(static_cast<unsigned char>(s[2]))))) {
        buf += *s++;
        if (*s == '+' || *s == '-') buf += *s++;
        while (std::isdigit(static_cast<unsigned char>(*s))) buf += *s++;
    }
    // Integer and fraction parts by hand: strtod would follow the locale.
    double mant = 0.0, scale = 1.0;
    int exp = 0;
    std::size_t i = 0;
    bool neg = false;
    // At least one digit was found, so buf is not empty here.
    if (buf[i] == '+' || buf[i] == '-') neg = buf[i++] == '-';
    for (; i < buf.size() && std::isdigit(static_cast<unsigned char>(buf[i])); ++i)
        mant = mant * 10.0 + (buf[i] - '0');
    if (i < buf.size() && buf[i] == '.') {
        for (++i; i < buf.size() && std::isdigit(static_cast<unsigned char>(buf[i])); ++i) {
            // For "2.54" the scale goes to 0.1 and then 0.01, and mant grows from 2 to 2.5 to
            // 2.54.
            scale *= 0.1;
            mant += (buf[i] - '0') * scale;
        }
    }
    if (i < buf.size() && (buf[i] == 'e' || buf[i] == 'E')) exp = std::atoi(buf.c_str() + i + 1);
    out = (neg ? -mant : mant) * std::pow(10.0, exp);
    p = s;
    return true;
}

// Millimetres of one unit named by the text at p (advanced past it); 0 when
// no unit is there.
double UnitAt(const char*& p) {
    struct U {
        const char* name;
        double mm;
    };
    static const U units[] = {{"mm", 1.0},   {"cm", 10.0}, {"km", 1.0e6},
                              {"m", 1000.0}, {"in", 25.4}, {"\"", 25.4},
                              {"ft", 304.8}, {"'", 304.8}, {"mi", 1609344.0}};
    // Case is ignored, so "MM" is read as millimetres, not as a larger unit.
    for (const U& u : units) {
        std::size_t n = std::strlen(u.name);
        if (strncasecmp(p, u.name, n) == 0) {
            // "m" must not swallow "mi"/"mm"; the list order handles that, and a
            // unit must not run into further letters ("meter" is not "m").
            char next = p[n];
            // Both tests must hold, so the quote marks for feet and inches may be followed by
            // anything, as in 6'4.
            if (std::isalpha(static_cast<unsigned char>(u.name[0])) &&
                std::isalpha(static_cast<unsigned char>(next)))
                continue;
            p += n;
            return u.mm;
        }
    }
    // Zero can serve as the sign for no unit because the table holds only positive sizes.
    return 0.0;
}

// An unknown metric setting falls back to centimetres, as the suffix in FormatUniverseValue does.
// Display types other than metric and US use the system unit itself.
double DisplayUnitMillimetres() {
    switch (g_displayType) {
        case UNITDISP_METRIC:
            switch (g_metricDisp) {
                case UNIT_METRIC_DISP_MM:
                    return 1.0;
                case UNIT_METRIC_DISP_M:
                    return 1000.0;
                case UNIT_METRIC_DISP_KM:
                    return 1.0e6;
                default:
                    return 10.0;
            }
        case UNITDISP_US:
            return 25.4;
        default:
            return GetSystemUnitMillimetres();
    }
}

}  // namespace

// An unknown type gives 0, which SetSystemUnitInfo uses to refuse it.
double UnitTypeInMillimetres(int type) {
    switch (type) {
        case UNITS_INCHES:
            return 25.4;
        case UNITS_FEET:
            return 304.8;
        case UNITS_MILES:
            return 1609344.0;
        case UNITS_MILLIMETERS:
            return 1.0;
        case UNITS_CENTIMETERS:
            return 10.0;
        case UNITS_METERS:
            return 1000.0;
        case UNITS_KILOMETERS:
            return 1.0e6;
        default:
            return 0.0;
    }
}

void GetSystemUnitInfo(int* type, float* scale) {
    if (type) *type = g_systemType;
    if (scale) *scale = g_systemScale;
}

bool SetSystemUnitInfo(int type, float scale) {
    // Both values are checked before either is stored, so a refused call changes nothing. The
    // system unit thus stays above zero, which the divisions in DecodeUniverseValue and
    // DisplayUnitMillimetres' callers need. The negated comparison also catches NaN.
    if (UnitTypeInMillimetres(type) <= 0.0 || !(scale > 0.0f) || !std::isfinite(scale))
        return false;
    g_systemType = type;
    g_systemScale = scale;
    return true;
}

// The scale multiplies the unit: feet with a scale of 2 give 609.6 mm.
double GetSystemUnitMillimetres() {
    return UnitTypeInMillimetres(g_systemType) * g_systemScale;
}

int GetUnitDisplayType() {
    return g_displayType;
}
void SetUnitDisplayType(int type) {
    g_displayType = type;
}
int GetMetricDisp() {
    return g_metricDisp;
}
void SetMetricDisp(int metricDisp) {
    g_metricDisp = metricDisp;
}

// Converts text to system units by way of millimetres. With inches at scale 1, "10cm" is 100 mm
// and gives about 3.937. Every failure returns 0, so only the valid flag tells a failure from a
// real zero.
float DecodeUniverseValue(const char* text, BOOL* valid) {
    if (valid) *valid = FALSE;
    if (text == nullptr) return 0.0f;
    const char* p = SkipBlanks(text);
    double number = 0.0;
    if (!ParseNumber(p, number)) return 0.0f;
    p = SkipBlanks(p);
    double unitMm = UnitAt(p);
    double mm;
    // A bare number is taken in the display unit, the same one FormatUniverseValue writes.
    if (unitMm == 0.0) {
        mm = number * DisplayUnitMillimetres();
    } else {
        mm = number * unitMm;
        p = SkipBlanks(p);
        // The exact comparison works because UnitAt returns the table's own constant. For 6'4" the
        // sum is 1828.8 + 101.6 = 1930.4 mm, or 76 inches.
        if (unitMm == 304.8 && *p != '\0') {
            // Feet followed by inches: 6'4" or 6'4 (same sign as the feet).
            double inches = 0.0;
            if (!ParseNumber(p, inches)) return 0.0f;
            p = SkipBlanks(p);
            double u = UnitAt(p);
            // The second number may have no unit or the inch unit; 6'4cm is refused.
            if (u != 0.0 && u != 25.4) return 0.0f;
            mm += (number < 0.0 ? -std::fabs(inches) : std::fabs(inches)) * 25.4;
            p = SkipBlanks(p);
        }
    }
    // Leftover text makes the whole input invalid, so "5 meter" fails instead of being read as 5.
    if (*p != '\0') return 0.0f;
    double sys = GetSystemUnitMillimetres();
    double v = mm / sys;
    // The limit lies just below the largest float, so the cast at the end cannot overflow.
    if (!std::isfinite(v) || std::fabs(v) > 3.0e38) return 0.0f;
    if (valid) *valid = TRUE;
    return static_cast<float>(v);
}

std::string FormatUniverseValue(float value) {
    double mm = static_cast<double>(value) * GetSystemUnitMillimetres();
    char buf[64];
    const char* suffix = "";
    double shown = mm / DisplayUnitMillimetres();
    if (g_displayType == UNITDISP_METRIC) {
        // The metric setting is used directly as the index, so the order of the names must match
        // the values of the UNIT_METRIC_DISP constants.
        static const char* names[] = {"mm", "cm", "m", "km"};
        suffix = names[(g_metricDisp >= 0 && g_metricDisp <= 3) ? g_metricDisp : 1];
    } else if (g_displayType == UNITDISP_US) {
        suffix = "\"";
    }
    // %g keeps six significant digits, so reading the text back can lose precision: 1234567 is
    // written as 1.23457e+06, a form ParseNumber accepts.
    std::snprintf(buf, sizeof buf, "%g%s", shown, suffix);
    // %g follows the locale's decimal point; lengths are shown with a point.
    for (char* c = buf; *c; ++c)
        if (*c == ',') *c = '.';
    return buf;
}
