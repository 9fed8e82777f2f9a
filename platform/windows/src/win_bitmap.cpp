/*
 * Implements Win32 bitmaps and image lists in plain memory. Pixels come from module resources
 * through LoadBitmapA or are written by the caller into a CreateDIBSection bitmap, and GetDIBits
 * reads them out in the layout the caller asks for. An image list holds two wide bitmaps, one for
 * images and one for masks, which ImageList_Add lengthens and fills through CopyBlock. Adding
 * copies the pixels, so the caller still owns its bitmaps. ImageList_GetImageInfo, in contrast,
 * returns pointers to bitmaps inside the list, which must not go to DeleteObject.
 */
#include "win/win_bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "win/win_imagelist.h"
#include "win/win_resource.h"

// Every bitmap is kept as a device-independent bitmap: rows bottom-up,
// padded to 4 bytes, 24 or 32 bits per pixel.
struct HBITMAP__ {
    int width = 0;
    int height = 0;
    int bits = 24;
    // Bytes from one row to the next, padding included: 3 pixels of 24 bits fill 9 bytes and take
    // 12.
    int stride = 0;
    // Set by CreateDIBSection alone; it decides whether GetObjectA reveals the pixel address.
    bool section = false;
    std::vector<std::uint8_t> pixels;

    // Row y counted from the top.
    std::uint8_t* Row(int y) {
        // The top row lies last in memory: with height 4, Row(0) starts at 3 * stride. y must be
        // within 0 and height - 1, as nothing checks it here.
        return pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride;
    }
    const std::uint8_t* Row(int y) const {
        return pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride;
    }
};

// Holds no state; the functions that take a device context never read from it.
struct HDC__ {};

struct IMAGELIST_ {
    int cx = 0, cy = 0;
    bool masked = false;
    int count = 0;
    HBITMAP__ image;  // count images side by side
    // Kept the same size as image even without ILC_MASK, so one index finds the same columns in
    // both; masked only controls whether ImageList_GetImageInfo returns it.
    HBITMAP__ mask;
};

