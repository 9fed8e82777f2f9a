// Declaration of the map's parameter block "Parameters": 92 parameters in six
// rollouts, with the block, rollout and control ids of wire_ids.h.
//
// Thread safety: built once during static initialisation; read-only after.
#pragma once

#include <vector>

#include "max/param_block_desc2.h"

namespace patinova {

// What the declaration takes from the folders built on this one: the user
// procedures of the rollouts that have one (the exclusion rollout has none),
// the accessor of the reuse file name and the string entries of the preset
// list's items, in list order.
struct BlockHooks {
    ParamMap2UserDlgProc* mainProc = nullptr;
    ParamMap2UserDlgProc* streaksProc = nullptr;
    ParamMap2UserDlgProc* streakStyleProc = nullptr;
    ParamMap2UserDlgProc* sillProc = nullptr;
    ParamMap2UserDlgProc* reuseProc = nullptr;
    PBAccessor* reuseFileName = nullptr;
    std::vector<StringResID> presetNames;
};

// Fills desc (constructed with wire::kParamBlockID, "Parameters", string 6,
// the flags and wire::kParamBlockVersion) with the six rollouts and every parameter.
void DeclareParameters(ParamBlockDesc2& desc, const BlockHooks& hooks);

}  // namespace patinova
