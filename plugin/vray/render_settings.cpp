/*
 * Carries a weathering map's parameters to the shading code in two stages with different costs.
 * GatherRenderSettings copies the parameter block once into a flat RenderSettings record through
 * Reader, which also passes the caller's validity interval to each read. DerivePointSettings then
 * runs per shading point: it starts from neutral settings, evaluates the sub-maps at that point
 * and converts angles, lengths and wind. ApplyCurvatureTest comes last, because
 * DerivePointSettings overwrites the whole point record and would undo its changes.
 */
#include "plugin/vray/render_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

// Degrees to radians: 30 becomes about 0.5236, whose sine is about 0.5.
constexpr float kDegToRad = 0.01745328f;
constexpr float kNoSlope = 1.001f;  // above any sine: no slope following

// Typed reads that leave the field alone when the block lacks the id.
class Reader {
  public:
    // The interval is held by reference, so the reads act on the caller's own interval, which must
    // outlive the Reader.
    Reader(IParamBlock2* b, TimeValue t, Interval& valid) : b_(b), t_(t), valid_(valid) {}
    void Int(ParamID id, std::int32_t& out) {
        // The value lands in a local first, so a failed read cannot disturb what the field already
        // holds; the other readers follow the same pattern.
        int v = 0;
        if (b_->GetValue(id, t_, v, valid_)) out = v;
    }
    void Float(ParamID id, float& out) {
        float v = 0.0f;
        if (b_->GetValue(id, t_, v, valid_)) out = v;
    }
    // An integer percentage as a fraction, in single precision.
    void Percent(ParamID id, float& out) {
        // Read as an integer because the block stores whole percents: 35 becomes 0.35.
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
        // A successful read of a null string clears the field, while a failed read keeps the old
        // text. The null test is needed because a std::string must not be assigned a null pointer.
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

// A map replaces the swatch colour entirely. Its negative channels are raised to 0 but values
// above 1 pass, so (-0.2, 0.5, 1.7) becomes (0, 0.5, 1.7); the swatch itself is not clamped, and
// alpha is dropped either way.
Color MapColour(Texmap* map, const AColor& value, ShadeContext& sc) {
    if (map == nullptr) return Color(value.r, value.g, value.b);
    const AColor c = map->EvalColor(sc);
    return Color(std::max(c.r, 0.0f), std::max(c.g, 0.0f), std::max(c.b, 0.0f));
}

// The map's value stands in for the number, which then has no influence.
float MapAlone(Texmap* map, float value, ShadeContext& sc) {
    return map != nullptr ? map->EvalMono(sc) : value;
}

// The map's value acts as a factor on the number, so a white map (1.0) leaves the number
// unchanged.
float MapTimes(Texmap* map, float value, ShadeContext& sc) {
    return map != nullptr ? map->EvalMono(sc) * value : value;
}

// Goes through the context's internal frame, since the context converts only between that frame
// and a named one. The NoScale calls keep the node's scale from changing the vector's length.
Point3 ObjectToWorld(const Point3& v, ShadeContext& sc) {
    return sc.VectorToNoScale(sc.VectorFromNoScale(v, REF_OBJECT), REF_WORLD);
}

}  // namespace

// Does not reset the record first: a field whose parameter is absent keeps its value from an
// earlier gathering. Null arguments leave everything untouched.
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
    // Starts from the slope bits already in the record, so a block without this parameter keeps
    // the old slope mode; the mask drops the bump bit, which is added again below.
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
    // Must be read before the mode is packed: slope 2 with this switch on gives 2 | 4 = 6.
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
    // Depends on the host's unit setup, not on the block, so the validity interval does not cover
    // it. In a scene measured in centimetres this is 0.1.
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
        // Done after the reads, once both possible sources are known, so DerivePointSettings can
        // rely on the switches alone.
        s.streaksForAO = 0;
        s.streaksForIO = 0;
        s.streaksForRain = 0;
    }
}