namespace {

HBITMAP NewBitmap(int width, int height, int bits) {
    auto* b = new HBITMAP__();
    b->width = width;
    b->height = height;
    b->bits = bits;
    b->stride = DibStride(width, bits);
    b->pixels.assign(static_cast<std::size_t>(b->stride) * height, 0);
    return b;
}

// Keeps the upper left part of b at its colour depth and makes new area black. The pixels move to
// a new buffer, so addresses into the old one become invalid.
void Resize(HBITMAP__& b, int width, int height) {
    HBITMAP__ n;
    n.width = width;
    n.height = height;
    n.bits = b.bits;
    n.stride = DibStride(width, b.bits);
    n.pixels.assign(static_cast<std::size_t>(n.stride) * height, 0);
    const int bpp = b.bits / 8;
    const int keep = std::min(width, b.width);
    // Rows are copied one by one because stride and bottom-up position change with the size. An
    // empty bitmap has keep 0 and no rows to read.
    if (keep > 0)
        for (int y = 0; y < height && y < b.height; ++y)
            std::memcpy(n.Row(y), b.Row(y), static_cast<std::size_t>(keep) * bpp);
    b = std::move(n);
}

// Pixel (x, y from the top) as blue, green, red; black outside.
void PixelAt(const HBITMAP__& b, int x, int y, std::uint8_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    if (x < 0 || y < 0 || x >= b.width || y >= b.height) return;
    const std::uint8_t* p = b.Row(y) + static_cast<std::size_t>(x) * (b.bits / 8);
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
}

// Copies the cx x cy block of src at (sx, 0) into dst at (dx, 0); pixels
// outside src are black. Rows of 24-bit bitmaps are copied whole (image
// lists are filled with many pictures when a rollout opens).
void CopyBlock(const HBITMAP__& src, int sx, HBITMAP__& dst, int dx, int cx, int cy) {
    // The caller must make sure that columns dx to dx + cx - 1 exist in dst; only its height is
    // checked below.
    const int dbpp = dst.bits / 8, sbpp = src.bits / 8;
    // Columns 0 <= x < cx with src pixels: x0 <= x < x1.
    const int x0 = std::min(cx, std::max(0, -sx));
    // Example: a picture 10 wide put into a 16 wide slot with sx 0 gives x0 = 0 and x1 = 10, so
    // columns 10 to 15 turn black. The outer max keeps the span from becoming negative when the
    // block lies wholly outside src.
    const int x1 = std::max(x0, std::min(cx, src.width - sx));
    for (int y = 0; y < cy && y < dst.height; ++y) {
        std::uint8_t* d = dst.Row(y) + static_cast<std::size_t>(dx) * dbpp;
        const bool inside = y < src.height && x1 > x0;
        // For a row without source pixels both ends become cx, so the first black call fills the
        // whole row and the second does nothing.
        const int a = inside ? x0 : cx, b = inside ? x1 : cx;
        auto black = [&](int from, int to) {
            for (int x = from; x < to; ++x) {
                std::uint8_t* p = d + static_cast<std::size_t>(x) * dbpp;
                p[0] = p[1] = p[2] = 0;
            }
        };
        black(0, a);
        if (a < b) {
            const std::uint8_t* s = src.Row(y) + static_cast<std::size_t>(sx + a) * sbpp;
            if (sbpp == 3 && dbpp == 3) {
                std::memcpy(d + static_cast<std::size_t>(a) * 3, s,
                            static_cast<std::size_t>(b - a) * 3);
            } else {
                // With a 32-bit bitmap on either side the pixel sizes differ, so just the three
                // colour bytes are copied and a fourth byte is stepped over.
                for (int x = a; x < b; ++x, s += sbpp) {
                    std::uint8_t* p = d + static_cast<std::size_t>(x) * dbpp;
                    p[0] = s[0];
                    p[1] = s[1];
                    p[2] = s[2];
                }
            }
        }
        black(b, cx);
    }
}

// r.bgr holds rows from the top down without padding, whereas the bitmap is bottom-up and padded,
// so each row is placed separately. LoadBitmapA has already checked the pointer and sizes.
HBITMAP FromPixels(const PvBitmapResource& r) {
    HBITMAP b = NewBitmap(r.width, r.height, 24);
    for (int y = 0; y < r.height; ++y)
        std::memcpy(b->Row(y), r.bgr + static_cast<std::size_t>(y) * r.width * 3,
                    static_cast<std::size_t>(r.width) * 3);
    return b;
}

// Accepts uncompressed 24 and 32-bit images and gives a 24-bit bitmap, dropping the fourth byte of
// each pixel. Other formats, bad sizes or truncated data give null before anything is allocated.
HBITMAP FromDib(const PvDibResource& r) {
    if (r.dib == nullptr || r.size < sizeof(BITMAPINFOHEADER)) return nullptr;
    BITMAPINFOHEADER h;
    // Copied out because the resource bytes need not be aligned for the struct.
    std::memcpy(&h, r.dib, sizeof h);
    if (h.biSize != 40 || h.biCompression != BI_RGB || h.biPlanes != 1) return nullptr;
    if (h.biBitCount != 24 && h.biBitCount != 32) return nullptr;
    const bool topDown = h.biHeight < 0;
    const int width = h.biWidth;
    const int height = topDown ? -h.biHeight : h.biHeight;
    if (width <= 0 || height <= 0 || width > 65536 || height > 65536) return nullptr;
    const int stride = DibStride(width, h.biBitCount);
    // Pixels are taken to start right after the 40-byte header. An image of 100 x 10 at 24 bits
    // has stride 300 and needs 3040 bytes. The product is formed as size_t because the largest
    // allowed sizes exceed 32 bits.
    if (r.size < 40 + static_cast<std::size_t>(stride) * height) return nullptr;
    HBITMAP b = NewBitmap(width, height, 24);
    const int bpp = h.biBitCount / 8;
    for (int y = 0; y < height; ++y) {  // y from the top
        // With 4 rows, the top row is stored row 0 in a top-down image and stored row 3 in a
        // bottom-up one.
        const int stored = topDown ? y : height - 1 - y;
        const std::uint8_t* s = r.dib + 40 + static_cast<std::size_t>(stored) * stride;
        std::uint8_t* d = b->Row(y);
        if (bpp == 3)
            std::memcpy(d, s, static_cast<std::size_t>(width) * 3);
        else
            for (int x = 0; x < width; ++x) std::memcpy(d + x * 3, s + x * bpp, 3);
    }
    return b;
}

}  // namespace

