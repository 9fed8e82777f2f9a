// The settings of one V-Ray shading point: the render-time settings with the
// sub-maps evaluated at the point, sines taken, the wind decoded and, on
// request, directions turned from object space into world space.
//
// Thread safety: a plain record owned by one shading call.
#pragma once

#include <cstdint>

#include "max/color.h"
#include "max/point3.h"

class Texmap;

namespace patinova {
namespace vray {

struct PointSettings {
    Color unoccluded;  // r, g, b raised to 0 when negative
    Color occluded;
    float spread = 0.0f;   // degrees; negative selects the flat cone
    float falloff = 1.0f;  // exponent F, taken as it comes
    float radius = 0.0f;   // R, scene units
    float slopeSinUp = 1.001f;
    float slopeSinDown = 1.001f;
    Point3 bias;
    std::uint8_t streaksIO = 0;
    std::uint8_t streaksAO = 0;
    std::uint8_t streakBuiltin = 0;
    std::uint8_t biasMode = 0;  // bits 0-1 follow-up slope, bit 2 ignore bump
    std::uint16_t samples = 0;
    std::uint8_t optimizeThin = 0;
    std::uint8_t ignoreSameObject = 0;
    std::uint8_t mergeObjects = 0;
    std::uint8_t skipCurved = 0;
    std::uint8_t rotateObjectSpace = 0;
    std::uint8_t sillStyle = 0;  // 0 off, 1 add, 2 clean (wash)
    std::int32_t useOtherIdOnly = 0;
    std::uint8_t objectFilter = 0;
    std::int32_t ignoreObjectId = 0;
    float ioWashLength = 0.0f;  // centimetres
    float ioAmount = 0.0f;
    float aoWashLength = 0.0f;  // centimetres
    float aoAmount = 0.0f;
    float streakSize = 1.0f;  // centimetres
    Texmap* streakMap = nullptr;
    std::int32_t breakthrough = 0;
    Texmap* windMap = nullptr;
    std::int32_t strong = 0;
    float wash = 0.0f;
    std::int32_t rainEdge = 0;
    std::int32_t dryArea = 0;
    std::int32_t useBuiltinWind = 0;
    std::int32_t moreBreakthroughWind = 0;
    std::int32_t moreBreakthroughWorld = 0;
    std::int32_t moreBreakthroughObjId = 0;
    float moreWashWind = 0.0f;
    float moreWashObjId = 0.0f;
    float radiusMultWind = 1.0f;
    float radiusMultWorld = 0.0f;
    float radiusMultObjId = 1.0f;
    float moreFalloff = 0.0f;
    float moreFalloffWorld = 0.0f;
    float maxAt = 2000.0f;  // scene units
    float moreSill = 0.0f;
    float lowerEdge = 1.0f;
    float upperEdge = 1.0f;
    float horizontal = 1.0f;
    Point3 up{0.0f, 0.0f, 1.0f};
    Point3 windDir;
    float windAmount = 0.0f;
    float sillVariation = 0.0f;
    float sillWidth = 0.0f;  // scene units
    float unit = 1.0f;       // scene units per millimetre
};

}  // namespace vray
}  // namespace patinova
