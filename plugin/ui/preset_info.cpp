#include "plugin/ui/preset_info.h"

#include "plugin/core/plugin_module.h"
#include "plugin/presets/preset_catalogue.h"
#include "win/win_dialog.h"

namespace patinova {

void ShowPresetInfo(HWND rollout, int index) {
    if (index < 0) index = 0;
    if (index > kMainPresetCount) index = kMainPresetCount;
    const MainPresetInfo* info = GetMainPresetInfo(index);
    const char* help = info != nullptr ? GetString(info->help_string) : nullptr;
    SetDlgItemTextA(rollout, kHelpTextControl, help != nullptr ? help : "");
}

}  // namespace patinova
