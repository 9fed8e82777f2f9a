/*
 * Runs one editing session over parameter block 0 of an object. Open builds a RolloutDialog for
 * each rollout the class describes, the action methods drive their controls, and Close takes them
 * down again. An action first passes ForAction, which refuses it while nothing is open or a
 * message box waits; the dialog then does the work and After refreshes the rollouts and counts the
 * change. During a session g_active routes message boxes and shell addresses raised by plug-in
 * code to this editor, whose answerer and opener decide the reply.
 */
#include "maxhost/material_editor.h"

#include "max/param_block_desc2.h"
#include "max/reference.h"
#include "maxhost/rollout_dialog.h"
#include "win/win_message_box.h"
#include "win/win_shell.h"

namespace maxhost {

namespace {

// Returns false so that a caller can report and leave in one statement. With a null error the text
// is dropped.
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// The open editor that receives message boxes and shell addresses.
MaterialEditor::Impl* g_active = nullptr;

MessageBoxButtons ButtonsOf(UINT type) {
    // The low four bits hold the button set and the higher ones icon and other flags: MB_YESNO |
    // MB_ICONQUESTION is 0x24, which masks to 0x04, MB_YESNO.
    switch (type & 0x0F) {
        case MB_OK:
            return MessageBoxButtons::Ok;
        case MB_OKCANCEL:
            return MessageBoxButtons::OkCancel;
        case MB_YESNO:
            return MessageBoxButtons::YesNo;
        default:
            return MessageBoxButtons::Other;
    }
}

}  // namespace

struct MaterialEditor::Impl {
    MaterialEditor* owner = nullptr;
    // Keeps the edited object referenced from Open until Close sets it to null.
    RefHolder object;
    ClassDesc2* cd = nullptr;
    // Obtained from the object and not owned here, so Close clears it before the object is let go.
    IParamBlock2* block = nullptr;
    TimeValue time = 0;
    struct Entry {
        std::unique_ptr<RolloutDialog> dialog;
        // Only the folded state: the dialog and its window exist either way, and ForAction does
        // not look at it.
        bool open = true;
    };
    std::vector<Entry> rollouts;
    std::vector<MessageBoxView> messages;
    std::uint64_t serial = 0;
    // True only while the answerer runs inside Box.
    bool waiting = false;
    bool closeAfterBox = false;  // Close was asked for while a box waited
    MessageBoxView pending;
    MessageBoxAnswerer answerer;
    AddressOpener opener;
    std::vector<std::string> addresses;
    std::uint64_t changes = 0;
    std::function<void()> listener;
    MessageBoxHandler previousBox = nullptr;
    ShellOpenHandler previousShell = nullptr;

    // The count rises before the listener runs, so a listener that reads ChangeCount sees the new
    // number.
    void Changed() {
        ++changes;
        if (listener) listener();
    }
    // The result points into the rollouts vector and is good only until that vector changes.
    Entry* Find(MapID id) {
        for (Entry& e : rollouts)
            if (e.dialog->RolloutID() == id) return &e;
        return nullptr;
    }
    // The rollout for an action: open and no box waiting.
    RolloutDialog* ForAction(MapID id, std::string* error) {
        if (rollouts.empty()) {
            Fail(error, "the material editor is not open");
            return nullptr;
        }
        // The answerer may call back into the editor while the procedure that raised the box is
        // still on the stack. A second action is refused here instead of being nested inside the
        // first.
        if (waiting) {
            Fail(error, "a message box (\"" + pending.caption + "\") is waiting for its answer");
            return nullptr;
        }
        Entry* e = Find(id);
        if (e == nullptr) {
            Fail(error, "the map has no rollout " + std::to_string(id));
            return nullptr;
        }
        return e->dialog.get();
    }
    // Takes the result of a dialog action and passes it through. A failed action neither refreshes
    // nor counts as a change.
    bool After(bool ok) {
        if (closeAfterBox) {
            closeAfterBox = false;
            // Box has reset waiting by now, so this Close goes through. It destroys the dialogs,
            // hence no refresh afterwards, and it reports the change itself.
            owner->Close();
            return ok;
        }
        if (ok) {
            // All rollouts are refreshed, because an action in one can change a value shown in
            // another.
            for (Entry& e : rollouts) e.dialog->Refresh();
            Changed();
        }
        return ok;
    }

