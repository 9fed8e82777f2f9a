// The host's material editor for one texture map, without a window system:
// it opens every rollout of the map's parameter block in the host's order
// (each a dialog made from the plug-in's dialog template, with the block's
// parameters bound to their controls and the rollout's user dialog
// procedure attached), lets a front end read every control as a plain record
// (dialog_model.h) and takes the user's actions, which reach the parameter
// block and the procedures exactly as the host's own controls deliver them.
//
// Usage (a front end such as the browser editor):
//
//   maxhost::MaterialEditor ed;
//   ed.SetMessageBoxAnswerer([&](const maxhost::MessageBoxView& box) {
//       return AskTheUser(box);              // IDOK, IDCANCEL, ...
//   });
//   ed.SetAddressOpener([&](const std::string& url) { return OpenTab(url); });
//   if (!ed.Open(desc, map, &classes, 0, &err)) ...;
//   for (const maxhost::RolloutView& r : ed.Rollouts()) draw(r);
//   if (!ed.SetSpinner(3, 1080, 150.0, &err)) show(err);   // nothing changed
//   if (ed.ChangeCount() != seen) redraw_and_rerender();
//
// Controls are addressed by rollout id (the block's map id: 3 main, 5, 9, 10,
// 11, 8) and control id, since ids repeat between rollouts. An action on an
// unknown rollout or control, on a control of the wrong kind, on a hidden or
// disabled control, or with a value outside the parameter's range is refused
// with a text naming what is wrong, and changes nothing (a typed spinner text
// beyond the range is clamped instead, see SetSpinnerText).
//
// What an action does, as the host's controls would:
//   SetSpinner / SetSpinnerText  stores the value in the parameter, shows it
//                                in the edit field, then sends the procedure
//                                CC_SPINNER_CHANGE from the spinner
//   SetCheck                     stores 0/1, then WM_COMMAND BN_CLICKED
//   PickRadio                    stores the button's value, then BN_CLICKED
//   SelectListItem               stores the entry's value, then CBN_SELCHANGE
//   ClickButton                  WM_COMMAND BN_CLICKED (push buttons only)
//   PickColor                    stores the colour
//   SetFileName                  the file dialog's answer: the path must name
//                                a readable image; stored (through the
//                                parameter's accessor), then BN_CLICKED
//   SetSubMap                    a new host map of the kind ("Noise",
//                                "Bitmap", "Color"; "" or "None" empties the
//                                slot) with its parameters set from text as
//                                the host's controls read them
//
// Message boxes a procedure shows are recorded in order (Messages). Each one
// is handed to the answerer, which returns the button the user pressed; the
// procedure waits for that answer. A front end whose user answers later runs
// its own event loop inside the answerer (as the platform's modal message
// boxes do) and may meanwhile read the editor (Rollouts, PendingMessageBox);
// any action sent while a box waits is refused. Without an answerer a box
// answers OK when it has an OK button only, else Cancel (or No), so nothing
// happens that nobody confirmed.
//
// The shell's "open" verb is routed to the address opener while the editor is
// open (only http and https addresses reach it); without one, addresses are
// recorded (OpenedAddresses) and not opened.
//
// ChangeCount grows with every successful action, every message box and
// every opening, closing, collapsing or expanding; the change listener is
// called after each such step. Changes made to the block from outside the
// editor are seen at the next Rollouts call; call Touch to count them.
//
// One editor at a time receives the message boxes and addresses: the one
// opened last (as the host shows one material editor).
//
// Thread safety: main thread only, including the answerer and the listener,
// which run inside the call that caused them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "max/class_desc2.h"
#include "max/color.h"
#include "max/param_block2.h"
#include "maxhost/dialog_model.h"

class ReferenceTarget;

namespace maxhost {

class ClassDirectory;

using MessageBoxAnswerer = std::function<int(const MessageBoxView& box)>;
using AddressOpener = std::function<bool(const std::string& address)>;

class MaterialEditor {
  public:
    MaterialEditor();
    ~MaterialEditor();  // closes
    MaterialEditor(const MaterialEditor&) = delete;
    MaterialEditor& operator=(const MaterialEditor&) = delete;

    // Opens every rollout of block 0 of object (class cd) at time t, in the
    // block's order, each expanded or collapsed as the block declares.
    // classes provides the kinds of sub-maps (may be null: no sub-maps can be
    // picked). False with a text when the class has no block, the object
    // holds none, or a dialog template is missing (nothing stays open then).
    bool Open(ClassDesc2* cd, ReferenceTarget* object, const ClassDirectory* classes, TimeValue t,
              std::string* error);
    // Closes every rollout (the procedures see WM_DESTROY), last first.
    // Asked for while a message box waits (from the answerer's own loop), it
    // closes as soon as the procedure that showed the box has returned.
    void Close();
    bool IsOpen() const;
    ReferenceTarget* Object() const;
    IParamBlock2* Block() const;
    TimeValue Time() const;

    // Every rollout with its controls as they are now.
    std::vector<RolloutView> Rollouts();
    // One rollout or control; false with a text when unknown.
    bool Rollout(MapID rollout, RolloutView* out, std::string* error);
    bool Control(MapID rollout, int control, ControlView* out, std::string* error);
    // The window of a rollout (null when not open), for tests.
    HWND RolloutWindow(MapID rollout) const;

    // Expands or collapses a rollout (its controls stay as they are).
    bool SetRolloutOpen(MapID rollout, bool open, std::string* error);

    // The user's actions (see above). control may be the edit field or the
    // spinner of a pair. value is in system units for lengths.
    bool SetSpinner(MapID rollout, int control, double value, std::string* error);
    // Text typed into the field: read in the unit shown, rounded for whole
    // numbers, and clamped to the range with a text in *note when it was
    // beyond it (as the host's spinners do) rather than refused.
    bool SetSpinnerText(MapID rollout, int control, const std::string& text, std::string* error,
                        std::string* note = nullptr);
    bool SetCheck(MapID rollout, int control, bool on, std::string* error);
    bool PickRadio(MapID rollout, int control, std::string* error);
    bool SelectListItem(MapID rollout, int control, int index, std::string* error);
    bool ClickButton(MapID rollout, int control, std::string* error);
    bool PickColor(MapID rollout, int control, const AColor& color, std::string* error);
    bool SetFileName(MapID rollout, int control, const std::string& path, std::string* error);
    bool SetSubMap(MapID rollout, int control, const std::string& kind,
                   const std::vector<std::pair<std::string, std::string>>& params,
                   std::string* error);

    // Message boxes shown since opening (or the last TakeMessages), in order.
    std::vector<MessageBoxView> Messages() const;
    std::vector<MessageBoxView> TakeMessages();
    // The box waiting for its answer; false when none.
    bool PendingMessageBox(MessageBoxView* out) const;
    void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

    void SetAddressOpener(AddressOpener opener);
    // Addresses the shell was asked to open while no opener was set.
    std::vector<std::string> OpenedAddresses() const;

    std::uint64_t ChangeCount() const;
    void SetChangeListener(std::function<void()> listener);
    // Counts a change made from outside (e.g. the front end replaced a value).
    void Touch();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace maxhost
