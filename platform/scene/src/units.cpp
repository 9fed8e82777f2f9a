/*
 * Converts between length units, their short names and their size in millimetres, with one table
 * behind all three lookups so they cannot disagree.
 */
#include "pv/units.h"

#include "pv/text.h"

namespace pv {

namespace {
struct UnitInfo {
    Unit unit;
    const char* name;
    double mm;
};
const UnitInfo kUnits[] = {{Unit::millimetre, "mm", 1.0},
                           {Unit::centimetre, "cm", 10.0},
                           {Unit::metre, "m", 1000.0},
                           {Unit::inch, "in", 25.4},
                           {Unit::foot, "ft", 304.8}};
}  // namespace

// Ignores case through lower(); on an unknown name *unit keeps its old value.
bool parse_unit(const std::string& text, Unit* unit) {
    const std::string name = lower(text);
    for (const UnitInfo& u : kUnits) {
        if (name == u.name) {
            *unit = u.unit;
            return true;
        }
    }
    return false;
}

const char* unit_name(Unit unit) {
    for (const UnitInfo& u : kUnits)
        if (u.unit == unit) return u.name;
    return "cm";
}

double millimetres_per_unit(Unit unit) {
    for (const UnitInfo& u : kUnits)
        if (u.unit == unit) return u.mm;
    // A unit absent from the table counts as a centimetre, matching unit_name's fallback.
    return 10.0;
}

}  // namespace pv
