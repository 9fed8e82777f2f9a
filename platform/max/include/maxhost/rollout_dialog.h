// One rollout of a parameter block shown as the host's material editor shows
// it, without a window system: the host makes the rollout's dialog window
// from the plug-in's dialog template, binds the block's parameters to their
// controls (the parameter map), hands the rollout's user dialog procedure
// the edited object, and sends it the messages a user's actions cause:
// opening, picking a list entry, pressing a button, changing a spinner,
// closing. material_editor.h opens all rollouts of a map; this class is one.
//
// What the parameter map does itself:
//   - fills each bound drop-down list with its items (string-table entries
//     of the plug-in) and keeps every bound control in step with its
//     parameter: edit fields show the value (lengths in display units),
//     check boxes and radio buttons their state, lists their selection, map
//     buttons the sub-map's name ("None" when empty), file buttons the file;
//   - adds the tooltips the block declares for its parameters (one tooltip
//     window owned by the rollout, a tool per control of the parameter);
//   - enables the controls of the parameters a switch drives while the
//     switch is on, and disables them while it is off;
//   - stores a user's change in the parameter before the procedure sees it.
//
// A parameter whose control the template does not hold has no control; such
// bindings are listed by MissingControls (a plug-in fault).
//
// Used alone (not by the material editor), the dialog captures the message
// boxes shown while it is open (each answered OK) and hands them back.
//
// Thread safety: main thread only. One stand-alone dialog at a time captures
// message boxes (the one opened last).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "max/class_desc2.h"
#include "max/color.h"
#include "max/param_block2.h"
#include "maxhost/dialog_model.h"
#include "win/win_imagelist.h"
#include "win/win_window.h"

class ReferenceTarget;

namespace maxhost {

class ClassDirectory;

struct MessageBoxRecord {
    std::string text;
    std::string caption;
    UINT type = 0;
};

// Image index of list as a custom image control draws it at w x h pixels
// (the top-left part of a larger image); empty when there is none.
RgbImage ImageListPicture(HIMAGELIST list, int index, int w, int h);

class RolloutDialog {
  public:
    RolloutDialog();
    ~RolloutDialog();  // closes the dialog
    RolloutDialog(const RolloutDialog&) = delete;
    RolloutDialog& operator=(const RolloutDialog&) = delete;

    // Opens rollout `rollout` of the block `block` of owner, whose class is
    // described by cd, at time t. False with a text when the class has no such
    // block or rollout, owner holds no block, or the plug-in has no dialog
    // template for the rollout.
    bool Open(ClassDesc2* cd, ReferenceTarget* owner, BlockID block, MapID rollout, TimeValue t,
              std::string* error);
    void Close();
    bool IsOpen() const;
    HWND Window() const;
    IParamBlock2* Block() const;
    MapID RolloutID() const;

    // Leaves message boxes to whoever shows the dialog (the material
    // editor); call before Open.
    void SetCaptureMessages(bool capture);
    // Kinds of sub-maps SetSubMap can make; null: none.
    void SetClassDirectory(const ClassDirectory* classes);

    // The rollout and its controls as they are now (template order).
    bool View(RolloutView* out) const;
    bool ControlViewOf(int control, ControlView* out, std::string* error) const;

    // The user's actions; see material_editor.h. False with a text, and
    // nothing changed, when the dialog is closed, the control does not exist,
    // is hidden or disabled, is of another kind, or the value is refused.
    bool SelectListItem(int control, int index, std::string* error);
    bool ClickButton(int control, std::string* error);
    bool SetSpinner(int control, double value, std::string* error);
    // A typed value beyond the range is set to the range's end, with a text
    // saying so in *note (empty otherwise).
    bool SetSpinnerText(int control, const std::string& text, std::string* error,
                        std::string* note = nullptr);
    bool SetCheck(int control, bool on, std::string* error);
    bool PickRadio(int control, std::string* error);
    bool PickColor(int control, const AColor& color, std::string* error);
    bool SetFileName(int control, const std::string& path, std::string* error);
    bool SetSubMap(int control, const std::string& kind,
                   const std::vector<std::pair<std::string, std::string>>& params,
                   std::string* error);
    // Spinner `control` changed its value (the parameter map has stored it):
    // only the procedure's message.
    bool SpinnerChanged(int control, std::string* error);

    // Sends the procedure a message as the host would and returns its answer
    // (TRUE: handled); 0 when the dialog is closed or has no procedure.
    INT_PTR SendToProcedure(UINT msg, WPARAM wParam, LPARAM lParam);

    // Brings every bound control in step with its parameter.
    void Refresh();

    std::string ControlText(int control) const;
    std::vector<std::string> ListItems(int control) const;
    int ListSelection(int control) const;  // -1 none
    std::string ToolTip(int control) const;
    bool ControlExists(int control) const;
    bool ControlEnabled(int control) const;
    bool ControlVisible(int control) const;
    // The image a custom image control shows; empty when none.
    RgbImage ControlImage(int control) const;

    // "parameter Name: control 1234" for every bound control the template
    // does not hold.
    std::vector<std::string> MissingControls() const;

    // The message boxes shown since the last call, in order (stand-alone use).
    std::vector<MessageBoxRecord> TakeMessages();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace maxhost