HBITMAP LoadBitmapA(HINSTANCE module, UINT id) {
    const PvResourceTable* table = GetResourceTable(module);
    if (table == nullptr) return nullptr;
    // Raw pixel entries win over DIB entries with the same id. An unusable entry here is passed
    // over and the search goes on, but the first DIB with the id decides the result, even if that
    // is null.
    for (int i = 0; table->bitmaps != nullptr && i < table->numBitmaps; ++i) {
        const PvBitmapResource& r = table->bitmaps[i];
        if (r.id == id && r.bgr != nullptr && r.width > 0 && r.height > 0) return FromPixels(r);
    }
    for (int i = 0; table->dibs != nullptr && i < table->numDibs; ++i)
        if (table->dibs[i].id == id) return FromDib(table->dibs[i]);
    return nullptr;
}

BOOL DeleteObject(HBITMAP bitmap) {
    if (bitmap == nullptr) return FALSE;
    // Frees the pixels too, so an address obtained from CreateDIBSection or GetObjectA ends here.
    delete bitmap;
    return TRUE;
}

int GetObjectA(HBITMAP bitmap, int size, void* out) {
    if (bitmap == nullptr || out == nullptr || size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP b;
    b.bmWidth = bitmap->width;
    b.bmHeight = bitmap->height;
    b.bmWidthBytes = bitmap->stride;
    b.bmBitsPixel = static_cast<WORD>(bitmap->bits);
    // Other bitmaps report a null address; their pixels are read through GetDIBits.
    b.bmBits = bitmap->section ? bitmap->pixels.data() : nullptr;
    std::memcpy(out, &b, sizeof b);
    return static_cast<int>(sizeof b);
}

HDC GetDC(HWND /*window*/) {
    // Every caller shares this one object, so ReleaseDC has nothing to free.
    static HDC__ screen;
    return &screen;
}

int ReleaseDC(HWND /*window*/, HDC dc) {
    return dc != nullptr ? 1 : 0;
}

HBITMAP CreateDIBSection(HDC /*dc*/, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section,
                         DWORD /*offset*/) {
    // Cleared before the checks, so a failed call leaves no stale address with the caller.
    if (bits != nullptr) *bits = nullptr;
    if (bmi == nullptr || usage != DIB_RGB_COLORS || section != nullptr) return nullptr;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biCompression != BI_RGB || (h.biBitCount != 24 && h.biBitCount != 32)) return nullptr;
    // Kept bottom-up whatever the sign: the pixel memory of a top-down
    // section would be read in the other row order, which nothing here does.
    if (h.biHeight < 0) return nullptr;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 65536 || h.biHeight > 65536)
        return nullptr;
    HBITMAP b = NewBitmap(h.biWidth, h.biHeight, h.biBitCount);
    b->section = true;
    // Stays valid until DeleteObject, since only the bitmaps inside image lists are resized.
    if (bits != nullptr) *bits = b->pixels.data();
    return b;
}

