// Bitmaps: loaded from a module's bitmap resources, or made as
// device-independent sections whose pixels the caller writes directly; rows
// read back as 24- or 32-bit pixels (GetDIBits).
//
// A module publishes its bitmap resources through its resource table (see
// win_resource.h), as plain pixels or as device-independent bitmaps.
//
// Pixel layout of device-independent bitmaps: blue, green, red (and a fourth
// byte at 32 bits); rows padded to 4 bytes; a positive height stores the rows
// bottom-up (the first row in memory is the bottom row), a negative height
// top-down.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>

#include "win/win_module.h"
#include "win/win_types.h"
#include "win/win_window.h"

struct HBITMAP__;
typedef HBITMAP__* HBITMAP;
struct HDC__;
typedef HDC__* HDC;
typedef std::uint8_t BYTE;

constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD BI_RGB = 0;

#pragma pack(push, 2)
struct BITMAPINFOHEADER {
    DWORD biSize = 40;
    LONG biWidth = 0;
    LONG biHeight = 0;  // > 0 bottom-up, < 0 top-down
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = BI_RGB;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the header of a stored bitmap is 40 bytes");

struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 1;
    WORD bmBitsPixel = 0;
    void* bmBits = nullptr;  // pixel memory of a section, else null
};

// Bytes of one row of width pixels at bits per pixel, padded to 4.
inline int DibStride(int width, int bits) {
    return ((width * bits + 31) / 32) * 4;
}

// The bitmap resource id of module (24 bits per pixel); null when missing or
// malformed.
HBITMAP LoadBitmapA(HINSTANCE module, UINT id);
// Frees a bitmap made by LoadBitmapA or CreateDIBSection; false for null.
BOOL DeleteObject(HBITMAP bitmap);
// Size, bits per pixel and (sections) pixel memory; sizeof(BITMAP) bytes
// written, 0 for null.
int GetObjectA(HBITMAP bitmap, int size, void* out);

// The screen's device context (a window's is the screen's).
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

// A section of bmi's width, height (sign as above) and bit count (24 or 32),
// uncompressed, pixels zeroed; *bits receives its pixel memory, valid until
// the bitmap is deleted. Null (and *bits null) for other formats. section
// must be null.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// Reads lines rows of bitmap, from scan line start on (counted from the
// bottom when bmi's height is positive, from the top when negative), into
// bits in bmi's format: its bit count (24 or 32; the fourth byte 0) and width
// (pixels beyond the bitmap's width are 0). With bits null only bmi's header
// is filled in with the bitmap's size and bit count. Returns the number of
// rows copied; 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* bmi,
              UINT usage);
