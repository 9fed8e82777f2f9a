// Common-control image lists: a strip of equally sized icons with a mask.
//
// Thread safety: main thread only.
#pragma once

#include "win/win_bitmap.h"
#include "win/win_types.h"

struct IMAGELIST_;
typedef IMAGELIST_* HIMAGELIST;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR24 = 0x0018;

// A new empty list of cx x cy icons; null on failure.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// Adds the icons of a strip (its width divided by the icon width); index of
// the first added icon, -1 on failure.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
int ImageList_GetImageCount(HIMAGELIST list);
