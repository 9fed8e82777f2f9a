// The plug-in's dialog templates: the six rollouts of the map, each with its
// controls, their ids, classes, texts, places and sizes in dialog units.
//
// Thread safety: constant data.
#pragma once

#include "win/win_resource.h"

namespace patinova {

constexpr int kDialogMain = 115;
constexpr int kDialogExclusion = 111;
constexpr int kDialogStreaks = 117;
constexpr int kDialogStreakStyle = 118;
constexpr int kDialogSill = 119;
constexpr int kDialogReuse = 116;

const PvDialogResource* DialogTable();
int DialogTableSize();

}  // namespace patinova
