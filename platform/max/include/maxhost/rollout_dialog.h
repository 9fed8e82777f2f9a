// One rollout of a parameter block shown as the host's material editor shows
// it, without a window system: the host makes the rollout's dialog window,
// binds the block's parameters to their controls (the parameter map), hands
// the rollout's user dialog procedure the edited object, and sends it the
// messages a user's actions cause: opening, picking a list entry, pressing a
// button, closing. Message boxes the procedure shows meanwhile are captured
// and handed back instead of being shown.
//
// What the parameter map does itself: fills each bound drop-down list with
// its items (string-table entries of the plug-in) and shows the parameter's
// value as the selection; when the user picks an entry it stores the entry's
// value in the parameter before the procedure sees the change.
//
// Thread safety: main thread only. One dialog at a time captures message
// boxes (the one opened last).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "max/class_desc2.h"
#include "max/param_block2.h"
#include "win/win_window.h"

class ReferenceTarget;

namespace maxhost {

struct MessageBoxRecord {
    std::string text;
    std::string caption;
    UINT type = 0;
};

class RolloutDialog {
  public:
    RolloutDialog();
    ~RolloutDialog();  // closes the dialog
    RolloutDialog(const RolloutDialog&) = delete;
    RolloutDialog& operator=(const RolloutDialog&) = delete;

    // Opens rollout `rollout` of the block `block` of owner, whose class is
    // described by cd, at time t. False with a text when the class has no such
    // block or rollout, or owner holds no block.
    bool Open(ClassDesc2* cd, ReferenceTarget* owner, BlockID block, MapID rollout, TimeValue t,
              std::string* error);
    void Close();
    bool IsOpen() const;
    HWND Window() const;
    IParamBlock2* Block() const;

    // The user picks entry `index` of drop-down list `control`. False with a
    // text when the dialog is closed or the list has no such entry.
    bool SelectListItem(int control, int index, std::string* error);
    // The user presses button `control`.
    bool ClickButton(int control, std::string* error);
    // Spinner `control` changed its value (the parameter map has stored it).
    bool SpinnerChanged(int control, std::string* error);

    std::string ControlText(int control) const;
    std::vector<std::string> ListItems(int control) const;
    int ListSelection(int control) const;  // -1 none
    std::string ToolTip(int control) const;

    // The message boxes shown since the last call, in order.
    std::vector<MessageBoxRecord> TakeMessages();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace maxhost
