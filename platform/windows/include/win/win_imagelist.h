// Common-control image lists: equally sized images kept side by side in one
// bitmap, with an optional mask.
//
// Thread safety: main thread only.
#pragma once

#include "win/win_bitmap.h"
#include "win/win_types.h"

struct IMAGELIST_;
typedef IMAGELIST_* HIMAGELIST;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;

struct IMAGEINFO {
    HBITMAP hbmImage = nullptr;  // the list's bitmap (owned by the list)
    HBITMAP hbmMask = nullptr;
    int Unused1 = 0;
    int Unused2 = 0;
    RECT rcImage;  // the image's place in hbmImage
};

// A new empty list of cx x cy images; null on failure. The images are kept
// at 24 bits per pixel.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// Adds the images of a strip: one per cx columns (at least one), each the
// strip's top cy rows (black where the strip is smaller). Index of the first
// added image, -1 on failure.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// Replaces image index as ImageList_Add would make it.
BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
BOOL ImageList_GetImageInfo(HIMAGELIST list, int index, IMAGEINFO* info);
