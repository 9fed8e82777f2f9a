// Whether an object's size is plausible for a part of a building, for files
// that state no unit and are read in the scene's: a model exported in
// millimetres and read as metres is a thousand times too large, and renders
// silently as a speck or a wall filling the frame. Plausible is 5 cm to 5 km
// across (the largest side of the object's bounds).
//
// Thread safety: pure functions.
#pragma once

#include <string>

#include "pv/units.h"

namespace pv {

constexpr double kPlausibleMinMetres = 0.05;
constexpr double kPlausibleMaxMetres = 5000.0;

// The unit that makes an object `size` scene units across plausible when its
// file is read in it, the one nearest to a 10 m building; false when no unit
// does.
bool plausible_unit(double size, Unit* unit);

// "" when `size` scene units across is plausible; otherwise the warning:
// "'house' is 12000 m across (12000 scene units of m), implausible for a
// building part (5 cm to 5 km); the file states no unit: if it is in mm,
// give its object "unit": "mm" (12 m across)".
std::string implausible_size_warning(const std::string& object, double size, Unit scene_unit);

}  // namespace pv
