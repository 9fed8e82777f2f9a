// Tooltips of a rollout's controls, shared by every rollout procedure: each
// (control, string) pair gives the control the string-table entry as its
// tooltip, at most 255 characters. A missing control or string gives a tip
// without effect.
//
// Thread safety: user-interface thread only.
#pragma once

#include "win/win_window.h"

namespace patinova {

struct ControlTip {
    int control;
    int string;
};

void RolloutTooltips(HWND rollout, const ControlTip* tips, int count);

}  // namespace patinova