int GetDIBits(HDC /*dc*/, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* bmi,
              UINT usage) {
    if (bitmap == nullptr || bmi == nullptr || usage != DIB_RGB_COLORS) return 0;
    BITMAPINFOHEADER& h = bmi->bmiHeader;
    // Without a buffer this is a size query: the header is filled in and no pixels are copied. The
    // caller can allocate biSizeImage bytes and call again with the same header.
    if (bits == nullptr) {
        h.biSize = 40;
        h.biWidth = bitmap->width;
        h.biHeight = bitmap->height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(bitmap->bits);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(bitmap->stride * bitmap->height);
        return bitmap->height;
    }
    if (h.biBitCount != 24 && h.biBitCount != 32) return 0;
    if (h.biWidth <= 0) return 0;
    const bool topDown = h.biHeight < 0;
    const int bpp = h.biBitCount / 8;
    // Follows the requested width and depth, not the bitmap's own, so the buffer must hold this
    // many bytes for each line copied.
    const int stride = DibStride(h.biWidth, h.biBitCount);
    auto* out = static_cast<std::uint8_t*>(bits);
    int copied = 0;
    for (UINT k = 0; k < lines; ++k) {
        const long line = static_cast<long>(start) + k;
        // Lines past the end are left unwritten; the returned count tells how many were filled.
        if (line >= bitmap->height) break;
        const int y =
            topDown ? static_cast<int>(line) : bitmap->height - 1 - static_cast<int>(line);
        std::uint8_t* d = out + static_cast<std::size_t>(k) * stride;
        // Clears what the loop below does not write: row padding, columns beyond the bitmap and
        // the fourth byte of 32-bit pixels.
        std::memset(d, 0, static_cast<std::size_t>(stride));
        for (int x = 0; x < h.biWidth && x < bitmap->width; ++x) {
            std::uint8_t px[3];
            PixelAt(*bitmap, x, y, px);
            std::memcpy(d + x * bpp, px, 3);
        }
        ++copied;
    }
    return copied;
}

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int /*initial*/, int /*grow*/) {
    if (cx <= 0 || cy <= 0 || cx > 65536 || cy > 65536) return nullptr;
    auto* l = new IMAGELIST_();
    l->cx = cx;
    l->cy = cy;
    l->masked = (flags & ILC_MASK) != 0;
    l->image.bits = l->mask.bits = 24;
    // Width 0 makes an empty strip that already has the list's height; ImageList_Add widens it.
    Resize(l->image, 0, cy);
    Resize(l->mask, 0, cy);
    return l;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    if (list == nullptr) return FALSE;
    delete list;
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    if (list == nullptr || image == nullptr) return -1;
    if (mask != nullptr && (mask->width != image->width || mask->height != image->height))
        return -1;
    const int first = list->count;
    // A wide bitmap is cut into whole images and the remainder is dropped: width 50 with cx 16
    // gives 3 images and ignores 2 columns. A bitmap narrower than cx counts as one image, filled
    // up with black.
    const int n = image->width >= list->cx ? image->width / list->cx : 1;
    Resize(list->image, (list->count + n) * list->cx, list->cy);
    // Grows even when no mask is given; the new slots then have a black mask.
    Resize(list->mask, (list->count + n) * list->cx, list->cy);
    for (int k = 0; k < n; ++k) {
        CopyBlock(*image, k * list->cx, list->image, (first + k) * list->cx, list->cx, list->cy);
        if (mask != nullptr)
            CopyBlock(*mask, k * list->cx, list->mask, (first + k) * list->cx, list->cx, list->cy);
    }
    list->count += n;
    return first;
}

BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask) {
    if (list == nullptr || image == nullptr || index < 0 || index >= list->count) return FALSE;
    // Uses just the first cx columns of the bitmap. Without a new mask the slot keeps its old one.
    CopyBlock(*image, 0, list->image, index * list->cx, list->cx, list->cy);
    if (mask != nullptr) CopyBlock(*mask, 0, list->mask, index * list->cx, list->cx, list->cy);
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    return list != nullptr ? list->count : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    if (list == nullptr) return FALSE;
    if (cx) *cx = list->cx;
    if (cy) *cy = list->cy;
    return TRUE;
}

BOOL ImageList_GetImageInfo(HIMAGELIST list, int index, IMAGEINFO* info) {
    if (list == nullptr || info == nullptr || index < 0 || index >= list->count) return FALSE;
    // Both pointers are valid until ImageList_Destroy and show the whole strip; rcImage picks the
    // one image.
    info->hbmImage = &list->image;
    info->hbmMask = list->masked ? &list->mask : nullptr;
    info->rcImage.left = index * list->cx;
    info->rcImage.top = 0;
    // The right edge is exclusive: index 2 with cx 16 covers columns 32 to 47, and right is 48.
    info->rcImage.right = (index + 1) * list->cx;
    info->rcImage.bottom = list->cy;
    return TRUE;
}
