/*
 * Copies the map's settings into the parameters of a mental ray shader. TranslateParameters
 * gathers a fresh snapshot from the map's block, and WriteShaderParameters passes it on entry by
 * entry. Each shader has two blocks, one for plain values and one for connected maps, and
 * ShaderWriter finds entries in both by name. The quoted names are therefore the contract with the
 * shader: one that is not found is skipped without a message.
 */
#include "plugin/mentalray/shader_translation.h"

#include <string>

#include "common/option_flags.h"
#include "max/imr_shader.h"
#include "max/param_block2.h"
#include "plugin/mentalray/option_words.h"
#include "plugin/vray/render_settings.h"

namespace patinova {

namespace {

// Folds only the letters A to Z, so the result does not depend on the locale; other bytes must
// match exactly.
bool EqualNoCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    // Both strings must end together: "Flags" against "Flags2" stops at index 5 with '2' left over
    // and is not equal.
    return i == a.size() && b[i] == '\0';
}

// Writes parameters of one shader by name.
class ShaderWriter {
  public:
    // Both blocks must be non-null, since Find uses them unchecked; WriteShaderParameters tests
    // them first.
    ShaderWriter(IParamBlock2* values, IParamBlock2* connections)
        : values_(values), connections_(connections) {}

    // The id of the first parameter of block whose internal name is name,
    // without regard to case.
    static bool Find(IParamBlock2* block, const char* name, ParamID* id) {
        for (int i = 0, n = block->NumParams(); i < n; ++i) {
            const ParamID pid = block->IndextoID(i);
            const ParamDef* def = block->GetParamDefByID(pid);
            if (def != nullptr && EqualNoCase(def->int_name, name)) {
                *id = pid;
                return true;
            }
        }
        return false;
    }

    // T selects the SetValue overload, so a float parameter needs a float argument, as in 0.0f.
    template <typename T>
    void Value(const char* name, const T& v) {
        ParamID id;
        if (Find(values_, name, &id)) values_->SetValue(id, 0, v);
        Connect(name, nullptr);  // a value replaces an earlier connection
    }
    // Connects map (null: drops a connection) to the parameter name.
    void Connect(const char* name, Texmap* map) {
        ParamID id;
        // The connection for "biasX" is looked up as "biasX.shader".
        const std::string shader_name = std::string(name) + ".shader";
        if (!Find(connections_, shader_name.c_str(), &id)) return;
        // A connection that is already empty is not written again.
        if (map == nullptr && connections_->GetTexmap(id) == nullptr) return;
        connections_->SetValue(id, 0, map);
    }
    template <typename T>
    void MapOrValue(const char* name, Texmap* map, const T& v) {
        if (map != nullptr) {
            // With a map connected, the plain value is not written and keeps what it held before.
            Connect(name, map);
        } else {
            Value(name, v);
        }
    }

    IParamBlock2* values() const { return values_; }

  private:
    IParamBlock2* values_;
    IParamBlock2* connections_;
};

}  // namespace

