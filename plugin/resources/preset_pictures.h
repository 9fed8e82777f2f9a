// The preview pictures of the main presets (and resource 222): bitmap
// resources of 278 x 132 pixels, 24 bits per pixel, stored bottom-up.
//
// Thread safety: constant data.
#pragma once

#include "win/win_resource.h"

namespace patinova {

const PvDibResource* PresetPictureTable();
int PresetPictureTableSize();

}  // namespace patinova
