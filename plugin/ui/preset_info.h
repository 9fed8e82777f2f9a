// The help text of a main preset entry in the main rollout's help panel
// (static text 1150). The index is clamped to 0 .. 41: below 0 shows entry 0,
// 41 and above show no text. A missing help string shows an empty panel.
//
// Thread safety: user-interface thread only.
#pragma once

#include "win/win_window.h"

namespace patinova {

constexpr int kHelpTextControl = 1150;

void ShowPresetInfo(HWND rollout, int index);

}  // namespace patinova
