// The plug-in's string table (string resources by number).
//
// Thread safety: constant data.
#pragma once

#include "win/win_resource.h"

namespace patinova {

const PvStringResource* StringTable();
int StringTableSize();

// Text of the heading line that separates the two groups of main presets
// (item 31 of the preset list).
constexpr int kIdsPresetSeparator = 399;

}  // namespace patinova
