// Declaration of the map's parameter block "Parameters": block id 0, version
// 3, 92 parameters in six rollouts, owned by reference 0 of the map.
//
// Thread safety: built once during static initialisation; read-only after.
#pragma once

#include <vector>

#include "max/param_block_desc2.h"

namespace patinova {

constexpr BlockID kParamBlockID = 0;
constexpr int kParamBlockVersion = 3;
constexpr int kParamBlockRef = 0;

// Rollout ids.
constexpr MapID kRolloutMain = 3;
constexpr MapID kRolloutExclusion = 5;
constexpr MapID kRolloutReuse = 8;
constexpr MapID kRolloutStreaks = 9;
constexpr MapID kRolloutStreakStyle = 10;
constexpr MapID kRolloutSill = 11;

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

// Fills desc (constructed with kParamBlockID, "Parameters", string 6, the
// flags and version above) with the six rollouts and every parameter.
void DeclareParameters(ParamBlockDesc2& desc, const BlockHooks& hooks);

}  // namespace patinova
