// ShowPresetInfo: the help text and picture of a main preset entry in the
// main rollout: the help text panel gets the entry's help string, the
// preview control the entry's picture, through the open
// rollout's PresetPreview. The index is clamped to 0 .. 41: below 0 shows
// entry 0; 41 and above show no text and the picture of entry 0. A missing
// help string shows an empty panel, a missing picture the cleared buffer.
// Nothing happens while the main rollout has no PresetPreview.
//
// Thread safety: user-interface thread only.
#pragma once

#include "win/win_window.h"

namespace patinova {

void ShowPresetInfo(HWND rollout, int index);

}  // namespace patinova
