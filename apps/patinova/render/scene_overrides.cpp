/*
 * Finds which map parameters lose their effect when a scene sets shader parameters itself. A
 * constant table links each shader parameter to the map parameters behind it; one function looks
 * up a single name, and the other runs that lookup over a scene's name and value pairs and keeps
 * those that hit. An empty list means "not fed by the map" throughout, so a table row needs at
 * least one map parameter to have an effect.
 */
#include "scene_overrides.h"

#include "pv/text.h"

namespace patinova_cli {

namespace {

// One table row. The shader name is a plain pointer and is not owned, which suits the string
// literals used below.
struct Feed {
    const char* shader;
    std::vector<std::string> map;
};

// What the map's translation writes into each shader parameter (the mental
// ray translation of the map's render settings).
const std::vector<Feed>& feeds() {
    // Built on the first call and kept until the program ends, so map_parameters_of can return
    // references into it.
    static const std::vector<Feed> table = {
        {"Occluded Color", {"Dirt", "DirtMap"}},
        {"Unoccluded Color", {"Clean", "CleanMap"}},
        {"Samples", {"Samples"}},
        {"Iradius", {"Radius"}},
        {"Iradiustexture", {"RdsTexture"}},
        {"Ifalloff", {"Falloff", "FalloffMap"}},
        {"Ispread", {"Spread"}},
        {"Ispreadtexture", {"SpreadMap"}},
        {"biasMode", {"FollowUpSlope", "IgnoreBump"}},
        {"biasX", {"X", "XMap"}},
        {"biasY", {"Y", "YMap"}},
        {"biasZ", {"Z", "ZMap"}},
        {"Horizontal Extension", {"Horizontal", "HorizontalMap"}},
        {"Up Extension", {"UpperEdge", "UpperEdgeMap"}},
        {"Down Extension", {"LowerEdge", "LowerEdgeMap"}},
        {"Slope Degree Up", {"SlopeDegreeUp"}},
        {"Slope Degree Down", {"SlopeDegreeDown"}},
        {"Ignore Object ID", {"IgnoreObjectID"}},
        {"Surface Offset", {"SurfaceOffset"}},
        {"useFile", {"ReuseMode"}},
        {"valuesInFile", {"PatinovaFilename"}},
        {"Streak Map", {"StreakMap"}},
        {"Streak Size", {"StreakBuiltinSize"}},
        {"Streak Ao Amount", {"StreakAoAmount"}},
        {"Streak Io Amount", {"StreakIoAmount"}},
        {"Streak Ao Len", {"StreakAoWashLength"}},
        {"Streak Io Len", {"StreakIoWashLength"}},
        {"Flags",
         {"InsideOcclusion", "AmbientOcclusion", "OptimizeThin", "IgnoreSameObject",
          "UseSameObjectOnly", "Reserved7", "Reserved1", "StreakUseBuiltin", "StreakForAO",
          "StreakForIO", "SkipCurved", "MergeObjects", "RotateWObjectSpace", "RainEdge"}},
        {"Flags2", {"UseBuiltinWindMap", "DryArea"}},
        {"Sill Variation", {"SillVariation"}},
        {"Sill Width", {"SillWidth"}},
        {"Wind Direction", {"WindDirection"}},
        {"Sill Spread", {"SillSpread"}},
        {"Sill Length", {"SillLength"}},
        {"Sill Edge", {"SillStyle"}},
        {"Breakthrough", {"Breakthrough"}},
        {"Wind Map", {"WindMap"}},
        {"Strong", {"Strong"}},
        {"Wash", {"Wash"}},
        {"More Breakthrough W", {"BreakthroughWind"}},
        {"More Breakthrough World", {"BreakthroughWorld"}},
        {"More Breakthrough I", {"BreakthroughObjID"}},
        {"More Wash W", {"WashWind"}},
        {"More Wash I", {"WashObjID"}},
        {"Radius Mult W", {"RadiusMultWind"}},
        {"Radius Mult World", {"RadiusMultWorld"}},
        {"Radius Mult I", {"RadiusMultObjID"}},
        {"More Falloff", {"MoreFalloff"}},
        {"More Falloff World", {"MoreFalloffWorld"}},
        {"Max At", {"MaxAt"}},
        {"More Sill", {"MoreSill"}},
    };
    return table;
}

}  // namespace

const std::vector<std::string>& map_parameters_of(const std::string& shader_name) {
    // A miss also returns a reference, so the empty list has to outlive the call.
    static const std::vector<std::string> none;
    // A linear scan that stops at the first match: "ifalloff" finds the "Ifalloff" row and gives
    // Falloff and FalloffMap.
    for (const Feed& f : feeds())
        if (pv::iequal(f.shader, shader_name)) return f.map;
    return none;
}

std::vector<SceneOverride> scene_overrides(
    const std::vector<std::pair<std::string, std::string>>& parameters) {
    std::vector<SceneOverride> out;
    for (const auto& [name, value] : parameters) {
        const std::vector<std::string>& map = map_parameters_of(name);
        // The name and value are kept as given and the list is copied, so the result stands apart
        // from the table. Given Samples = 64 and an unlisted name, only Samples is returned; a
        // parameter given twice yields two entries, each with its own value.
        if (!map.empty()) out.push_back({name, value, map});
    }
    return out;
}

}  // namespace patinova_cli
