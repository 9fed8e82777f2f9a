// The command line's built-in look: what a new weathering map renders like
// when the user gives no saved defaults, whichever renderer path renders it
// (mentalray, vray, scanline) and whatever map options are given:
//
//   preset   "Below Bench (Strong)": dirt collected below sills, ledges and
//            the balcony by upward probes, with strong built-in streaks
//   Clean    0.86 0.82 0.75 (a light plaster)
//   Dirt     0.3 0.26 0.22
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
