/*
 * Refreshes the help text and preview picture for one preset entry. The rollout's PresetPreview
 * must exist first; its buffer is then cleared, filled from the entry's picture and handed to the
 * control, in that order.
 */
#include "plugin/ui/preset_info.h"

#include "plugin/params/plugin_module.h"
#include "plugin/params/wire_ids.h"
#include "plugin/presets/preset_catalogue.h"
#include "plugin/ui/image_slots.h"
#include "plugin/ui/preset_preview.h"
#include "plugin/ui/rollout_procs.h"
#include "win/win_dialog.h"

namespace patinova {

void ShowPresetInfo(HWND rollout, int index) {
    RECT r;
    GetWindowRect(GetDlgItem(rollout, wire::main_ui::kPresetPicture), &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    ICustImage* image = g_MainRolloutProc.SlotImage(rollout, wire::main_ui::kPresetPicture);
    PresetPreview* preview = g_MainRolloutProc.Preview(rollout);
    if (preview == nullptr) return;
    preview->Prepare(width, height, rollout);

    // An index of 50 becomes 41, which gets empty text and the picture of entry 0; -3 becomes 0.
    if (index < 0) index = 0;
    if (index > kMainPresetCount) index = kMainPresetCount;
    const MainPresetInfo* info = GetMainPresetInfo(index);  // null for 41
    const char* help = info != nullptr ? GetString(info->help_string) : nullptr;
    SetDlgItemTextA(rollout, wire::main_ui::kPresetHelpText, help != nullptr ? help : "");

    const int entry = index == kMainPresetCount ? 0 : index;
    IMAGEINFO picture;
    // The bitmap still belongs to the list, so it is not deleted here.
    if (ImageList_GetImageInfo(g_MainRolloutProc.PictureLists().List(entry), 0, &picture) &&
        picture.hbmImage != nullptr)
        preview->Compose(width, height, rollout, picture.hbmImage);
    preview->Show(image);
}

}  // namespace patinova
