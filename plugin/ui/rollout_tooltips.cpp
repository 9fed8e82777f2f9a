/*
 * Creates one tooltip window per call and registers the listed controls with it, each with its
 * string-table text.
 */
#include "plugin/ui/rollout_tooltips.h"

#include "plugin/params/plugin_module.h"
#include "win/win_resource.h"
#include "win/win_tooltip.h"

namespace patinova {

void RolloutTooltips(HWND rollout, const ControlTip* tips, int count) {
    if (rollout == nullptr || tips == nullptr) return;
    HWND window = CreateWindowExA(
        0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, rollout, nullptr, ModuleHandle(), nullptr);
    if (window == nullptr) return;
    // Setting a maximum width also turns on line breaking, so longer texts wrap at 250 pixels.
    SendMessageA(window, TTM_SETMAXTIPWIDTH, 0, 250);
    for (int i = 0; i < count; ++i) {
        char text[256];
        LoadStringA(ModuleHandle(), static_cast<UINT>(tips[i].string), text, sizeof text);
        TOOLINFOA ti;
        // TTF_IDISHWND makes uId a window handle instead of an ID; TTF_SUBCLASS lets the tooltip
        // catch the control's mouse messages itself, so the rollout relays none.
        ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        ti.hwnd = rollout;
        ti.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(rollout, tips[i].control));
        ti.hinst = ModuleHandle();
        ti.lpszText = text;
        SendMessageA(window, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    }
}

}  // namespace patinova
