// A parameter block: the values of one ParamBlockDesc2 for one owner.
//
// Values are read and written by parameter id and time. A non-animatable
// parameter holds one value. An animatable parameter holds one value until it
// is animated: then its controller holds keys (time, value) and the value at
// t is interpolated linearly between the neighbouring keys (held before the
// first and after the last). GetValue narrows the validity interval it is
// given to the span around t in which the value does not change: FOREVER for
// constants, up to the first key before it, from the last key after it, and
// the single instant t between two keys that differ.
//
// SetValue at time t stores a constant (dropping any keys) unless the host's
// animate mode is on and the parameter is animatable; then it sets a key at t.
// Setting a value notifies the owner with REFMSG_CHANGE and remembers the id
// for LastNotifyParamID. Values written by code are stored as given (no range
// clamp); the parameter's range is for controls and user input.
//
// The block is a ReferenceTarget (super class 0x82) owned by reference
// ref_no of its owner; its own references are its map parameters, so a block
// owns its sub-maps and a clone of the block clones them through the remap.
//
// Thread safety: writes on the main thread only; GetValue from render threads
// is safe while no thread writes.
#pragma once

#include <string>
#include <vector>

#include "max/interval.h"
#include "max/param_block_desc2.h"
#include "max/reference.h"

class IParamMap2;
class Texmap;

class IParamBlock2 : public ReferenceTarget {
  public:
    IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);
    ~IParamBlock2() override;

    ParamBlockDesc2* GetDesc() const { return desc_; }
    BlockID ID() const { return desc_->ID; }
    int Version() const { return desc_->version; }
    ReferenceMaker* GetOwner() const { return owner_; }
    void SetOwner(ReferenceMaker* owner) { owner_ = owner; }

    int NumParams() const { return desc_->Count(); }
    ParamID IndextoID(int index) const { return desc_->IndextoID(index); }
    int IDtoIndex(ParamID id) const { return desc_->IDtoIndex(id); }
    // Null when the id is not declared.
    const ParamDef* GetParamDefByID(ParamID id) const { return desc_->GetParamDefByID(id); }
    ParamType2 GetParameterType(ParamID id) const;

    // Typed setters. False when the id is not declared or the value kind does
    // not fit the parameter (int and float convert into each other, Color and
    // AColor too).
    BOOL SetValue(ParamID id, TimeValue t, float v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, int v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, const Color& v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, const AColor& v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, Texmap* v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, const char* v, int tabIndex = 0);
    // Any kind, taken from the field the parameter's type selects.
    BOOL SetValue(ParamID id, TimeValue t, const PB2Value& v, int tabIndex = 0);

    // Typed getters; valid is narrowed to the value's validity around t.
    BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Color& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, AColor& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Point3& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Texmap*& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, const char*& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, PB2Value& v, Interval& valid, int tabIndex = 0);

    // Convenience getters (validity ignored); 0 / empty for undeclared ids.
    float GetFloat(ParamID id, TimeValue t = 0, int tabIndex = 0);
    int GetInt(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Color GetColor(ParamID id, TimeValue t = 0, int tabIndex = 0);
    AColor GetAColor(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Point3 GetPoint3(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Texmap* GetTexmap(ParamID id, TimeValue t = 0, int tabIndex = 0);
    // Text of a string or file name parameter; "" when empty or undeclared.
    const char* GetStr(ParamID id, TimeValue t = 0, int tabIndex = 0);

    // Narrows valid by the validity of every parameter at t.
    void GetValidity(TimeValue t, Interval& valid);

    // Animation: keys of an animatable parameter (int, float, colour, point).
    BOOL SetKey(ParamID id, TimeValue t, const PB2Value& v);
    int NumKeys(ParamID id) const;
    BOOL GetKey(ParamID id, int index, TimeValue& t, PB2Value& v) const;
    void ClearKeys(ParamID id);
    bool IsAnimated(ParamID id) const { return NumKeys(id) > 0; }

    // Whether the parameter was written since the block was created (a reset
    // clears it); lets a translator tell written values from defaults.
    bool WasSet(ParamID id) const;

    // Id of the parameter whose change caused the current notification; -1 none.
    ParamID LastNotifyParamID() const { return lastNotify_; }

    // Sets every parameter back to its declared default (keys dropped).
    // callSetHandlers runs the accessors' Set as for any write.
    void ResetAll(BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE);
    void Reset(ParamID id, int tabIndex = -1, BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE);

    // The open rollout with the given id; null when no rollouts are open (the
    // stand-in has no window system unless a UI layer installs maps).
    IParamMap2* GetMap(MapID id = 0) const;
    void SetMap(MapID id, IParamMap2* map);

    // Copies every value (and keys) from another block of the same description.
    void CopyValuesFrom(IParamBlock2& other);

    // ReferenceTarget
    SClass_ID SuperClassID() override { return PARAMETER_BLOCK2_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(PARAMETER_BLOCK2_CLASS_ID, 0); }
    void GetClassName(MSTR& s) override { s = "ParamBlock2"; }
    int NumRefs() override;
    ReferenceTarget* GetReference(int i) override;
    RefResult NotifyRefChanged(const Interval& changeInt, ReferenceTarget* hTarget, PartID& partID,
                               RefMessage message, BOOL propagate) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    void DeleteThis() override;

  protected:
    void SetReference(int i, ReferenceTarget* target) override;

  private:
    struct Key {
        TimeValue t;
        PB2Value v;
    };
    struct Slot {
        PB2Value value;
        std::vector<Key> keys;  // sorted by time
        bool written = false;
    };

    Slot* FindSlot(ParamID id, const ParamDef** def);
    const Slot* FindSlot(ParamID id, const ParamDef** def) const;
    BOOL Store(ParamID id, TimeValue t, PB2Value v, ValueKind given, bool callAccessor);
    BOOL Fetch(ParamID id, TimeValue t, PB2Value& v, Interval& valid);
    void Changed(ParamID id);

    ParamBlockDesc2* desc_;
    ReferenceMaker* owner_;
    std::vector<Slot> slots_;       // declaration order
    std::vector<int> mapRefIndex_;  // reference index -> declaration index
    std::vector<std::pair<MapID, IParamMap2*>> maps_;
    ParamID lastNotify_ = -1;
};

// Creates a block of desc with its declared defaults for owner (the owner
// still has to install it as its reference desc->ref_no).
IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);
