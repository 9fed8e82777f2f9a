// Description of a parameter block, kept as a data table: the block's id,
// names, version and rollouts, and per parameter its id, internal name, type,
// default, range, control, tooltip and list items.
//
// A plug-in builds one description per block at static initialisation and
// attaches it to its class descriptor; the host creates blocks from it
// (CreateParameterBlock2, ClassDesc2::MakeAutoParamBlocks).
//
// Thread safety: built once on the main thread; read-only afterwards.
#pragma once

#include <string>
#include <vector>

#include "max/max_types.h"
#include "max/param_types.h"

class ClassDesc2;
class PBAccessor;
class ParamMap2UserDlgProc;

// Block flags.
constexpr int P_AUTO_CONSTRUCT = 0x0001;  // created for every new owner, as reference ref_no
constexpr int P_AUTO_UI = 0x0002;         // rollouts built from the dialog templates
constexpr int P_MULTIMAP = 0x0004;        // several rollouts
constexpr int P_VERSION = 0x0008;         // the block carries a version number
constexpr int P_CLASS_PARAMS = 0x0010;    // one block per class, not per object

// Parameter flags.
constexpr int P_ANIMATABLE = 0x0001;      // may vary over time
constexpr int P_HIDDEN_CONTROL = 0x0002;  // control exists but is not shown

struct ParamRollout {
    MapID id = 0;
    int dialogTemplate = 0;
    StringResID title = 0;
    bool closed = false;
    ParamMap2UserDlgProc* dlgProc = nullptr;
};

struct ParamDef {
    ParamID id = -1;
    std::string int_name;
    ParamType2 type = TYPE_FLOAT;
    int flags = 0;
    StringResID local_name = 0;
    PB2Value def;  // value of a freshly created block
    bool has_range = false;
    PB2Value range_low, range_high;  // inclusive, when has_range

    MapID rollout = 0;
    ControlType2 ctrl_type = TYPE_NO_CONTROL;
    EditSpinnerType spin_type = EDITTYPE_NONE;
    std::vector<int> ctrl_ids;  // edit/spin ids, button ids, list id, ...
    float spin_step = 0.0f;     // SPIN_AUTOSCALE for the automatic step
    StringResID tooltip = 0;
    std::vector<StringResID> list_items;  // item texts; item values are 0, 1, 2, ...
    int submap = -1;                      // sub-map slot of a map button
    PBAccessor* accessor = nullptr;
    std::vector<ParamID> enables;  // parameters whose controls this switch enables
    StringResID caption = 0;       // file dialog caption
    StringResID filter = 0;        // file dialog filter
    int asset_type = 0;            // asset tracking type of file names (1 bitmap)

    bool Animatable() const { return (flags & P_ANIMATABLE) != 0; }
    bool Hidden() const { return (flags & P_HIDDEN_CONTROL) != 0; }
};

class ParamBlockDesc2 {
  public:
    ParamBlockDesc2(BlockID id, const char* int_name, StringResID local_name, ClassDesc2* cd,
                    int flags, int version, int ref_no);
    ~ParamBlockDesc2();
    ParamBlockDesc2(const ParamBlockDesc2&) = delete;
    ParamBlockDesc2& operator=(const ParamBlockDesc2&) = delete;

    BlockID ID = 0;
    std::string int_name;
    StringResID local_name = 0;
    ClassDesc2* cd = nullptr;
    int flags = 0;
    int version = 0;
    int ref_no = 0;
    std::vector<ParamRollout> rollouts;
    std::vector<ParamDef> paramdefs;  // declaration order

    void AddRollout(const ParamRollout& r) { rollouts.push_back(r); }
    // Appends a parameter; returns false (and adds nothing) when its id is
    // already declared.
    bool AddParam(const ParamDef& def);

    int Count() const { return static_cast<int>(paramdefs.size()); }
    // Index of the parameter in declaration order; -1 when the id is not declared.
    int IDtoIndex(ParamID id) const;
    ParamID IndextoID(int index) const;
    // Null when the id is not declared.
    const ParamDef* GetParamDefByID(ParamID id) const;
    // Exact internal name; -1 when absent.
    int NameToIndex(const char* name) const;
    // Internal name compared without regard to case; -1 when absent.
    int NameToIndexNoCase(const char* name) const;
    const ParamRollout* GetRollout(MapID id) const;

    // Attaches this description to a class descriptor (its list of blocks).
    void SetClassDesc(ClassDesc2* owner);
    void SetUserDlgProc(MapID id, ParamMap2UserDlgProc* proc);
};
