// Test fixture: a parameter block with the 92 parameters of the map's block
// "Parameters" (ids, internal names, types, animatable, defaults), built from
// the documented table, independently of the plug-in's own declaration.
#pragma once

#include <vector>

#include "max/param_block2.h"
#include "max/param_block_desc2.h"
#include "../core/expected_block_table.h"

namespace patinova_test {

struct ParamRow {
    ParamID id;
    const char* name;
    ParamType2 type;
    bool animatable;
    float def;        // int, bool and float defaults
    AColor colour{};  // colour defaults
    bool hasRange = false;
    double lo = 0, hi = 0;
};

// The rows of the documented table of the block, shared with the tests of
// the block's declaration.
inline const std::vector<ParamRow>& ParameterRows() {
    static const std::vector<ParamRow> rows = [] {
        std::vector<ParamRow> r;
        for (const expected::Row& e : expected::kParameters)
            r.push_back({static_cast<ParamID>(e.id), e.name, e.type, e.animatable,
                         static_cast<float>(e.def),
                         AColor(e.colour[0], e.colour[1], e.colour[2], e.colour[3]), e.hasRange,
                         e.lo, e.hi});
        return r;
    }();
    return rows;
}

inline ParamBlockDesc2* ParametersDesc() {
    static ParamBlockDesc2* desc = [] {
        auto* d =
            new ParamBlockDesc2(0, "Parameters", 6, nullptr, P_AUTO_CONSTRUCT | P_VERSION, 3, 0);
        for (const ParamRow& r : ParameterRows()) {
            ParamDef def;
            def.id = r.id;
            def.int_name = r.name;
            def.type = r.type;
            def.flags = r.animatable ? P_ANIMATABLE : 0;
            if (r.type == TYPE_FRGBA) {
                def.def.c = r.colour;
            } else if (r.type == TYPE_FLOAT) {
                def.def.f = r.def;
            } else {
                def.def.i = static_cast<int>(r.def);
            }
            def.has_range = r.hasRange;
            if (r.type == TYPE_FLOAT || r.type == TYPE_WORLD || r.type == TYPE_ANGLE) {
                def.range_low.f = static_cast<float>(r.lo);
                def.range_high.f = static_cast<float>(r.hi);
            } else {
                def.range_low.i = static_cast<int>(r.lo);
                def.range_high.i = static_cast<int>(r.hi);
            }
            d->AddParam(def);
        }
        return d;
    }();
    return desc;
}

// A fresh block with the declared defaults; the holder owns it.
struct TestBlock {
    RefHolder holder;
    IParamBlock2* block;
    TestBlock() : block(CreateParameterBlock2(ParametersDesc(), nullptr)) { holder.Set(block); }
};

}  // namespace patinova_test
