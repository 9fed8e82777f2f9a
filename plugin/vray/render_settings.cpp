#include "plugin/vray/render_settings.h"

#include <algorithm>
#include <cmath>

#include "common/curved_triangle.h"
#include "common/wind.h"
#include "max/gamma_manager.h"
#include "max/param_block2.h"
#include "max/shade_context.h"
#include "max/texmap.h"
#include "max/units.h"
#include "plugin/params/param_ids.h"

namespace patinova {

namespace {

constexpr float kDegToRad = 0.01745328f;
constexpr float kNoSlope = 1.001f;  // above any sine: no slope following

// Typed reads that leave the field alone when the block lacks the id.
class Reader {
  public:
    Reader(IParamBlock2* b, TimeValue t, Interval& valid) : b_(b), t_(t), valid_(valid) {}
    void Int(ParamID id, std::int32_t& out) {
        int v = 0;
        if (b_->GetValue(id, t_, v, valid_)) out = v;
    }
    void Float(ParamID id, float& out) {
        float v = 0.0f;
        if (b_->GetValue(id, t_, v, valid_)) out = v;
    }
    // An integer percentage as a fraction, in single precision.
    void Percent(ParamID id, float& out) {
        int v = 0;
        if (b_->GetValue(id, t_, v, valid_)) out = static_cast<float>(v) * 0.01f;
    }
    void Colour(ParamID id, AColor& out) {
        AColor v;
        if (b_->GetValue(id, t_, v, valid_)) out = v;
    }
    void Map(ParamID id, Texmap*& out) {
        Texmap* v = nullptr;
        if (b_->GetValue(id, t_, v, valid_)) out = v;
    }
    void Text(ParamID id, std::string& out) {
        const char* v = nullptr;
        if (b_->GetValue(id, t_, v, valid_)) out = v != nullptr ? v : "";
    }

