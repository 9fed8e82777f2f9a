/*
 * Keeps, for a plugin class, its function interfaces and parameter block descriptors, and uses the
 * descriptors to set up and reset the class's objects. Both lists hold plain pointers without
 * duplicates, so a registered item must outlive its entry. Block creation and dialog building walk
 * the descriptors and take those whose flags fit, while reset walks the object's own blocks and
 * matches them against the list.
 */
#include "max/class_desc2.h"

#include <algorithm>

#include "max/param_block2.h"
#include "max/reference.h"

FPInterface* ClassDesc::GetInterface(Interface_ID id) {
    for (FPInterface* f : interfaces_)
        if (f->GetID() == id) return f;
    return nullptr;
}

void ClassDesc::AddInterface(FPInterface* fpi) {
    if (fpi != nullptr &&
        std::find(interfaces_.begin(), interfaces_.end(), fpi) == interfaces_.end())
        interfaces_.push_back(fpi);
}

void ClassDesc::RemoveInterface(FPInterface* fpi) {
    interfaces_.erase(std::remove(interfaces_.begin(), interfaces_.end(), fpi), interfaces_.end());
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDesc(int i) const {
    return i >= 0 && i < NumParamBlockDescs() ? pbDescs_[i] : nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByID(BlockID id) const {
    for (ParamBlockDesc2* d : pbDescs_)
        if (d->ID == id) return d;
    return nullptr;
}

void ClassDesc2::AddParamBlockDesc(ParamBlockDesc2* pbd) {
    if (pbd != nullptr && std::find(pbDescs_.begin(), pbDescs_.end(), pbd) == pbDescs_.end())
        pbDescs_.push_back(pbd);
}

void ClassDesc2::MakeAutoParamBlocks(ReferenceMaker* owner) {
    if (owner == nullptr) return;
    for (ParamBlockDesc2* d : pbDescs_) {
        // Descriptors marked P_CLASS_PARAMS get no block on the object, even when they also ask
        // for automatic construction.
        if ((d->flags & P_AUTO_CONSTRUCT) == 0 || (d->flags & P_CLASS_PARAMS) != 0) continue;
        IParamBlock2* pb = CreateParameterBlock2(d, owner);
        if (owner->ReplaceReference(d->ref_no, pb) != REF_SUCCEED ||
            owner->GetReference(d->ref_no) != pb)
            pb->DeleteThis();  // the owner refused it
    }
}

void ClassDesc2::Reset(ReferenceTarget* owner, BOOL updateUI, BOOL callSetHandlers) {
    if (owner == nullptr) return;
    for (int i = 0, n = owner->NumParamBlocks(); i < n; ++i) {
        IParamBlock2* pb = owner->GetParamBlock(i);
        // Comparing descriptor pointers and not just ids keeps a block of another class that
        // happens to use the same id from being reset.
        if (pb != nullptr && GetParamBlockDescByID(pb->ID()) == pb->GetDesc())
            pb->ResetAll(updateUI, callSetHandlers);
    }
}

void ClassDesc2::InvalidateUI(ParamBlockDesc2*, ParamID id, int) {
    ++invalidateCount_;
    lastInvalidated_ = id;
}

namespace {
class AutoMParamDlg : public IAutoMParamDlg {
  public:
    std::vector<MapID> ids;
    int NumRollouts() override { return static_cast<int>(ids.size()); }
    MapID RolloutID(int i) override { return i >= 0 && i < NumRollouts() ? ids[i] : -1; }
    void DeleteThis() override { delete this; }
};
}  // namespace

IAutoMParamDlg* ClassDesc2::CreateParamDlgs(HWND, IMtlParams*, ReferenceTarget* obj) {
    if (obj == nullptr) return nullptr;
    // An object whose class has no P_AUTO_UI descriptor still gets a dialog, with zero rollouts;
    // null means there was no object.
    auto* dlg = new AutoMParamDlg();
    for (ParamBlockDesc2* d : pbDescs_) {
        if ((d->flags & P_AUTO_UI) == 0) continue;
        for (const ParamRollout& r : d->rollouts) dlg->ids.push_back(r.id);
    }
    return dlg;
}

void ClassDesc2::BeginEditParams(IObjParam*, ReferenceMaker* obj, ULONG, Animatable*) {
    edited_ = obj;
}

void ClassDesc2::EndEditParams(IObjParam*, ReferenceMaker* obj, ULONG, Animatable*) {
    // Ending an object that is no longer the current one changes nothing: begin A, begin B, end A
    // leaves B as the edited object.
    if (edited_ == obj) edited_ = nullptr;
}

void ClassDesc2::SetUserDlgProc(ParamBlockDesc2* pbd, MapID id, ParamMap2UserDlgProc* proc) {
    if (pbd != nullptr) pbd->SetUserDlgProc(id, proc);
}
