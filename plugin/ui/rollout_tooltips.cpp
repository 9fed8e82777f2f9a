#include "plugin/ui/rollout_tooltips.h"

#include "plugin/core/plugin_module.h"
#include "win/win_dialog.h"
#include "win/win_resource.h"

namespace patinova {

void RolloutTooltips(HWND rollout, const ControlTip* tips, int count) {
    if (rollout == nullptr || tips == nullptr) return;
    for (int i = 0; i < count; ++i) {
        char text[256];
        LoadStringA(ModuleHandle(), static_cast<UINT>(tips[i].string), text, sizeof text);
        SetDlgItemToolTip(rollout, tips[i].control, text);
    }
}

}  // namespace patinova
