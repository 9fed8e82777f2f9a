/*
 * Keeps makers and targets linked both ways: a maker's reference slots and the target's list of
 * dependents. ReplaceReference changes the slot first and the lists after it, and a target that
 * loses its last dependent this way deletes itself through DeleteThis. Change messages travel the
 * opposite way, from a target to its makers and on through makers that are targets themselves.
 * RemapDir remembers finished clones so that a shared target stays shared.
 */
#include "max/reference.h"

#include <algorithm>

ReferenceMaker::~ReferenceMaker() = default;

RefResult ReferenceMaker::ReplaceReference(int i, ReferenceTarget* target) {
    if (i < 0 || i >= NumRefs()) return REF_FAIL;
    ReferenceTarget* old = GetReference(i);
    if (old == target) return REF_SUCCEED;
    SetReference(i, target);
    // Reads the slot back to learn whether SetReference took effect; if it did not, both dependent
    // lists stay untouched.
    ReferenceTarget* now = GetReference(i);
    if (now == old) return target == nullptr ? REF_SUCCEED : REF_FAIL;  // maker refused it
    if (now != nullptr) now->AddDependent(this);
    // Dropping the old target last: it may delete itself (and its own references).
    if (old != nullptr) old->RemoveDependent(this, true);
    return REF_SUCCEED;
}

RefResult ReferenceMaker::DeleteAllRefs() {
    for (int i = 0, n = NumRefs(); i < n; ++i) ReplaceReference(i, nullptr);
    return REF_SUCCEED;
}

ReferenceTarget::~ReferenceTarget() {
    // Makers that still point here drop their reference without deleting us again.
    deleting_ = true;
    std::vector<ReferenceMaker*> deps;
    deps.swap(dependents_);
    for (ReferenceMaker* m : deps) {
        for (int i = 0, n = m->NumRefs(); i < n; ++i)
            if (m->GetReference(i) == this) m->SetReference(i, nullptr);
    }
}

void ReferenceTarget::AddDependent(ReferenceMaker* maker) {
    // One entry per slot: a maker holding this target in two slots is listed twice, and
    // RemoveDependent erases one entry at a time, so dropping one slot does not delete the target.
    dependents_.push_back(maker);
}

void ReferenceTarget::RemoveDependent(ReferenceMaker* maker, bool autoDelete) {
    auto it = std::find(dependents_.begin(), dependents_.end(), maker);
    if (it != dependents_.end()) dependents_.erase(it);
    if (autoDelete && dependents_.empty() && !deleting_) {
        deleting_ = true;
        DeleteThis();
    }
}

ReferenceTarget* ReferenceTarget::Clone(RemapDir&) {
    return nullptr;
}

void ReferenceTarget::BaseClone(ReferenceTarget*, ReferenceTarget*, RemapDir&) {}

RefResult ReferenceTarget::NotifyDependents(const Interval& changeInt, PartID partID,
                                            RefMessage message) {
    // Copy: a dependent may change the list while it is notified.
    std::vector<ReferenceMaker*> deps = dependents_;
    for (ReferenceMaker* m : deps) {
        PartID part = partID;
        RefResult r = m->NotifyRefChanged(changeInt, this, part, message, TRUE);
        if (r == REF_STOP) return REF_STOP;
        if (r == REF_SUCCEED) {
            // The nested result is ignored, so a REF_STOP further up ends that branch while the
            // remaining makers here are still notified.
            if (ReferenceTarget* t = m->AsRefTarget())
                t->NotifyDependents(changeInt, part, message);
        }
    }
    return REF_SUCCEED;
}

ReferenceTarget* RemapDir::FindMapping(ReferenceTarget* original) const {
    auto it = map_.find(original);
    return it == map_.end() ? nullptr : it->second;
}

ReferenceTarget* RemapDir::CloneRef(ReferenceTarget* target) {
    if (target == nullptr) return nullptr;
    if (ReferenceTarget* done = FindMapping(target)) return done;
    ReferenceTarget* c = target->Clone(*this);
    // A null clone is not recorded, so the next request for the same target calls Clone again.
    if (c != nullptr) map_[target] = c;
    return c;
}
