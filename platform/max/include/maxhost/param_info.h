// A parameter block's parameters as a user reads them in a listing, taken
// from the block's description and the plug-in's string table (labels,
// tooltips, list items, rollout titles): nothing is restated here.
//
// Thread safety: main thread only (string lookups go through the plug-in's
// module).
#pragma once

#include <string>
#include <vector>

#include "max/param_block2.h"

namespace maxhost {

struct ParamInfo {
    std::string int_name;
    std::string label;          // the local name from the string table
    std::string type;           // "float", "int", "bool", "list", "colour", "map", "file name", ...
    std::string unit;           // lengths: how they are typed and shown; empty otherwise
    std::string default_value;  // as ParamValueText shows values; lengths with unit
    std::string range;          // "0.05 to 20"; empty when the parameter has none
    std::vector<std::string> list_items;  // "0 Off", "1 Add", ... for lists and radios
    std::string tooltip;                  // empty when there is none
    std::string rollout;                  // the rollout's title
    bool animatable = false;
};

// The parameter at declaration index `index` of the block's description.
ParamInfo DescribeParam(IParamBlock2* block, int index);

}  // namespace maxhost