void DerivePointSettings(const RenderSettings& rs, ShadeContext& sc, vray::PointSettings* out) {
    vray::PointSettings& ps = *out;
    // Fields skipped by the conditions below keep these neutral values instead of those of an
    // earlier point.
    ps = vray::neutral_point_settings();
    const float m = rs.unit;
    ps.unit = m;
    ps.color.unoccluded = MapColour(rs.unoccludedMap, rs.unoccluded, sc);
    ps.color.occluded = MapColour(rs.occludedMap, rs.occluded, sc);
    // Stored in 16 bits, which hold counts from 0 to 65535.
    ps.color.samples = static_cast<std::uint16_t>(rs.samples);

    model::RadiusSettings& r = ps.radius;
    // Spread and radius maps scale their numbers, while a falloff map supplies the falloff itself:
    // radius 20 with a map value of 0.25 gives 5, but falloff 2 with the same map value gives
    // 0.25.
    r.spread = MapTimes(rs.spreadMap, rs.spread, sc);
    r.falloff = MapAlone(rs.falloffMap, rs.falloff, sc);
    r.radius = MapTimes(rs.radiusMap, rs.radius, sc);

    model::BiasSettings<Point3>& b = ps.bias;
    b.mode = rs.biasMode & 0xff;
    // Tests the slope bits only: mode 4, bump ignored without slope following, gives 4 & 3 = 0 and
    // takes the other branch.
    if ((rs.biasMode & 3) != 0) {
        b.sin_slope_up = std::sin(rs.slopeDegreeUp * kDegToRad);
        b.sin_slope_down = std::sin(rs.slopeDegreeDown * kDegToRad);
    } else {
        b.sin_slope_up = kNoSlope;
        b.sin_slope_down = kNoSlope;
    }
    // Each component has its own map, so one axis can be mapped while the others keep their
    // numbers.
    b.bias = Point3(MapAlone(rs.biasXMap, rs.biasX, sc), MapAlone(rs.biasYMap, rs.biasY, sc),
                    MapAlone(rs.biasZMap, rs.biasZ, sc));
    b.thin = rs.optimizeThin != 0;
    b.down_extension = MapAlone(rs.lowerEdgeMap, rs.lowerEdge, sc);
    b.up_extension = MapAlone(rs.upperEdgeMap, rs.upperEdge, sc);
    b.horizontal_extension = MapAlone(rs.horizontalMap, rs.horizontal, sc);

    model::HitFilterSettings& f = ps.filter;
    f.ignore_same = rs.ignoreSameObject != 0;
    f.same_only = false;
    f.merge = rs.mergeObjects != 0;
    f.ignore_object_id = rs.ignoreObjectId;
    f.use_other_id_only = rs.useOtherIdOnly;
    // Sill edges switch the filter on even when every object rule is off.
    f.enabled = rs.ignoreObjectId != 0 || rs.ignoreSameObject > 0 || rs.sillStyle > 0 ||
                rs.mergeObjects > 0 || rs.useOtherIdOnly > 0;

    model::StreakSettings<Point3, Texmap*>& k = ps.streak;
    k.streak_io = rs.streaksForIO != 0;
    k.streak_ao = rs.streaksForAO != 0;
    const bool streaks = k.streak_ao || k.streak_io;
    k.object_space = rs.rotateObjectSpace != 0;
    k.sill_style = rs.sillStyle;
    // Wash lengths and the sill width from centimetres to scene units, as
    // the map has always scaled them.
    k.io_wash_length = rs.streakIoWashLength * m * 10.0f;
    k.io_amount = rs.streakIoAmount;
    // The unit is per millimetre, hence the factor 10 for centimetres: 5 cm in a scene measured in
    // metres is 5 * 0.001 * 10 = 0.05.
    k.ao_wash_length = rs.streakAoWashLength * m * 10.0f;
    k.ao_amount = rs.streakAoAmount;
    // With both switches off these fields stay neutral. The sill fields are set outside this block
    // because sill edges also work without streaks.
    if (streaks) {
        k.builtin_streak = rs.streakUseBuiltin != 0;
        k.streak_size = rs.streakBuiltinSize;
        k.streak_map = rs.streakMap;
        k.breakthrough = rs.breakthrough;
        k.wind_map = rs.windMap;
        k.strong = rs.strong;
        k.wash = rs.wash;
        k.rain_edge = rs.rainEdge != 0;
        k.dry_area = rs.dryArea != 0;
        k.builtin_wind = rs.useBuiltinWindMap != 0;
        k.more_breakthrough_w = rs.moreBreakthroughWind;
        k.more_breakthrough_world = rs.moreBreakthroughWorld;
        k.more_breakthrough_i = rs.moreBreakthroughObjId;
        k.more_wash_w = rs.moreWashWind;
        k.more_wash_i = rs.moreWashObjId;
        k.radius_mult_w = rs.radiusMultWind;
        k.radius_mult_world = rs.radiusMultWorld;
        k.radius_mult_i = rs.radiusMultObjId;
        k.more_falloff = rs.moreFalloff;
        k.more_falloff_world = rs.moreFalloffWorld;
        k.max_at = rs.maxAt;
        k.more_sill = rs.moreSill;
    }
    // The default is the Z axis; with object space rotation on, it is turned further down and
    // becomes the object's own Z axis.
    ps.up = rs.useUpVector != 0 ? Point3(rs.upX, rs.upY, rs.upZ) : Point3(0.0f, 0.0f, 1.0f);
    if (rs.sillStyle != 0 || streaks) {
        // The packed number holds strength and angle together: 50090 stands for 50 % at 90
        // degrees.
        const Wind wind = decode_wind(rs.windDirection);
        k.wind = Point3(wind.dir[0], wind.dir[1], wind.dir[2]);
        k.wind_strength = wind.strength;
    }
    k.sill_variation = rs.sillVariation;
    k.sill_width = rs.sillWidth * m * 10.0f;
    k.sill_spread = rs.sillSpread;
    k.sill_length = rs.sillLength;

    // Comes after up, bias and wind have their final unrotated values, mapped bias components
    // included; setting one of them later would leave it in object space.
    if (rs.rotateObjectSpace != 0) {
        ps.up = ObjectToWorld(ps.up, sc);
        b.bias = ObjectToWorld(b.bias, sc);
        // With streaks but no sill style the wind stays as decoded, and object_space carries the
        // switch along.
        if (rs.sillStyle != 0) k.wind = ObjectToWorld(k.wind, sc);
    }
}

// Expects three normals when the pointer is not null, and leaves the settings as they are when the
// test is off or there are no normals.
void ApplyCurvatureTest(bool skipCurved, const Point3* vertexNormals, vray::PointSettings* ps) {
    if (!skipCurved || vertexNormals == nullptr) return;
    const Point3& a = vertexNormals[0];
    const Point3& b = vertexNormals[1];
    const Point3& c = vertexNormals[2];
    // Copied into plain arrays because the shared curvature test takes floats, not the host's
    // point type.
    const float na[3] = {a.x, a.y, a.z}, nb[3] = {b.x, b.y, b.z}, nc[3] = {c.x, c.y, c.z};
    if (triangle_is_curved(na, nb, nc)) model::switch_off_extras(ps);
}

}  // namespace patinova
