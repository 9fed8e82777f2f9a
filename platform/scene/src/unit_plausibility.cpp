/*
 * Checks whether a size read in some unit gives a believable length for a building part, and words
 * a warning when it does not. The warning converts the size with the scene's unit and, if that
 * fails the range test, asks plausible_unit for a better reading to suggest.
 */
#include "pv/unit_plausibility.h"

#include <cmath>
#include <cstdio>

namespace pv {

namespace {

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

// A length in metres as a person reads it: mm, cm, m or km.
std::string length_text(double metres) {
    if (metres < 0.01) return number(metres * 1000.0) + " mm";
    if (metres < 1.0) return number(metres * 100.0) + " cm";
    if (metres < 1000.0) return number(metres) + " m";
    return number(metres / 1000.0) + " km";
}

bool plausible(double metres) {
    return metres >= kPlausibleMinMetres && metres <= kPlausibleMaxMetres;
}

}  // namespace

// Among the units that pass the range test, picks the one whose length is nearest 10 m by ratio.
// For 3000, millimetres give 3 m (log distance 1.20) and centimetres 30 m (1.10), so centimetres
// win. Without a match *unit is left untouched.
bool plausible_unit(double size, Unit* unit) {
    const Unit units[] = {Unit::millimetre, Unit::centimetre, Unit::metre, Unit::inch,
                          Unit::foot};
    bool found = false;
    double best = 0.0;
    for (Unit u : units) {
        const double metres = size * millimetres_per_unit(u) / 1000.0;
        if (!plausible(metres)) continue;
        const double distance = std::fabs(std::log(metres / 10.0));
        if (!found || distance < best) {
            found = true;
            best = distance;
            *unit = u;
        }
    }
    return found;
}

std::string implausible_size_warning(const std::string& object, double size, Unit scene_unit) {
    const double metres = size * millimetres_per_unit(scene_unit) / 1000.0;
    // Written as a negation so that NaN, like zero and negative sizes, gives no warning.
    if (!(size > 0.0) || plausible(metres)) return std::string();
    std::string text = "'" + object + "' is " + length_text(metres) + " across (" + number(size) +
                       " " + unit_name(scene_unit) +
                       "), implausible for a building part (5 cm to 5 km); the file states no "
                       "unit and is read in the scene's";
    Unit u = scene_unit;
    if (plausible_unit(size, &u) && u != scene_unit)
        text += std::string(": if it is in ") + unit_name(u) + ", give its object \"unit\": \"" +
                unit_name(u) + "\" (" +
                length_text(size * millimetres_per_unit(u) / 1000.0) + " across)";
    return text;
}

}  // namespace pv