  private:
    IParamBlock2* b_;
    TimeValue t_;
    Interval& valid_;
};

// The host's bitmap input gamma when its gamma correction is on, else 1.
float HostInputGamma() {
    return gammaMgr.IsEnabled() ? gammaMgr.GetFileInGamma() : 1.0f;
}

Color MapColour(Texmap* map, const AColor& value, ShadeContext& sc) {
    if (map == nullptr) return Color(value.r, value.g, value.b);
    const AColor c = map->EvalColor(sc);
    return Color(std::max(c.r, 0.0f), std::max(c.g, 0.0f), std::max(c.b, 0.0f));
}

float MapAlone(Texmap* map, float value, ShadeContext& sc) {
    return map != nullptr ? map->EvalMono(sc) : value;
}

float MapTimes(Texmap* map, float value, ShadeContext& sc) {
    return map != nullptr ? map->EvalMono(sc) * value : value;
}

Point3 ObjectToWorld(const Point3& v, ShadeContext& sc) {
    return sc.VectorToNoScale(sc.VectorFromNoScale(v, REF_OBJECT), REF_WORLD);
}

}  // namespace

void GatherRenderSettings(IParamBlock2* block, TimeValue t, Interval& valid, RenderSettings* out) {
    if (block == nullptr || out == nullptr) return;
    RenderSettings& s = *out;
    Reader r(block, t, valid);
    r.Colour(pid::kDirt, s.occluded);
    r.Map(pid::kDirtMap, s.occludedMap);
    r.Colour(pid::kClean, s.unoccluded);
    r.Map(pid::kCleanMap, s.unoccludedMap);
    r.Int(pid::kSamples, s.samples);
    r.Int(pid::kInsideOcclusion, s.innerOcclusion);
    r.Int(pid::kAmbientOcclusion, s.ambientOcclusion);
    r.Float(pid::kRadius, s.radius);
    r.Map(pid::kRdsTexture, s.radiusMap);
    r.Float(pid::kFalloff, s.falloff);
    r.Map(pid::kFalloffMap, s.falloffMap);
    r.Float(pid::kSpread, s.spread);
    r.Map(pid::kSpreadMap, s.spreadMap);
    std::int32_t slope = s.biasMode & 3;
    r.Int(pid::kFollowUpSlope, slope);
    r.Float(pid::kX, s.biasX);
    r.Map(pid::kXMap, s.biasXMap);
    r.Float(pid::kY, s.biasY);
    r.Map(pid::kYMap, s.biasYMap);
    r.Float(pid::kZ, s.biasZ);
    r.Map(pid::kZMap, s.biasZMap);
    r.Float(pid::kHorizontal, s.horizontal);
    r.Map(pid::kHorizontalMap, s.horizontalMap);
    r.Float(pid::kUpperEdge, s.upperEdge);
    r.Map(pid::kUpperEdgeMap, s.upperEdgeMap);
    r.Float(pid::kLowerEdge, s.lowerEdge);
    r.Map(pid::kLowerEdgeMap, s.lowerEdgeMap);
    r.Int(pid::kOptimizeThin, s.optimizeThin);
    r.Float(pid::kSlopeDegreeUp, s.slopeDegreeUp);
    r.Float(pid::kSlopeDegreeDown, s.slopeDegreeDown);
    r.Int(pid::kIgnoreBump, s.ignoreBump);
    // FollowUpSlope in bits 0-1, 4 added for IgnoreBump.
    s.biasMode = (slope & 3) | (s.ignoreBump != 0 ? 4 : 0);
    r.Int(pid::kSkipCurved, s.skipCurved);
    r.Int(pid::kMergeObjects, s.mergeObjects);
    r.Int(pid::kRotateWObjectSpace, s.rotateObjectSpace);
    r.Int(pid::kReserved12, s.ignoreForGI);
    r.Int(pid::kIgnoreSameObject, s.ignoreSameObject);
    r.Int(pid::kUseSameObjectOnly, s.useSameObjectOnly);
    r.Int(pid::kIgnoreObjectID, s.ignoreObjectId);
    r.Int(pid::kReserved11, s.useOtherIdOnly);
    r.Int(pid::kReserved7, s.useUpVector);
    r.Float(pid::kReserved8, s.upX);
    r.Float(pid::kReserved9, s.upY);
    r.Float(pid::kReserved10, s.upZ);
    r.Float(pid::kSurfaceOffset, s.surfaceOffset);
    s.unit = DecodeUniverseValue("1mm");
    r.Int(pid::kReuseMode, s.reuseMode);
    r.Text(pid::kPatinovaFilename, s.reuseFileName);
    r.Int(pid::kReserved1, s.alphaLinear);
    r.Int(pid::kReserved2, s.addFrameNumber);
    s.inputGamma = HostInputGamma();
    r.Map(pid::kStreakMap, s.streakMap);
    r.Int(pid::kStreakUseBuiltin, s.streakUseBuiltin);
    r.Float(pid::kStreakBuiltinSize, s.streakBuiltinSize);
    r.Int(pid::kStreakForAO, s.streaksForAO);
    r.Int(pid::kStreakForIO, s.streaksForIO);
    s.streaksForRain = 0;
    r.Percent(pid::kStreakAoAmount, s.streakAoAmount);
    r.Percent(pid::kStreakIoAmount, s.streakIoAmount);
    r.Float(pid::kStreakAoWashLength, s.streakAoWashLength);
    r.Float(pid::kStreakIoWashLength, s.streakIoWashLength);
    r.Int(pid::kSillStyle, s.sillStyle);
    r.Percent(pid::kSillVariation, s.sillVariation);
    r.Float(pid::kSillWidth, s.sillWidth);
    r.Int(pid::kWindDirection, s.windDirection);
    r.Int(pid::kBreakthrough, s.breakthrough);
    r.Map(pid::kWindMap, s.windMap);
    r.Int(pid::kStrong, s.strong);
    r.Percent(pid::kWash, s.wash);
    r.Int(pid::kRainEdge, s.rainEdge);
    r.Int(pid::kDryArea, s.dryArea);
    r.Int(pid::kUseBuiltinWindMap, s.useBuiltinWindMap);
    r.Int(pid::kBreakthroughWind, s.moreBreakthroughWind);
    r.Int(pid::kBreakthroughWorld, s.moreBreakthroughWorld);
    r.Int(pid::kBreakthroughObjID, s.moreBreakthroughObjId);
    r.Percent(pid::kWashWind, s.moreWashWind);
    r.Percent(pid::kWashObjID, s.moreWashObjId);
    r.Percent(pid::kRadiusMultWind, s.radiusMultWind);
    r.Percent(pid::kRadiusMultWorld, s.radiusMultWorld);
    r.Percent(pid::kRadiusMultObjID, s.radiusMultObjId);
    r.Percent(pid::kMoreFalloff, s.moreFalloff);
    r.Percent(pid::kMoreFalloffWorld, s.moreFalloffWorld);
    r.Float(pid::kMaxAt, s.maxAt);
    r.Percent(pid::kMoreSill, s.moreSill);
    r.Float(pid::kSillSpread, s.sillSpread);
    r.Float(pid::kSillLength, s.sillLength);

    // Without a streak source there are no streaks.
    if (s.streakMap == nullptr && s.streakUseBuiltin == 0) {
        s.streaksForAO = 0;
        s.streaksForIO = 0;
        s.streaksForRain = 0;
    }
}

void DerivePointSettings(const RenderSettings& rs, ShadeContext& sc, vray::PointSettings* out) {
    vray::PointSettings& ps = *out;
    ps.unoccluded = MapColour(rs.unoccludedMap, rs.unoccluded, sc);
    ps.occluded = MapColour(rs.occludedMap, rs.occluded, sc);
    ps.spread = MapTimes(rs.spreadMap, rs.spread, sc);
    ps.falloff = MapAlone(rs.falloffMap, rs.falloff, sc);
    ps.radius = MapTimes(rs.radiusMap, rs.radius, sc);
    if ((rs.biasMode & 3) != 0) {
        ps.slopeSinUp = std::sin(rs.slopeDegreeUp * kDegToRad);
        ps.slopeSinDown = std::sin(rs.slopeDegreeDown * kDegToRad);
    } else {
        ps.slopeSinUp = kNoSlope;
        ps.slopeSinDown = kNoSlope;
    }
    ps.bias = Point3(MapAlone(rs.biasXMap, rs.biasX, sc), MapAlone(rs.biasYMap, rs.biasY, sc),
                     MapAlone(rs.biasZMap, rs.biasZ, sc));
    ps.streaksIO = static_cast<std::uint8_t>(rs.streaksForIO);
    ps.streaksAO = static_cast<std::uint8_t>(rs.streaksForAO);
    const bool streaks = rs.streaksForAO != 0 || rs.streaksForIO != 0;
    ps.streakBuiltin = streaks ? static_cast<std::uint8_t>(rs.streakUseBuiltin) : 0;
    ps.biasMode = static_cast<std::uint8_t>(rs.biasMode & 0xff);
    ps.samples = static_cast<std::uint16_t>(rs.samples);
    ps.optimizeThin = static_cast<std::uint8_t>(rs.optimizeThin);
    ps.ignoreSameObject = static_cast<std::uint8_t>(rs.ignoreSameObject);
    ps.mergeObjects = static_cast<std::uint8_t>(rs.mergeObjects);
    ps.skipCurved = static_cast<std::uint8_t>(rs.skipCurved);
    ps.rotateObjectSpace = static_cast<std::uint8_t>(rs.rotateObjectSpace);
    ps.sillStyle = static_cast<std::uint8_t>(rs.sillStyle);
    ps.useOtherIdOnly = rs.useOtherIdOnly;
    ps.objectFilter = (rs.ignoreObjectId != 0 || rs.ignoreSameObject > 0 || rs.sillStyle > 0 ||
                       rs.mergeObjects > 0 || rs.useOtherIdOnly > 0)
                          ? 1
                          : 0;
    ps.ignoreObjectId = rs.ignoreObjectId;
    ps.ioWashLength = rs.streakIoWashLength;
    ps.ioAmount = rs.streakIoAmount;
    ps.aoWashLength = rs.streakAoWashLength;
    ps.aoAmount = rs.streakAoAmount;
    ps.streakSize = streaks ? rs.streakBuiltinSize : 1.0f;
    if (streaks) {
        ps.streakMap = rs.streakMap;
        ps.breakthrough = rs.breakthrough;
        ps.windMap = rs.windMap;
        ps.strong = rs.strong;
        ps.wash = rs.wash;
        ps.rainEdge = rs.rainEdge;
        ps.dryArea = rs.dryArea;
        ps.useBuiltinWind = rs.useBuiltinWindMap;
        ps.moreBreakthroughWind = rs.moreBreakthroughWind;
        ps.moreBreakthroughWorld = rs.moreBreakthroughWorld;
        ps.moreBreakthroughObjId = rs.moreBreakthroughObjId;
        ps.moreWashWind = rs.moreWashWind;
        ps.moreWashObjId = rs.moreWashObjId;
        ps.radiusMultWind = rs.radiusMultWind;
        ps.radiusMultWorld = rs.radiusMultWorld;
        ps.radiusMultObjId = rs.radiusMultObjId;
        ps.moreFalloff = rs.moreFalloff;
        ps.moreFalloffWorld = rs.moreFalloffWorld;
        ps.maxAt = rs.maxAt;
        ps.moreSill = rs.moreSill;
    } else {
        ps.streakMap = nullptr;
        ps.breakthrough = 0;
        ps.windMap = nullptr;
        ps.strong = 0;
        ps.wash = 0.0f;
        ps.rainEdge = 0;
        ps.dryArea = 0;
        ps.useBuiltinWind = 0;
        ps.moreBreakthroughWind = 0;
        ps.moreBreakthroughWorld = 0;
        ps.moreBreakthroughObjId = 0;
        ps.moreWashWind = 0.0f;
        ps.moreWashObjId = 0.0f;
        ps.radiusMultWind = 1.0f;
        ps.radiusMultWorld = 0.0f;
        ps.radiusMultObjId = 1.0f;
        ps.moreFalloff = 0.0f;
        ps.moreFalloffWorld = 0.0f;
        ps.maxAt = 2000.0f;
        ps.moreSill = 0.0f;
    }
    ps.lowerEdge = MapAlone(rs.lowerEdgeMap, rs.lowerEdge, sc);
    ps.upperEdge = MapAlone(rs.upperEdgeMap, rs.upperEdge, sc);
    ps.horizontal = MapAlone(rs.horizontalMap, rs.horizontal, sc);
    ps.up = rs.useUpVector != 0 ? Point3(rs.upX, rs.upY, rs.upZ) : Point3(0.0f, 0.0f, 1.0f);
    if (rs.sillStyle != 0 || streaks) {
        const Wind wind = decode_wind(rs.windDirection);
        ps.windDir = Point3(wind.dir[0], wind.dir[1], wind.dir[2]);
        ps.windAmount = wind.strength;
    } else {
        ps.windDir = Point3();
        ps.windAmount = 0.0f;
    }
    ps.sillVariation = rs.sillVariation;
    ps.sillWidth = rs.sillWidth * rs.unit * 10.0f;
    ps.unit = rs.unit;

    if (rs.rotateObjectSpace != 0) {
        ps.up = ObjectToWorld(ps.up, sc);
        ps.bias = ObjectToWorld(ps.bias, sc);
        if (rs.sillStyle != 0) ps.windDir = ObjectToWorld(ps.windDir, sc);
    }
}

void ApplyCurvatureTest(const Point3* vertexNormals, vray::PointSettings* ps) {
    if (ps->skipCurved == 0 || vertexNormals == nullptr) return;
    const Point3& a = vertexNormals[0];
    const Point3& b = vertexNormals[1];
    const Point3& c = vertexNormals[2];
    const float na[3] = {a.x, a.y, a.z}, nb[3] = {b.x, b.y, b.z}, nc[3] = {c.x, c.y, c.z};
    if (!triangle_is_curved(na, nb, nc)) return;
    ps->biasMode = static_cast<std::uint8_t>(ps->biasMode & ~3u);
    ps->streaksAO = 0;
    ps->streaksIO = 0;
    ps->sillStyle = 0;
    ps->mergeObjects = 0;
    ps->bias = Point3(std::clamp(ps->bias.x, -1.0f, 1.0f), std::clamp(ps->bias.y, -1.0f, 1.0f),
                      std::clamp(ps->bias.z, -1.0f, 1.0f));
}

}  // namespace patinova
