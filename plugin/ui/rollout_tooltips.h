// Tooltips of a rollout's controls, shared by every rollout procedure: one
// tooltip window owned by the rollout window, a tool per (control, string)
// pair with the string-table entry as its text (at most 255 characters). A
// missing control or string gives a tip without effect. The tooltip window
// is not kept; it lives as long as the rollout window that owns it.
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

template <int N>
void RolloutTooltips(HWND rollout, const ControlTip (&tips)[N]) {
    RolloutTooltips(rollout, tips, N);
}

}  // namespace patinova
