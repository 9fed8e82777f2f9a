// Bitmap resources of the plug-in: the browser icon strip and its mask.
//
// Thread safety: constant data.
#pragma once

#include "win/win_resource.h"

namespace patinova {

constexpr int kIdbBrowserIcons = 218;      // 33 x 11, three 11 x 11 icons
constexpr int kIdbBrowserIconsMask = 219;  // same size

const PvBitmapResource* BitmapTable();
int BitmapTableSize();

}  // namespace patinova
