// The plug-in's dialog templates: the six rollouts of the map, each with its
// controls, their ids (wire_ids.h), classes, texts, places and sizes in
// dialog units.
//
// Thread safety: constant data.
#pragma once

#include "win/win_resource.h"

namespace patinova {

const PvDialogResource* DialogTable();
int DialogTableSize();

}  // namespace patinova
