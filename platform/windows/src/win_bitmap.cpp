#include "win/win_bitmap.h"

#include <vector>

#include "win/win_imagelist.h"
#include "win/win_resource.h"

struct HBITMAP__ {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgr;
};

struct IMAGELIST_ {
    int cx = 0, cy = 0;
    std::vector<std::vector<std::uint8_t>> icons;  // each cx * cy * 3 bytes
};

HBITMAP LoadBitmapA(HINSTANCE module, UINT id) {
    if (module == nullptr) return nullptr;
    auto fn = reinterpret_cast<PvResourceTableFn>(GetProcAddress(module, PV_RESOURCE_TABLE_EXPORT));
    const PvResourceTable* table = fn != nullptr ? fn() : nullptr;
    if (table == nullptr || table->bitmaps == nullptr) return nullptr;
    for (int i = 0; i < table->numBitmaps; ++i) {
        const PvBitmapResource& r = table->bitmaps[i];
        if (r.id != id || r.bgr == nullptr || r.width <= 0 || r.height <= 0) continue;
        auto* b = new HBITMAP__();
        b->width = r.width;
        b->height = r.height;
        b->bgr.assign(r.bgr, r.bgr + static_cast<std::size_t>(r.width) * r.height * 3);
        return b;
    }
    return nullptr;
}

BOOL DeleteObject(HBITMAP bitmap) {
    if (bitmap == nullptr) return FALSE;
    delete bitmap;
    return TRUE;
}

BOOL GetBitmapSize(HBITMAP bitmap, int* width, int* height) {
    if (bitmap == nullptr) return FALSE;
    if (width) *width = bitmap->width;
    if (height) *height = bitmap->height;
    return TRUE;
}

const std::uint8_t* GetBitmapPixels(HBITMAP bitmap) {
    return bitmap != nullptr ? bitmap->bgr.data() : nullptr;
}

HIMAGELIST ImageList_Create(int cx, int cy, UINT /*flags*/, int /*initial*/, int /*grow*/) {
    if (cx <= 0 || cy <= 0) return nullptr;
    auto* l = new IMAGELIST_();
    l->cx = cx;
    l->cy = cy;
    return l;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    if (list == nullptr) return FALSE;
    delete list;
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    if (list == nullptr || image == nullptr) return -1;
    if (image->height != list->cy || image->width < list->cx) return -1;
    if (mask != nullptr && (mask->width != image->width || mask->height != image->height))
        return -1;
    int first = static_cast<int>(list->icons.size());
    int count = image->width / list->cx;
    for (int k = 0; k < count; ++k) {
        std::vector<std::uint8_t> icon(static_cast<std::size_t>(list->cx) * list->cy * 3);
        for (int y = 0; y < list->cy; ++y)
            for (int x = 0; x < list->cx; ++x)
                for (int c = 0; c < 3; ++c)
                    icon[(static_cast<std::size_t>(y) * list->cx + x) * 3 + c] =
                        image->bgr[(static_cast<std::size_t>(y) * image->width + k * list->cx + x) *
                                       3 +
                                   c];
        list->icons.push_back(std::move(icon));
    }
    return first;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    return list != nullptr ? static_cast<int>(list->icons.size()) : 0;
}
