// The key table shared by the sections "MAINDEFAULTS" and "MAINPRESET" of
// the defaults and preset files: 51 keys in the order in which they are
// written and read, each with the parameter it holds and its value kind.
//
// Keys are spelled exactly as stored in existing files (lower case for the
// occlusion keys, mixed case for the later streak keys, "aofadout" without
// the second "e"); readers match them without regard to case.
//
// Thread safety: constant data.
#pragma once

#include <cstddef>

#include "max/max_types.h"

namespace patinova {

enum class IniValueKind { kInt, kFloat };

struct MainKey {
    const char* key;
    ParamID param;
    IniValueKind kind;
};

constexpr std::size_t kMainKeyCount = 51;
extern const MainKey kMainKeys[kMainKeyCount];

}  // namespace patinova
