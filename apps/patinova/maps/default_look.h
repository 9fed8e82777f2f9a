// The command line's built-in look: what a new weathering map renders like
// when the user gives no saved defaults, whichever renderer path renders it
// (mentalray, vray, scanline) and whatever map options are given:
//
//   preset   "Street": a flat cone of probes along the surface darkens the
//            concave corners where a building collects dirt: the foot of
//            the walls on the ground or sidewalk, window and door reveals,
//            stairs and the underside of ledges (upward probes alone, as
//            below sills, leave the wall-to-ground corner clean)
//   Clean    0.86 0.82 0.75 (a light plaster)
//   Dirt     0.22 0.19 0.16 (dark enough for the corners to read)
//   Samples  32 (also under V-Ray, where a new map would start with 64)
//
// It is applied to new maps only, right after the plug-in's creation
// defaults, and only when those are the built-in ones: once "Save Defaults"
// has stored defaults in patinova.ini, new maps start with them instead.
// --preset replaces the look's preset (its colours and samples stay unless
// the preset sets them); --map and --submap come after it.
//
// Thread safety: main thread only.
#pragma once

#include <string>
#include <vector>

class Texmap;

namespace patinova_maps {

class PluginBridge;

struct DefaultLook {
    std::string preset;               // entry name in the preset list
    std::vector<std::string> params;  // "Name=value" by internal name
};
const DefaultLook& default_look();

// The defaults file patinova.ini in the host's configuration directory.
std::string defaults_file();

// Whether new maps take the saved defaults of patinova.ini in the host's
// configuration directory (its "IGNOREALLDEFAULTVALUES" switch is 0).
bool saved_defaults_apply();

// Applies the look to a new map: the parameters, then the look's preset
// unless with_preset is false (the user picked one).
bool apply_default_look(PluginBridge& bridge, Texmap* map, bool with_preset, std::string* error);

}  // namespace patinova_maps