    int Box(const char* text, const char* caption, UINT type) {
        MessageBoxView box;
        box.serial = ++serial;
        box.text = text != nullptr ? text : "";
        box.caption = caption != nullptr ? caption : "";
        box.type = type;
        box.buttons = ButtonsOf(type);
        messages.push_back(box);
        // A position is kept, not a reference: the listener or answerer can take the messages or
        // cause more to be added, which would leave a reference dangling.
        const std::size_t at = messages.size() - 1;
        // Reported before the question is put, so a listener can show the box while it has no
        // answer yet.
        Changed();
        int answer = 0;
        if (answerer) {
            waiting = true;
            pending = box;
            answer = answerer(box);
            waiting = false;
        }
        // 0 is no button's id and means that no choice was made. The fallback declines where it
        // can: Yes/No gives IDNO, OK/Cancel gives IDCANCEL, and a lone OK gives IDOK.
        if (answer == 0) {
            switch (box.buttons) {
                case MessageBoxButtons::Ok:
                    answer = IDOK;
                    break;
                case MessageBoxButtons::YesNo:
                    answer = IDNO;
                    break;
                default:
                    answer = IDCANCEL;
                    break;
            }
        }
        if (at < messages.size()) messages[at].answer = answer;
        Changed();
        return answer;
    }
    // The hook is a plain function pointer without an object, so g_active supplies the editor.
    static int BoxHandler(const char* text, const char* caption, UINT type) {
        return g_active != nullptr ? g_active->Box(text, caption, type) : IDOK;
    }
    static BOOL ShellHandler(const char* address) {
        if (g_active == nullptr) return FALSE;
        // An opener decides the result. Without one the address is only recorded and reported to
        // the plug-in as opened.
        if (g_active->opener) return g_active->opener(address) ? TRUE : FALSE;
        g_active->addresses.push_back(address);
        return TRUE;
    }
};

MaterialEditor::MaterialEditor() : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
}

MaterialEditor::~MaterialEditor() {
    Close();
}

bool MaterialEditor::Open(ClassDesc2* cd, ReferenceTarget* object, const ClassDirectory* classes,
                          TimeValue t, std::string* error) {
    // The previous session ends before the arguments are checked, so a failed call does not bring
    // it back.
    Close();
    Impl& d = *impl_;
    if (cd == nullptr || object == nullptr) return Fail(error, "no object to edit");
    ParamBlockDesc2* desc = cd->GetParamBlockDescByID(0);
    if (desc == nullptr)
        return Fail(error, "class \"" + std::string(cd->ClassName()) + "\" has no parameter block");
    d.object.Set(object);
    d.cd = cd;
    d.block = object->GetParamBlockByID(0);
    d.time = t;
    // The hooks go in before any dialog is opened, because a rollout's procedure gets
    // WM_INITDIALOG during its Open and may raise a box there. The earlier handlers are kept for
    // Close.
    d.previousBox = SetMessageBoxHandler(&Impl::BoxHandler);
    d.previousShell = SetShellOpenHandler(&Impl::ShellHandler);
    g_active = &d;
    for (const ParamRollout& r : desc->rollouts) {
        Impl::Entry e;
        e.dialog = std::make_unique<RolloutDialog>();
        // With capture on, each rollout would install its own handler over the one set above.
        e.dialog->SetCaptureMessages(false);
        e.dialog->SetClassDirectory(classes);
        e.open = !r.closed;
        // One failing rollout undoes the whole session: Close drops the rollouts made before it
        // and restores the handlers.
        if (!e.dialog->Open(cd, object, 0, r.id, t, error)) {
            Close();
            return false;
        }
        d.rollouts.push_back(std::move(e));
    }
    d.Changed();
    return true;
}

void MaterialEditor::Close() {
    Impl& d = *impl_;
    if (d.waiting) {
        // The procedure that asked is still running on these windows: close
        // once it has its answer and returns.
        d.closeAfterBox = true;
        return;
    }
    // The second test matters after an Open that failed on its first rollout: there are no entries
    // yet, but the hooks are installed and must come out.
    if (d.rollouts.empty() && g_active != &d) return;
    // The dialogs close while the hooks are still in place, so a box raised during WM_DESTROY
    // still reaches this editor.
    while (!d.rollouts.empty()) {
        d.rollouts.back().dialog->Close();
        d.rollouts.pop_back();
    }
    if (g_active == &d) {
        SetMessageBoxHandler(d.previousBox);
        SetShellOpenHandler(d.previousShell);
        g_active = nullptr;
    }
    d.block = nullptr;
    d.cd = nullptr;
    d.object.Set(nullptr);
    d.Changed();
}

bool MaterialEditor::IsOpen() const {
    return !impl_->rollouts.empty();
}

ReferenceTarget* MaterialEditor::Object() const {
    return impl_->object.Get();
}

IParamBlock2* MaterialEditor::Block() const {
    return impl_->block;
}

TimeValue MaterialEditor::Time() const {
    return impl_->time;
}

// Reading does not pass ForAction, so it also works while a message box waits. The refresh brings
// the controls up to date with the block first.
std::vector<RolloutView> MaterialEditor::Rollouts() {
    std::vector<RolloutView> out;
    for (Impl::Entry& e : impl_->rollouts) {
        e.dialog->Refresh();
        RolloutView v;
        if (!e.dialog->View(&v)) continue;
        v.open = e.open;
        out.push_back(std::move(v));
    }
    return out;
}

