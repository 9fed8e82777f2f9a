// The render-time settings snapshot of a weathering map and the settings of
// one V-Ray shading point derived from it.
//
// RenderSettings is the flat copy of the parameter block that both renderers
// read: the map gathers it in Update, the mental ray translation gathers its
// own copy. Percentages are already fractions (x 0.01), the unit is the scene
// length of one millimetre; lengths keep the units the block holds them in
// (radius, maximum-wind height and sill length in scene units, surface
// offset in millimetres, wash lengths, streak size and sill width in
// centimetres). When no streak source exists (no streak map, built-in noise
// off) all streak switches are 0, whatever the parameters say.
//
// Thread safety: GatherRenderSettings runs on the main thread and writes the
// record; afterwards the record is read-only and may be shared by all render
// threads. DerivePointSettings and ApplyCurvatureTest write only the point
// settings handed to them (one per shading call) and evaluate sub-maps
// through the caller's shade context.
#pragma once

#include <cstdint>
#include <string>

#include "max/color.h"
#include "max/interval.h"
#include "max/point3.h"
#include "plugin/vray/point_settings.h"

class IParamBlock2;
class ShadeContext;
class Texmap;

namespace patinova {

struct RenderSettings {
    AColor occluded{0, 0, 0, 1};
    Texmap* occludedMap = nullptr;
    AColor unoccluded{1, 1, 1, 1};
    Texmap* unoccludedMap = nullptr;
    std::int32_t samples = 0;
    std::int32_t innerOcclusion = 0;
    std::int32_t ambientOcclusion = 0;
    float radius = 0.0f;  // scene units
    Texmap* radiusMap = nullptr;
    float falloff = 1.0f;
    Texmap* falloffMap = nullptr;
    float spread = 0.0f;  // degrees
    Texmap* spreadMap = nullptr;
    std::int32_t biasMode = 0;  // bits 0-1 follow-up slope, 4 ignore bump
    float biasX = 0.0f;
    Texmap* biasXMap = nullptr;
    float biasY = 0.0f;
    Texmap* biasYMap = nullptr;
    float biasZ = 0.0f;
    Texmap* biasZMap = nullptr;
    float horizontal = 1.0f;
    Texmap* horizontalMap = nullptr;
    float upperEdge = 1.0f;
    Texmap* upperEdgeMap = nullptr;
    float lowerEdge = 1.0f;
    Texmap* lowerEdgeMap = nullptr;
    std::int32_t optimizeThin = 0;
    float slopeDegreeUp = 0.0f;
    float slopeDegreeDown = 0.0f;
    std::int32_t ignoreBump = 0;
    std::int32_t skipCurved = 0;
    std::int32_t mergeObjects = 0;
    std::int32_t rotateObjectSpace = 0;
    std::int32_t ignoreForGI = 0;
    std::int32_t ignoreSameObject = 0;
    std::int32_t useSameObjectOnly = 0;
    std::int32_t ignoreObjectId = 0;
    std::int32_t useOtherIdOnly = 0;
    std::int32_t useUpVector = 0;
    float upX = 0.0f, upY = 0.0f, upZ = 1.0f;
    float surfaceOffset = 0.0f;  // millimetres
    float unit = 1.0f;           // scene units per millimetre
    std::int32_t reuseMode = 0;  // 0 .. 4
    std::string reuseFileName;   // empty when no file is chosen
    std::int32_t alphaLinear = 0;
    std::int32_t addFrameNumber = 0;
    float inputGamma = 1.0f;
    Texmap* streakMap = nullptr;
    std::int32_t streakUseBuiltin = 0;
    float streakBuiltinSize = 1.0f;  // centimetres
    std::int32_t streaksForAO = 0;
    std::int32_t streaksForIO = 0;
    std::int32_t streaksForRain = 0;  // always 0
    float streakAoAmount = 0.0f;      // fraction
    float streakIoAmount = 0.0f;
    float streakAoWashLength = 0.0f;  // centimetres
    float streakIoWashLength = 0.0f;
    std::int32_t sillStyle = 0;      // 0 off, 1 add, 2 wash
    float sillVariation = 0.0f;      // fraction
    float sillWidth = 0.0f;          // centimetres
    std::int32_t windDirection = 0;  // packed: strength % x 1000 + degrees
    std::int32_t breakthrough = 0;
    Texmap* windMap = nullptr;
    std::int32_t strong = 0;
    float wash = 0.0f;  // fraction
    std::int32_t rainEdge = 0;
    std::int32_t dryArea = 0;
    std::int32_t useBuiltinWindMap = 0;
    std::int32_t moreBreakthroughWind = 0;
    std::int32_t moreBreakthroughWorld = 0;
    std::int32_t moreBreakthroughObjId = 0;
    float moreWashWind = 0.0f;  // fractions from here on
    float moreWashObjId = 0.0f;
    float radiusMultWind = 1.0f;
    float radiusMultWorld = 0.0f;
    float radiusMultObjId = 1.0f;
    float moreFalloff = 0.0f;
    float moreFalloffWorld = 0.0f;
    float maxAt = 0.0f;  // scene units
    float moreSill = 0.0f;
    float sillSpread = 5.0f;  // degrees
    float sillLength = 0.0f;  // scene units
};

// Fills out from block at time t and narrows valid to the common validity of
// the values read. A parameter the block does not hold leaves its field as it
// is. The caller hands out->reuseFileName to the reuse image loader.
void GatherRenderSettings(IParamBlock2* block, TimeValue t, Interval& valid, RenderSettings* out);

// The settings of one V-Ray shading point: sub-maps evaluated through sc,
// sines of the slope angles, wind decoded, wash lengths and sill width in
// scene units, and on request the up axis, bias and wind turned from object
// into world space.
void DerivePointSettings(const RenderSettings& rs, ShadeContext& sc, vray::PointSettings* ps);

// With skipCurved, on a curved, smoothed triangle (the triangle's three
// vertex normals differ: common/curved_triangle.h, the shader's rule)
// switches slope following, streaks, sill edges and merging off for this
// point and clamps each bias component to -1 .. 1 (model::switch_off_extras).
// vertexNormals is null when the mesh has none: such a triangle is flat.
void ApplyCurvatureTest(bool skipCurved, const Point3* vertexNormals, vray::PointSettings* ps);

}  // namespace patinova
