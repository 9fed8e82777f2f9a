// System units of a scene and their length in millimetres.
//
// Thread safety: pure functions only.
#pragma once

#include <string>

namespace pv {

enum class Unit { millimetre, centimetre, metre, inch, foot };

// "mm", "cm", "m", "in", "ft" (case-insensitive); false for anything else.
bool parse_unit(const std::string& text, Unit* unit);
const char* unit_name(Unit unit);
// Millimetres in one scene unit (cm: 10).
double millimetres_per_unit(Unit unit);
// Scene units in one millimetre, the value the weathering shader's
// "mmToInternal" expects (cm: 0.1).
inline double scene_units_per_millimetre(Unit unit) {
    return 1.0 / millimetres_per_unit(unit);
}

}  // namespace pv
