// Test fixture: a parameter block with the 92 parameters of the map's block
// "Parameters" (ids, internal names, types, animatable, defaults), declared
// here independently of the plug-in's own declaration.
#pragma once

#include <vector>

#include "max/param_block2.h"
#include "max/param_block_desc2.h"

namespace patinova_test {

struct ParamRow {
    ParamID id;
    const char* name;
    ParamType2 type;
    bool animatable;
    float def;        // int, bool and float defaults
    AColor colour{};  // colour defaults
};

inline const std::vector<ParamRow>& ParameterRows() {
    static const std::vector<ParamRow> rows = {
        {32, "Clean", TYPE_FRGBA, true, 0, {0.998f, 0.998f, 0.998f, 1}},
        {33, "CleanMap", TYPE_TEXMAP, false, 0},
        {34, "Dirt", TYPE_FRGBA, true, 0, {0, 0, 0, 1}},
        {35, "DirtMap", TYPE_TEXMAP, false, 0},
        {36, "Samples", TYPE_INT, false, 8},
        {39, "InsideOcclusion", TYPE_BOOL, false, 1},
        {40, "AmbientOcclusion", TYPE_BOOL, false, 1},
        {37, "Rain", TYPE_BOOL, false, 1},
        {38, "Splashes", TYPE_BOOL, false, 1},
        {41, "DustAge", TYPE_BOOL, false, 1},
        {42, "AddWindInfluence", TYPE_BOOL, false, 1},
        {85, "MainTemplates", TYPE_INT, false, 0},
        {0, "PatinovaPresets", TYPE_INT, false, 0},
        {1, "Radius", TYPE_FLOAT, true, 0},
        {2, "RdsTexture", TYPE_TEXMAP, false, 0},
        {3, "Falloff", TYPE_FLOAT, true, 1},
        {4, "FalloffMap", TYPE_TEXMAP, false, 0},
        {5, "Spread", TYPE_FLOAT, true, 90},
        {6, "SpreadMap", TYPE_TEXMAP, false, 0},
        {9, "FollowUpSlope", TYPE_INT, false, 0},
        {10, "X", TYPE_FLOAT, true, 0},
        {11, "XMap", TYPE_TEXMAP, false, 0},
        {12, "Y", TYPE_FLOAT, true, 0},
        {13, "YMap", TYPE_TEXMAP, false, 0},
        {14, "Z", TYPE_FLOAT, true, 0},
        {15, "ZMap", TYPE_TEXMAP, false, 0},
        {16, "Horizontal", TYPE_FLOAT, true, 1},
        {17, "HorizontalMap", TYPE_TEXMAP, false, 0},
        {18, "UpperEdge", TYPE_FLOAT, true, 1},
        {19, "UpperEdgeMap", TYPE_TEXMAP, false, 0},
        {20, "LowerEdge", TYPE_FLOAT, true, 1},
        {21, "LowerEdgeMap", TYPE_TEXMAP, false, 0},
        {23, "OptimizeThin", TYPE_BOOL, false, 0},
        {101, "SlopeDegreeUp", TYPE_FLOAT, true, 0},
        {102, "SlopeDegreeDown", TYPE_FLOAT, true, 0},
        {103, "IgnoreBump", TYPE_BOOL, false, 0},
        {104, "SkipCurved", TYPE_BOOL, false, 0},
        {105, "MergeObjects", TYPE_BOOL, false, 0},
        {106, "RotateWObjectSpace", TYPE_BOOL, false, 0},
        {59, "Reserved12", TYPE_BOOL, false, 1},
        {60, "IgnoreSameObject", TYPE_BOOL, false, 0},
        {61, "UseSameObjectOnly", TYPE_BOOL, false, 0},
        {62, "IgnoreObjectID", TYPE_INT, false, 0},
        {63, "Reserved11", TYPE_INT, false, 0},
        {64, "Reserved7", TYPE_BOOL, false, 0},
        {65, "Reserved8", TYPE_FLOAT, false, 0},
        {66, "Reserved9", TYPE_FLOAT, false, 0},
        {67, "Reserved10", TYPE_FLOAT, false, 1},
        {68, "SurfaceOffset", TYPE_FLOAT, true, 3},
        {80, "ReuseMode", TYPE_INT, false, 0},
        {81, "PatinovaFilename", TYPE_FILENAME, false, 0},
        {82, "Reserved1", TYPE_BOOL, false, 1},
        {83, "Reserved2", TYPE_BOOL, false, 0},
        {89, "StreakMap", TYPE_TEXMAP, false, 0},
        {92, "StreakForAO", TYPE_BOOL, false, 0},
        {93, "StreakForIO", TYPE_BOOL, false, 0},
        {95, "StreakAoAmount", TYPE_INT, false, 100},
        {97, "StreakIoAmount", TYPE_INT, false, 100},
        {96, "StreakAoWashLength", TYPE_FLOAT, false, 30},
        {98, "StreakIoWashLength", TYPE_FLOAT, false, 30},
        {90, "StreakUseBuiltin", TYPE_BOOL, false, 1},
        {91, "StreakBuiltinSize", TYPE_FLOAT, true, 1},
        {94, "Reserved3", TYPE_BOOL, false, 0},
        {99, "Reserved4", TYPE_INT, false, 100},
        {100, "Reserved5", TYPE_FLOAT, false, 30},
        {108, "StreakStylePresets", TYPE_INT, false, 0},
        {109, "Breakthrough", TYPE_INT, true, 0},
        {110, "Strong", TYPE_INT, true, 0},
        {111, "Wash", TYPE_INT, true, 0},
        {112, "RainEdge", TYPE_BOOL, false, 0},
        {113, "DryArea", TYPE_BOOL, false, 0},
        {114, "WindMap", TYPE_TEXMAP, false, 0},
        {115, "UseBuiltinWindMap", TYPE_BOOL, false, 1},
        {116, "BreakthroughWind", TYPE_INT, true, 0},
        {117, "BreakthroughObjID", TYPE_INT, true, 0},
        {118, "WashWind", TYPE_INT, true, 0},
        {119, "WashObjID", TYPE_INT, true, 0},
        {120, "RadiusMultWind", TYPE_INT, true, 100},
        {121, "RadiusMultObjID", TYPE_INT, true, 100},
        {122, "MoreFalloff", TYPE_INT, true, 0},
        {123, "MaxAt", TYPE_FLOAT, true, 0},
        {107, "SillStyle", TYPE_INT, false, 0},
        {124, "MoreSill", TYPE_INT, true, 0},
        {130, "MoreFalloffWorld", TYPE_INT, true, 0},
        {131, "BreakthroughWorld", TYPE_INT, true, 0},
        {132, "RadiusMultWorld", TYPE_INT, true, 0},
        {133, "ObjIdMultiSub", TYPE_INT, false, 0},
        {125, "SillVariation", TYPE_INT, false, 50},
        {126, "SillWidth", TYPE_FLOAT, false, 7},
        {127, "WindDirection", TYPE_INT, false, 90},
        {128, "SillLength", TYPE_FLOAT, true, 0},
        {129, "SillSpread", TYPE_FLOAT, true, 5},
    };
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
