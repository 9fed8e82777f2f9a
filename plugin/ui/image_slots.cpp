/*
 * Loads picture resources into image lists sized to a dialog control. ImageSlots pairs such lists
 * with a rollout's custom image interfaces and gives both back in Release, which SetUp runs first.
 * PresetPictureLists builds its lists once, at the first size given, and keeps them until
 * destruction.
 */
#include "plugin/ui/image_slots.h"

#include "plugin/params/plugin_module.h"
#include "plugin/presets/preset_catalogue.h"
#include "win/win_bitmap.h"
#include "win/win_dialog.h"

namespace patinova {

namespace {

// A list of width x height holding the picture resource; empty when the
// picture is missing.
HIMAGELIST PictureList(int picture, int width, int height) {
    HIMAGELIST list = ImageList_Create(width, height, ILC_COLOR24, 1, 0);
    if (list == nullptr) return nullptr;
    HBITMAP bitmap = LoadBitmapA(ModuleHandle(), static_cast<UINT>(picture));
    if (bitmap != nullptr) {
        // ImageList_Add copies the pixels, so the loaded bitmap can be deleted at once and the
        // caller owns only the list.
        ImageList_Add(list, bitmap, nullptr);
        DeleteObject(bitmap);
    }
    return list;
}

}  // namespace

void ImageSlots::SetUp(HWND rollout) {
    Release();  // a slot left set up from an earlier opening
    for (Slot& s : slots_) {
        if (s.control < 0) continue;
        HWND control = GetDlgItem(rollout, s.control);
        s.image = GetICustImage(control);
        RECT r;
        // On failure the interface stays held with a null list; Release tests the two separately
        // for this reason.
        if (!GetWindowRect(control, &r)) continue;
        const int w = r.right - r.left, h = r.bottom - r.top;
        s.list = PictureList(s.picture, w, h);
        if (s.image != nullptr && s.list != nullptr) s.image->SetImage(s.list, 0, w, h);
    }
}

void ImageSlots::Release() {
    for (Slot& s : slots_) {
        if (s.image != nullptr) ReleaseICustImage(s.image);
        if (s.list != nullptr) ImageList_Destroy(s.list);
        // Nulling both lets Release run again, from SetUp or the destructor, without freeing
        // twice.
        s.image = nullptr;
        s.list = nullptr;
    }
}

ICustImage* ImageSlots::ImageOf(int control) const {
    for (const Slot& s : slots_)
        if (s.control == control) return s.image;
    return nullptr;
}

PresetPictureLists::~PresetPictureLists() {
    for (HIMAGELIST& l : lists_)
        if (l != nullptr) ImageList_Destroy(l);
}

void PresetPictureLists::Make(int width, int height) {
    // Later calls keep the first lists, even for another size.
    if (made_) return;
    for (int entry = 0; entry < kMainPresetCount; ++entry)
        lists_[entry] = PictureList(GetMainPresetInfo(entry)->picture, width, height);
    made_ = true;
}

HIMAGELIST PresetPictureLists::List(int entry) const {
    return entry >= 0 && entry < kMainPresetCount ? lists_[entry] : nullptr;
}

}  // namespace patinova
