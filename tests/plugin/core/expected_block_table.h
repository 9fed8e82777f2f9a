// The block "Parameters" as the documentation of the map lists it: id,
// internal name, type, animatable, label string, default, range.
#pragma once

#include "max/param_types.h"

namespace expected {

// One expected parameter. The rows below fill this aggregate by position, so adding, removing or
// moving a field means editing every row. A row has room for both a number and a colour default;
// its type decides which of them EveryParameterAsDocumented reads, and the other is filler.
struct Row {
    // Key for the lookup in the block. It must be unique: a repeated id would return the index of
    // its first row while the expected position has already moved on, and the order check would
    // fail.
    int id;
    // Compared with the parameter's internal name, and also used as the trace text that tells
    // which row a failure belongs to.
    const char* name;
    // Used twice: compared with the declared type, then passed to KindOf to choose between the
    // float, integer and colour comparisons.
    ParamType2 type;
    bool animatable;
    // Number of the label string, not its text. The test compares the number alone, so a changed
    // wording under the same number goes unnoticed here.
    int label;
    // A double holds the integers used here exactly, so casting back to int or float gives the
    // declared value. Colour rows leave it at 0, where it is not read. These are the declared
    // defaults, to which Reset returns; a newly created map can start elsewhere. Radius, for
    // instance, is 0 here but starts at 50 cm with metric units, as map_object_test.cpp checks.
    double def;       // number defaults (ints, bools, floats)
    // Handed to AColor in the order red, green, blue, alpha, and read for colour rows alone. The
    // zeros in other rows are filler and do not stand for a transparent black default.
    float colour[4];  // colour defaults
    // Compared for every row, so a range that appears or vanishes in the declaration is caught.
    // When it is false, the two numbers after it are not read: "false, 0, 0" means no range, not a
    // range from 0 to 0.
    bool hasRange;
    // Lower and upper bound, cast to the parameter's own type before the comparison. The row for
    // id 3, with 0.05 and 20, is compared as floats; the row for id 36, with 1 and 1024, as ints.
    double lo, hi;
};

// Rows stand in declaration order, which is not id order: 36 is followed by 39, 40, 37 and 38. The
// test expects row n at block index n, so a new parameter needs its row at the matching place, and
// inserting it elsewhere makes the rows after it fail too. The total of 92 is written out twice in
// block_declaration_test.cpp and has to follow. The array takes its size from the initialiser, and
// being inline it is a single object however many sources include the header.
inline const Row kParameters[] = {
    {32, "Clean", TYPE_FRGBA, true, 29, 0, {0.998f, 0.998f, 0.998f, 1.0f}, false, 0, 0},
    {33, "CleanMap", TYPE_TEXMAP, false, 30, 0, {0, 0, 0, 0}, false, 0, 0},
    {34, "Dirt", TYPE_FRGBA, true, 27, 0, {0.0f, 0.0f, 0.0f, 1.0f}, false, 0, 0},
    {35, "DirtMap", TYPE_TEXMAP, false, 28, 0, {0, 0, 0, 0}, false, 0, 0},
    {36, "Samples", TYPE_INT, false, 32, 8, {0, 0, 0, 0}, true, 1, 1024},
    {39, "InsideOcclusion", TYPE_BOOL, false, 35, 1, {0, 0, 0, 0}, false, 0, 0},
    {40, "AmbientOcclusion", TYPE_BOOL, false, 36, 1, {0, 0, 0, 0}, false, 0, 0},
    {37, "Rain", TYPE_BOOL, false, 31, 1, {0, 0, 0, 0}, false, 0, 0},
    {38, "Splashes", TYPE_BOOL, false, 34, 1, {0, 0, 0, 0}, false, 0, 0},
    {41, "DustAge", TYPE_BOOL, false, 37, 1, {0, 0, 0, 0}, false, 0, 0},
    {42, "AddWindInfluence", TYPE_BOOL, false, 38, 1, {0, 0, 0, 0}, false, 0, 0},
    {85, "MainTemplates", TYPE_INT, false, 143, 0, {0, 0, 0, 0}, false, 0, 0},
    {0, "PatinovaPresets", TYPE_INT, false, 109, 0, {0, 0, 0, 0}, false, 0, 0},
    {1, "Radius", TYPE_FLOAT, true, 43, 0, {0, 0, 0, 0}, true, 0, 10000000},
    {2, "RdsTexture", TYPE_TEXMAP, false, 44, 0, {0, 0, 0, 0}, false, 0, 0},
    {3, "Falloff", TYPE_FLOAT, true, 45, 1, {0, 0, 0, 0}, true, 0.05, 20},
    {4, "FalloffMap", TYPE_TEXMAP, false, 46, 0, {0, 0, 0, 0}, false, 0, 0},
    {5, "Spread", TYPE_FLOAT, true, 47, 90, {0, 0, 0, 0}, true, -30, 90},
    {6, "SpreadMap", TYPE_TEXMAP, false, 48, 0, {0, 0, 0, 0}, false, 0, 0},
    {9, "FollowUpSlope", TYPE_INT, false, 92, 0, {0, 0, 0, 0}, false, 0, 0},
    {10, "X", TYPE_FLOAT, true, 93, 0, {0, 0, 0, 0}, true, -50, 50},
    {11, "XMap", TYPE_TEXMAP, false, 94, 0, {0, 0, 0, 0}, false, 0, 0},
    {12, "Y", TYPE_FLOAT, true, 95, 0, {0, 0, 0, 0}, true, -50, 50},
    {13, "YMap", TYPE_TEXMAP, false, 96, 0, {0, 0, 0, 0}, false, 0, 0},
    {14, "Z", TYPE_FLOAT, true, 97, 0, {0, 0, 0, 0}, true, -50, 50},
    {15, "ZMap", TYPE_TEXMAP, false, 98, 0, {0, 0, 0, 0}, false, 0, 0},
    {16, "Horizontal", TYPE_FLOAT, true, 151, 1, {0, 0, 0, 0}, true, 0.2, 5},
    {17, "HorizontalMap", TYPE_TEXMAP, false, 152, 0, {0, 0, 0, 0}, false, 0, 0},
    {18, "UpperEdge", TYPE_FLOAT, true, 153, 1, {0, 0, 0, 0}, true, 0.2, 5},
    {19, "UpperEdgeMap", TYPE_TEXMAP, false, 154, 0, {0, 0, 0, 0}, false, 0, 0},
    {20, "LowerEdge", TYPE_FLOAT, true, 155, 1, {0, 0, 0, 0}, true, 0.2, 5},
    {21, "LowerEdgeMap", TYPE_TEXMAP, false, 156, 0, {0, 0, 0, 0}, false, 0, 0},
    {23, "OptimizeThin", TYPE_BOOL, false, 33, 0, {0, 0, 0, 0}, false, 0, 0},
    {101, "SlopeDegreeUp", TYPE_FLOAT, true, 206, 0, {0, 0, 0, 0}, true, 0, 90},
    {102, "SlopeDegreeDown", TYPE_FLOAT, true, 207, 0, {0, 0, 0, 0}, true, 0, 90},
    {103, "IgnoreBump", TYPE_BOOL, false, 208, 0, {0, 0, 0, 0}, false, 0, 0},
    {104, "SkipCurved", TYPE_BOOL, false, 245, 0, {0, 0, 0, 0}, false, 0, 0},
    {105, "MergeObjects", TYPE_BOOL, false, 246, 0, {0, 0, 0, 0}, false, 0, 0},
    {106, "RotateWObjectSpace", TYPE_BOOL, false, 247, 0, {0, 0, 0, 0}, false, 0, 0},
    {59, "Reserved12", TYPE_BOOL, false, 82, 1, {0, 0, 0, 0}, false, 0, 0},
    {60, "IgnoreSameObject", TYPE_BOOL, false, 83, 0, {0, 0, 0, 0}, false, 0, 0},
    {61, "UseSameObjectOnly", TYPE_BOOL, false, 84, 0, {0, 0, 0, 0}, false, 0, 0},
    {62, "IgnoreObjectID", TYPE_INT, false, 85, 0, {0, 0, 0, 0}, true, 0, 9999999},
    {63, "Reserved11", TYPE_INT, false, 86, 0, {0, 0, 0, 0}, true, 0, 9999999},
    {64, "Reserved7", TYPE_BOOL, false, 87, 0, {0, 0, 0, 0}, false, 0, 0},
    {65, "Reserved8", TYPE_FLOAT, false, 88, 0, {0, 0, 0, 0}, true, -1, 1},
    {66, "Reserved9", TYPE_FLOAT, false, 89, 0, {0, 0, 0, 0}, true, -1, 1},
    {67, "Reserved10", TYPE_FLOAT, false, 90, 1, {0, 0, 0, 0}, true, -1, 1},
    {68, "SurfaceOffset", TYPE_FLOAT, true, 91, 3, {0, 0, 0, 0}, true, 0.1, 999},
    {80, "ReuseMode", TYPE_INT, false, 119, 0, {0, 0, 0, 0}, true, 0, 4},
    {81, "PatinovaFilename", TYPE_FILENAME, false, 120, 0, {0, 0, 0, 0}, false, 0, 0},
    {82, "Reserved1", TYPE_BOOL, false, 136, 1, {0, 0, 0, 0}, false, 0, 0},
    {83, "Reserved2", TYPE_BOOL, false, 137, 0, {0, 0, 0, 0}, false, 0, 0},
    {89, "StreakMap", TYPE_TEXMAP, false, 173, 0, {0, 0, 0, 0}, false, 0, 0},
    {92, "StreakForAO", TYPE_BOOL, false, 148, 0, {0, 0, 0, 0}, false, 0, 0},
    {93, "StreakForIO", TYPE_BOOL, false, 149, 0, {0, 0, 0, 0}, false, 0, 0},
    {95, "StreakAoAmount", TYPE_INT, false, 166, 100, {0, 0, 0, 0}, true, 1, 100},
    {97, "StreakIoAmount", TYPE_INT, false, 167, 100, {0, 0, 0, 0}, true, 1, 100},
    {96, "StreakAoWashLength", TYPE_FLOAT, false, 169, 30, {0, 0, 0, 0}, true, 0, 1000},
    {98, "StreakIoWashLength", TYPE_FLOAT, false, 170, 30, {0, 0, 0, 0}, true, 0, 1000},
    {90, "StreakUseBuiltin", TYPE_BOOL, false, 175, 1, {0, 0, 0, 0}, false, 0, 0},
    {91, "StreakBuiltinSize", TYPE_FLOAT, true, 174, 1, {0, 0, 0, 0}, true, 0.05, 500},
    {94, "Reserved3", TYPE_BOOL, false, 150, 0, {0, 0, 0, 0}, false, 0, 0},
    {99, "Reserved4", TYPE_INT, false, 168, 100, {0, 0, 0, 0}, true, 1, 100},
    {100, "Reserved5", TYPE_FLOAT, false, 171, 30, {0, 0, 0, 0}, true, 0, 500},
    {108, "StreakStylePresets", TYPE_INT, false, 263, 0, {0, 0, 0, 0}, false, 0, 0},
    {109, "Breakthrough", TYPE_INT, true, 269, 0, {0, 0, 0, 0}, true, 0, 100},
    {110, "Strong", TYPE_INT, true, 271, 0, {0, 0, 0, 0}, true, 0, 100},
    {111, "Wash", TYPE_INT, true, 279, 0, {0, 0, 0, 0}, true, 0, 100},
    {112, "RainEdge", TYPE_BOOL, false, 281, 0, {0, 0, 0, 0}, false, 0, 0},
    {113, "DryArea", TYPE_BOOL, false, 301, 0, {0, 0, 0, 0}, false, 0, 0},
    {114, "WindMap", TYPE_TEXMAP, false, 283, 0, {0, 0, 0, 0}, false, 0, 0},
    {115, "UseBuiltinWindMap", TYPE_BOOL, false, 284, 1, {0, 0, 0, 0}, false, 0, 0},
    {116, "BreakthroughWind", TYPE_INT, true, 286, 0, {0, 0, 0, 0}, true, 0, 100},
    {117, "BreakthroughObjID", TYPE_INT, true, 288, 0, {0, 0, 0, 0}, true, 0, 100},
    {118, "WashWind", TYPE_INT, true, 290, 0, {0, 0, 0, 0}, true, 0, 100},
    {119, "WashObjID", TYPE_INT, true, 292, 0, {0, 0, 0, 0}, true, 0, 100},
    {120, "RadiusMultWind", TYPE_INT, true, 294, 100, {0, 0, 0, 0}, true, 10, 100},
    {121, "RadiusMultObjID", TYPE_INT, true, 296, 100, {0, 0, 0, 0}, true, 10, 100},
    {122, "MoreFalloff", TYPE_INT, true, 298, 0, {0, 0, 0, 0}, true, 0, 100},
    {123, "MaxAt", TYPE_FLOAT, true, 302, 0, {0, 0, 0, 0}, true, 0, 10000000},
    {107, "SillStyle", TYPE_INT, false, 309, 0, {0, 0, 0, 0}, false, 0, 0},
    {124, "MoreSill", TYPE_INT, true, 304, 0, {0, 0, 0, 0}, true, 0, 300},
    {130, "MoreFalloffWorld", TYPE_INT, true, 319, 0, {0, 0, 0, 0}, true, 0, 100},
    {131, "BreakthroughWorld", TYPE_INT, true, 320, 0, {0, 0, 0, 0}, true, 0, 100},
    {132, "RadiusMultWorld", TYPE_INT, true, 321, 0, {0, 0, 0, 0}, true, 0, 100},
    {133, "ObjIdMultiSub", TYPE_INT, false, 348, 0, {0, 0, 0, 0}, false, 0, 0},
    {125, "SillVariation", TYPE_INT, false, 253, 50, {0, 0, 0, 0}, true, 1, 100},
    {126, "SillWidth", TYPE_FLOAT, false, 255, 7, {0, 0, 0, 0}, true, 0.2, 500},
    {127, "WindDirection", TYPE_INT, false, 257, 90, {0, 0, 0, 0}, true, 0, 100360},
    {128, "SillLength", TYPE_FLOAT, true, 310, 0, {0, 0, 0, 0}, true, 0, 10000000},
    {129, "SillSpread", TYPE_FLOAT, true, 311, 5, {0, 0, 0, 0}, true, 1, 30},
};

}  // namespace expected
