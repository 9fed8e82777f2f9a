// Device-independent bitmaps loaded from a module's bitmap resources.
//
// A module publishes its bitmap resources through the exported table
// "PvBitmapResources" (see win_resource.h).
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>

#include "win/win_module.h"
#include "win/win_types.h"

struct HBITMAP__;
typedef HBITMAP__* HBITMAP;

// The bitmap resource id of module; null when missing.
HBITMAP LoadBitmapA(HINSTANCE module, UINT id);
BOOL DeleteObject(HBITMAP bitmap);
// Size and 24-bit pixels (rows top to bottom, blue-green-red); false for null.
BOOL GetBitmapSize(HBITMAP bitmap, int* width, int* height);
const std::uint8_t* GetBitmapPixels(HBITMAP bitmap);
