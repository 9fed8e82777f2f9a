// The host's object model: Animatable, ReferenceMaker, ReferenceTarget, RemapDir.
//
// A ReferenceMaker holds numbered references to ReferenceTargets; the target
// keeps the list of its dependents. When the last dependent of a target drops
// its reference the target deletes itself (DeleteThis), as in the host: a map
// owns its parameter block through reference 0, a block owns its sub-maps.
// Changes travel from a target to its dependents through NotifyDependents;
// a dependent that answers REF_SUCCEED passes the message on to its own.
//
// Thread safety: main thread only (creation, references, notifications).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "max/interval.h"
#include "max/max_types.h"

class BaseInterface;
class IParamBlock2;
class ReferenceTarget;

typedef std::uint64_t PartID;
typedef unsigned int RefMessage;

constexpr PartID PART_ALL = ~PartID(0);
constexpr RefMessage REFMSG_CHANGE = 0x50;
constexpr RefMessage REFMSG_TARGET_DELETED = 0x10;

enum RefResult { REF_FAIL = 0, REF_SUCCEED = 1, REF_DONTCARE = 2, REF_STOP = 3 };

class Animatable {
  public:
    virtual ~Animatable() = default;

    virtual void GetClassName(MSTR& s) { s.clear(); }
    virtual SClass_ID SuperClassID() = 0;
    virtual Class_ID ClassID() = 0;
    // Destroys the object; the default deletes it.
    virtual void DeleteThis() { delete this; }

    virtual int NumSubs() { return 0; }
    virtual Animatable* SubAnim(int) { return nullptr; }
    virtual MSTR SubAnimName(int) { return MSTR(); }

    // Interfaces by id: the first kind are function-publishing interfaces,
    // the second the numbered interfaces (for example the sub-map interface).
    virtual BaseInterface* GetInterface(Interface_ID) { return nullptr; }
    virtual void* GetInterface(ULONG) { return nullptr; }

    virtual int NumParamBlocks() { return 0; }
    virtual IParamBlock2* GetParamBlock(int) { return nullptr; }
    virtual IParamBlock2* GetParamBlockByID(BlockID) { return nullptr; }
};

class ReferenceMaker : public Animatable {
  public:
    ReferenceMaker() = default;
    ReferenceMaker(const ReferenceMaker&) = delete;
    ReferenceMaker& operator=(const ReferenceMaker&) = delete;
    ~ReferenceMaker() override;

    virtual int NumRefs() { return 0; }
    virtual ReferenceTarget* GetReference(int) { return nullptr; }

    // Makes reference i point at target (or at nothing). The maker's
    // SetReference decides whether it takes the target; only a taken target
    // gains this maker as dependent. The previous target loses it and deletes
    // itself when that was its last dependent.
    RefResult ReplaceReference(int i, ReferenceTarget* target);
    // Drops every reference.
    RefResult DeleteAllRefs();

    virtual RefResult NotifyRefChanged(const Interval& changeInt, ReferenceTarget* hTarget,
                                       PartID& partID, RefMessage message, BOOL propagate) = 0;

    // Whether this maker is also a target (so notifications propagate).
    virtual ReferenceTarget* AsRefTarget() { return nullptr; }

  protected:
    friend class ReferenceTarget;
    virtual void SetReference(int, ReferenceTarget*) {}
};

class RemapDir;

class ReferenceTarget : public ReferenceMaker {
  public:
    ReferenceTarget() = default;
    ~ReferenceTarget() override;

    ReferenceTarget* AsRefTarget() override { return this; }

    // A copy of this target; references are cloned through remap.
    virtual ReferenceTarget* Clone(RemapDir& remap);
    // Lets the host finish a clone (copies nothing of the target itself).
    virtual void BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap);

    // Sends message to every dependent; dependents that answer REF_SUCCEED
    // and are targets themselves pass it on.
    RefResult NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message);

    int NumDependents() const { return static_cast<int>(dependents_.size()); }
    ReferenceMaker* Dependent(int i) const { return dependents_[i]; }

  private:
    friend class ReferenceMaker;
    void AddDependent(ReferenceMaker* maker);
    // Removes one occurrence of maker; deletes this target when it was the last.
    void RemoveDependent(ReferenceMaker* maker, bool autoDelete);

    std::vector<ReferenceMaker*> dependents_;
    bool deleting_ = false;
};

// Remap directory of one clone operation: every target is cloned once, so
// shared targets stay shared in the copy.
class RemapDir {
  public:
    // The clone of target (cloning it on first request); null stays null.
    ReferenceTarget* CloneRef(ReferenceTarget* target);
    void AddEntry(ReferenceTarget* original, ReferenceTarget* clone) { map_[original] = clone; }
    ReferenceTarget* FindMapping(ReferenceTarget* original) const;

  private:
    std::map<ReferenceTarget*, ReferenceTarget*> map_;
};

// Holds one reference to a target on behalf of code that is not itself part
// of the reference graph (a scene, an application, a test).
class RefHolder : public ReferenceMaker {
  public:
    explicit RefHolder(ReferenceTarget* target = nullptr) { Set(target); }
    ~RefHolder() override { DeleteAllRefs(); }
    void Set(ReferenceTarget* target) { ReplaceReference(0, target); }
    ReferenceTarget* Get() const { return target_; }

    SClass_ID SuperClassID() override { return 0; }
    Class_ID ClassID() override { return Class_ID(0, 0); }
    int NumRefs() override { return 1; }
    ReferenceTarget* GetReference(int i) override { return i == 0 ? target_ : nullptr; }
    RefResult NotifyRefChanged(const Interval&, ReferenceTarget*, PartID&, RefMessage,
                               BOOL) override {
        return REF_DONTCARE;
    }

  protected:
    void SetReference(int i, ReferenceTarget* t) override {
        if (i == 0) target_ = t;
    }

  private:
    ReferenceTarget* target_ = nullptr;
};