// Rewrites the shader's entries on each call, so a map removed since the last translation also
// loses its connection here.
void WriteShaderParameters(const RenderSettings& s, imrShader* shader) {
    if (shader == nullptr) return;
    IParamBlock2* values = shader->GetParametersParamBlock();
    IParamBlock2* connections = shader->GetConnectionsParamBlock();
    if (values == nullptr || connections == nullptr) return;

    // The first word is masked before it is written; the second goes out as built.
    const std::int32_t flags = mask_flags(BuildOptionFlags(s));
    const std::int32_t flags2 = BuildFlags2(s);
    ShaderWriter w(values, connections);

    w.MapOrValue("Occluded Color", s.occludedMap, s.occluded);
    w.MapOrValue("Unoccluded Color", s.unoccludedMap, s.unoccluded);
    w.Value("Samples", s.samples);
    w.Value("Iradius", s.radius);
    // The radius itself goes into "Iradius", so without a map this entry gets the constant 1.0.
    // "Ispreadtexture" below follows the same pattern.
    w.MapOrValue("Iradiustexture", s.radiusMap, 1.0f);
    w.MapOrValue("Ifalloff", s.falloffMap, s.falloff);
    w.Value("Ispread", s.spread);
    w.MapOrValue("Ispreadtexture", s.spreadMap, 1.0f);
    w.Value("biasMode", s.biasMode);
    w.MapOrValue("biasX", s.biasXMap, s.biasX);
    w.MapOrValue("biasY", s.biasYMap, s.biasY);
    w.MapOrValue("biasZ", s.biasZMap, s.biasZ);
    w.MapOrValue("Horizontal Extension", s.horizontalMap, s.horizontal);
    w.MapOrValue("Up Extension", s.upperEdgeMap, s.upperEdge);
    w.MapOrValue("Down Extension", s.lowerEdgeMap, s.lowerEdge);
    w.Value("Slope Degree Up", s.slopeDegreeUp);
    w.Value("Slope Degree Down", s.slopeDegreeDown);
    w.Value("Ignore Object ID", s.ignoreObjectId);
    w.Value("Surface Offset", s.surfaceOffset);

    // Reuse: the mode, and the image only in mode 1 with a file chosen.
    ParamID use_file;
    // Written without ShaderWriter::Value, so no connection is touched. If the shader has no
    // "useFile", the image name is not written either. In other modes a name written earlier stays
    // in "valuesInFile", and the mode alone changes.
    if (ShaderWriter::Find(values, "useFile", &use_file)) {
        values->SetValue(use_file, 0, s.reuseMode);
        ParamID image;
        if (s.reuseMode == reuse_mode::kReadImage && !s.reuseFileName.empty() &&
            ShaderWriter::Find(values, "valuesInFile", &image)) {
            values->SetValue(image, 0, s.reuseFileName.c_str());
        }
    }

    w.Value("3dsmaxGamma", s.inputGamma);
    // Streak and wind maps have no plain value to fall back on: a null map just drops the
    // connection.
    w.Connect("Streak Map", s.streakMap);
    w.Value("Streak Size", s.streakBuiltinSize);
    w.Value("Streak Ao Amount", s.streakAoAmount);
    w.Value("Streak Io Amount", s.streakIoAmount);
    // The rain amount, and the rain length below, are fixed at 0 and do not come from a setting.
    w.Value("Streak Rain Amount", 0.0f);
    w.Value("Streak Ao Len", s.streakAoWashLength);
    w.Value("Streak Io Len", s.streakIoWashLength);
    w.Value("Streak Rain Len", 0.0f);
    w.Value("Flags", flags);
    w.Value("Flags2", flags2);
    w.Value("Sill Variation", s.sillVariation);
    w.Value("Sill Width", s.sillWidth);
    w.Value("Wind Direction", s.windDirection);
    w.Value("Sill Spread", s.sillSpread);
    w.Value("Sill Length", s.sillLength);
    // Shader and settings differ in naming here: "Sill Edge" receives sillStyle, as "3dsmaxGamma"
    // above receives inputGamma. Search by the quoted name when tracing a parameter.
    w.Value("Sill Edge", s.sillStyle);
    w.Value("Breakthrough", s.breakthrough);
    w.Connect("Wind Map", s.windMap);
    w.Value("Strong", s.strong);
    w.Value("Wash", s.wash);
    w.Value("More Breakthrough W", s.moreBreakthroughWind);
    w.Value("More Breakthrough World", s.moreBreakthroughWorld);
    w.Value("More Breakthrough I", s.moreBreakthroughObjId);
    w.Value("More Wash W", s.moreWashWind);
    w.Value("More Wash I", s.moreWashObjId);
    w.Value("Radius Mult W", s.radiusMultWind);
    w.Value("Radius Mult World", s.radiusMultWorld);
    w.Value("Radius Mult I", s.radiusMultObjId);
    w.Value("More Falloff", s.moreFalloff);
    w.Value("More Falloff World", s.moreFalloffWorld);
    w.Value("Max At", s.maxAt);
    w.Value("More Sill", s.moreSill);
    w.Value("mmToInternal", s.unit);
}

void TranslateParameters(IParamBlock2* mapBlock, imrShader* shader, TimeValue t, Interval& valid) {
    if (mapBlock == nullptr || shader == nullptr) return;
    // A local snapshot keeps translation apart from the one render threads read in the map. The
    // host's valid interval is handed on to the gathering step.
    RenderSettings settings;
    GatherRenderSettings(mapBlock, t, valid, &settings);
    WriteShaderParameters(settings, shader);
}

}  // namespace patinova