bool MaterialEditor::Rollout(MapID rollout, RolloutView* out, std::string* error) {
    Impl::Entry* e = impl_->Find(rollout);
    if (e == nullptr) return Fail(error, "the map has no open rollout " + std::to_string(rollout));
    e->dialog->Refresh();
    RolloutView v;
    e->dialog->View(&v);
    v.open = e->open;
    if (out) *out = std::move(v);
    return true;
}

bool MaterialEditor::Control(MapID rollout, int control, ControlView* out, std::string* error) {
    Impl::Entry* e = impl_->Find(rollout);
    if (e == nullptr) return Fail(error, "the map has no open rollout " + std::to_string(rollout));
    e->dialog->Refresh();
    return e->dialog->ControlViewOf(control, out, error);
}

HWND MaterialEditor::RolloutWindow(MapID rollout) const {
    Impl::Entry* e = impl_->Find(rollout);
    return e != nullptr ? e->dialog->Window() : nullptr;
}

bool MaterialEditor::SetRolloutOpen(MapID rollout, bool open, std::string* error) {
    Impl& d = *impl_;
    // Success here proves that the rollout exists, so the Find below cannot return null.
    if (d.ForAction(rollout, error) == nullptr) return false;
    Impl::Entry* e = d.Find(rollout);
    if (e->open != open) {
        e->open = open;
        d.Changed();
    }
    return true;
}

bool MaterialEditor::SetSpinner(MapID rollout, int control, double value, std::string* error) {
    RolloutDialog* r = impl_->ForAction(rollout, error);
    // After runs only when ForAction let the action through. It may close the editor and destroy
    // the dialog, so r must not be used after it. The other actions follow the same pattern.
    return r != nullptr && impl_->After(r->SetSpinner(control, value, error));
}

bool MaterialEditor::SetSpinnerText(MapID rollout, int control, const std::string& text,
                                    std::string* error, std::string* note) {
    RolloutDialog* r = impl_->ForAction(rollout, error);
    return r != nullptr && impl_->After(r->SetSpinnerText(control, text, error, note));
}

bool MaterialEditor::SetCheck(MapID rollout, int control, bool on, std::string* error) {
    RolloutDialog* r = impl_->ForAction(rollout, error);
    return r != nullptr && impl_->After(r->SetCheck(control, on, error));
}

bool MaterialEditor::PickRadio(MapID rollout, int control, std::string* error) {
    RolloutDialog* r = impl_->ForAction(rollout, error);
    return r != nullptr && impl_->After(r->PickRadio(control, error));
}

bool MaterialEditor::SelectListItem(MapID rollout, int control, int index, std::string* error) {
    RolloutDialog* r = impl_->ForAction(rollout, error);
    return r != nullptr && impl_->After(r->SelectListItem(control, index, error));
}

bool MaterialEditor::ClickButton(MapID rollout, int control, std::string* error) {
    RolloutDialog* r = impl_->ForAction(rollout, error);
    return r != nullptr && impl_->After(r->ClickButton(control, error));
}

bool MaterialEditor::PickColor(MapID rollout, int control, const AColor& color,
                               std::string* error) {
    RolloutDialog* r = impl_->ForAction(rollout, error);
    return r != nullptr && impl_->After(r->PickColor(control, color, error));
}

bool MaterialEditor::SetFileName(MapID rollout, int control, const std::string& path,
                                 std::string* error) {
    RolloutDialog* r = impl_->ForAction(rollout, error);
    return r != nullptr && impl_->After(r->SetFileName(control, path, error));
}

bool MaterialEditor::SetSubMap(MapID rollout, int control, const std::string& kind,
                               const std::vector<std::pair<std::string, std::string>>& params,
                               std::string* error) {
    RolloutDialog* r = impl_->ForAction(rollout, error);
    return r != nullptr && impl_->After(r->SetSubMap(control, kind, params, error));
}

std::vector<MessageBoxView> MaterialEditor::Messages() const {
    return impl_->messages;
}

std::vector<MessageBoxView> MaterialEditor::TakeMessages() {
    std::vector<MessageBoxView> out;
    out.swap(impl_->messages);
    return out;
}

// Answers true only from within the answerer's call; at other times out is left untouched.
bool MaterialEditor::PendingMessageBox(MessageBoxView* out) const {
    if (!impl_->waiting) return false;
    if (out) *out = impl_->pending;
    return true;
}

void MaterialEditor::SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
    impl_->answerer = std::move(answerer);
}

void MaterialEditor::SetAddressOpener(AddressOpener opener) {
    impl_->opener = std::move(opener);
}

std::vector<std::string> MaterialEditor::OpenedAddresses() const {
    return impl_->addresses;
}

std::uint64_t MaterialEditor::ChangeCount() const {
    return impl_->changes;
}

void MaterialEditor::SetChangeListener(std::function<void()> listener) {
    impl_->listener = std::move(listener);
}

void MaterialEditor::Touch() {
    impl_->Changed();
}

}  // namespace maxhost
