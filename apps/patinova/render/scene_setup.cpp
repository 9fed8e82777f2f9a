#include "scene_setup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/option_flags.h"
#include "map_commands.h"
#include "map_scene.h"
#include "name_suggestions.h"
#include "pv/camera_framing.h"
#include "pv/facade_scene.h"
#include "rain_space.h"
#include "pv/mr_declaration.h"
#include "pv/scene_file.h"
#include "pv/text.h"

namespace patinova_cli {

namespace {

using pv::lower;
using pv::trim;

struct FlagName {
    const char* name;
    std::uint32_t bit;
};
const FlagName kFlagNames[] = {
    {"ao", patinova::flags::kAmbientOcclusion},
    {"io", patinova::flags::kInsideOcclusion},
    {"AmbientOcclusion", patinova::flags::kAmbientOcclusion},
    {"InsideOcclusion", patinova::flags::kInsideOcclusion},
    {"OptimizeThin", patinova::flags::kOptimizeThin},
    {"IgnoreSameObject", patinova::flags::kIgnoreSameObject},
    {"UseSameObjectOnly", patinova::flags::kUseSameObjectOnly},
    {"StreakUseBuiltin", patinova::flags::kStreakUseBuiltin},
    {"StreakForAO", patinova::flags::kStreakForAO},
    {"StreakForIO", patinova::flags::kStreakForIO},
    {"SkipCurved", patinova::flags::kSkipCurved},
    {"MergeObjects", patinova::flags::kMergeObjects},
    {"RotateWObjectSpace", patinova::flags::kRotateWObjectSpace},
    {"RainEdge", patinova::flags::kRainEdge},
};

// The probe directions per pass the map declares for "Samples"; --set
// takes no more (a scene file's value is rendered as given, with a warning).
constexpr long kProbeSamplesMin = 1, kProbeSamplesMax = 1024;

// A --set value of "Samples" outside that range: the text naming it, or "".
std::string probe_samples_fault(const NameValue& nv) {
    if (!pv::iequal(trim(nv.first), "Samples")) return std::string();
    const std::string t = trim(nv.second);
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (t.empty() || *end != '\0' || (v >= kProbeSamplesMin && v <= kProbeSamplesMax))
        return std::string();
    return "parameter 'Samples': " + t + " is outside the range " +
           std::to_string(kProbeSamplesMin) + " to " + std::to_string(kProbeSamplesMax) +
           " (probe directions per pass)";
}

// Lengths in scene units whose declared defaults are centimetres.
const char* const kSceneLengths[] = {"Iradius", "Sill Length", "Max At"};

const std::string kSceneSource = "scene parameters: ";
const std::string kUserSource = "--set: ";

bool is_flags(const std::string& name) {
    return lower(trim(name)) == "flags";
}

}  // namespace

bool split_assignment(const std::string& text, NameValue* out, std::string* error) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos || trim(text.substr(0, eq)).empty()) {
        if (error) *error = "--set '" + text + "': expected \"Name=value\"";
        return false;
    }
    *out = {trim(text.substr(0, eq)), trim(text.substr(eq + 1))};
    return true;
}

bool parse_option_flags(const std::string& text, std::uint32_t* bits, std::string* error) {
    const std::string t = trim(text);
    if (!t.empty() && std::isdigit(static_cast<unsigned char>(t[0]))) {
        char* end = nullptr;
        const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
        const unsigned long long v = std::strtoull(t.c_str(), &end, hex ? 16 : 10);
        if (*end != '\0' || v > 0xffffffffull) {
            if (error) *error = "parameter 'Flags': '" + text + "' is not a number or option names";
            return false;
        }
        *bits = std::uint32_t(v);
        return true;
    }
    if (t.empty()) {
        if (error) *error = "parameter 'Flags': no value (a number, option names joined by '+', or none)";
        return false;
    }
    std::uint32_t acc = 0;
    std::string cur;
    auto take = [&](const std::string& word) {
        const std::string w = lower(trim(word));
        // "AO+", "+" and "AO++IO" name nothing between two joins: a typo, not a wish for 0.
        if (w.empty()) {
            if (error) *error = "parameter 'Flags': empty option name in '" + text + "'";
            return false;
        }
        if (w == "none") return true;
        for (const FlagName& f : kFlagNames) {
            if (lower(f.name) == w) {
                acc |= f.bit;
                return true;
            }
        }
        if (error) *error = "parameter 'Flags': unknown option '" + trim(word) + "' in '" + text + "'";
        return false;
    };
    for (char c : t) {
        if (c == '+' || c == '|') {
            if (!take(cur)) return false;
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!take(cur)) return false;
    *bits = acc;
    return true;
}

bool apply_parameter_sources(pv::mr::Renderer& r, miTag shader, const pv::SceneDescription& scene,
                             const std::vector<NameValue>& scene_parameters,
                             const std::vector<NameValue>& user_parameters, std::string* error,
                             bool* usage) {
    // A fault in the scene's parameters is the scene file's; one in --set is
    // the command line's, unless an image it names cannot be read.
    auto apply = [&](const NameValue& nv, const std::string& source) {
        const bool typed = &source == &kUserSource;
        if (typed) {
            const std::string fault = probe_samples_fault(nv);
            if (!fault.empty()) {
                if (error) *error = source + fault;
                if (usage != nullptr) *usage = true;
                return false;
            }
        }
        std::string value = nv.second;
        if (is_flags(nv.first)) {
            std::uint32_t bits;
            std::string why;
            if (!parse_option_flags(value, &bits, &why)) {
                if (error) *error = source + why;
                if (usage != nullptr) *usage = typed;
                return false;
            }
            value = std::to_string(patinova::mask_flags(bits));
        }
        std::string why;
        bool unreadable = false;
        if (!r.set_value(shader, nv.first, value, &why, &unreadable)) {
            const pv::mr::ShaderDecl* decl = pv::mr::find_declaration("Patinova2");
            if (decl != nullptr && decl->find(nv.first) == nullptr) {
                std::vector<std::string> names;
                for (const pv::mr::ParamDecl& p : decl->params)
                    if (!p.name.empty()) names.push_back(p.name);
                why += patinova_maps::did_you_mean(nv.first, names) +
                       " (patinova params --shader lists them)";
            }
            if (error) *error = source + why;
            if (usage != nullptr) *usage = typed && !unreadable;
            return false;
        }
        return true;
    };
    for (const NameValue& nv : scene_parameters)
        if (!apply(nv, kSceneSource)) return false;
    for (const NameValue& nv : user_parameters)
        if (!apply(nv, kUserSource)) return false;
    // Lengths the user left alone keep their physical size in any unit.
    const double per_cm = 10.0 * pv::scene_units_per_millimetre(scene.unit);
    const pv::mr::ShaderDecl* decl = pv::mr::find_declaration("Patinova2");
    for (const char* name : kSceneLengths) {
        if (r.was_set(shader, name)) continue;
        const pv::mr::ParamDecl* param = decl != nullptr ? decl->find(name) : nullptr;
        if (param == nullptr) continue;
        if (!r.set_value(shader, name, std::to_string(param->deflt[0] * per_cm), error))
            return false;
    }
    return true;
}

void print_camera_note(const pv::SceneDescription& scene) {
    if (scene.camera_framed)
        std::printf("the scene names no camera: a three-quarter view frames its objects\n");
}

bool prepare_render(const RenderOptions& o, pv::mr::Renderer& r, PreparedRender* out,
                    std::string* error, bool* usage) {
    bool typed = false;  // the fault is in the command line's own text
    if (usage == nullptr) usage = &typed;
    *usage = false;
    auto refused = [usage] {
        *usage = true;
        return false;
    };
    nlohmann::json maps;  // the scene's weathering maps
    if (o.scene.empty()) {
        out->scene = pv::make_facade_scene();
    } else if (!patinova_maps::load_scene_with_maps(o.scene, &out->scene, &maps, error)) {
        return false;
    }
    pv::set_image_size(&out->scene, o.width, o.height);

    std::vector<NameValue> user;
    for (const std::string& s : o.sets) {
        NameValue nv;
        if (!split_assignment(s, &nv, error)) return refused();
        user.push_back(nv);
    }
    // Every render goes through a weathering map (the scene's, or a new one
    // with the built-in look), so the look is the same with and without map
    // options and on every renderer path; --set and the scene's shader
    // parameters then change the translated shader.
    std::vector<miTag> object_shaders;  // objects of the scene's further maps
    out->weathering = patinova_maps::build_map_material(o.maps, o.scene, out->scene, maps, user, r,
                                                        error, usage, &object_shaders);
    if (out->weathering == 0) return false;
    if (!apply_parameter_sources(r, out->weathering, out->scene, out->scene.parameters, user,
                                 error, usage))
        return false;
    r.set_material(out->weathering);
    std::vector<miTag> done;
    for (std::size_t k = 0; k < object_shaders.size(); ++k) {
        const miTag t = object_shaders[k];
        if (t == 0) continue;
        if (std::find(done.begin(), done.end(), t) == done.end()) {
            if (!apply_parameter_sources(r, t, out->scene, out->scene.parameters, user, error,
                                         usage))
                return false;
            done.push_back(t);
        }
        r.set_object_material(k, t);
    }

    std::int32_t use_file = 0;
    r.integer_value(out->weathering, "useFile", &use_file);
    out->use_file = use_file;
    if (use_file == 3 || use_file == 4) out->framebuffers.push_back("patinova");

    // The shader takes any sample count; one outside what the map allows is
    // rendered as given, but not silently.
    std::int32_t samples = 1;
    r.integer_value(out->weathering, "Samples", &samples);
    if (samples < 1)
        std::fprintf(stderr,
                     "patinova: warning: \"Samples\" is %d: every probe pass yields 0 "
                     "(probe directions per pass: 1 to 1024)\n",
                     static_cast<int>(samples));
    else if (samples > 1024)
        std::fprintf(stderr,
                     "patinova: warning: \"Samples\" is %d probe directions per pass, more "
                     "than 1024: the render takes that much longer\n",
                     static_cast<int>(samples));

    if (o.rain > 0) {
        const miTag emitter = r.create_shader("rainEmitter", error);
        if (emitter == 0) return false;
        if (!r.set_value(emitter, "Drops", std::to_string(o.rain), error)) return false;
        const miTag rain_out = r.create_shader("rain_out", error);
        if (rain_out == 0) return false;
        // The emitter runs as the environment shader: its first call (the
        // first eye ray that misses) emits every drop.
        r.set_environment(emitter);
        r.add_output_shader(rain_out);
        // Both rain shaders see the scene in the emitter's space: the
        // emitter flies its drops there, rain_out projects them from there.
        pv::mr::ShaderSpace space;
        if (!rain_space(out->scene, o.rain_box, o.rain_dir, &space, error)) return refused();
        // The identity (a centimetre scene around the origin, such as the
        // built-in facade) needs no mapping: its probes stay exactly as traced.
        bool identity = space.scale.x == 1 && space.scale.y == 1 && space.scale.z == 1 &&
                        space.offset.x == 0 && space.offset.y == 0 && space.offset.z == 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) identity = identity && space.rotation[i][j] == (i == j);
        for (miTag t : {emitter, rain_out}) {
            space.shader = t;
            if (!identity) out->shader_spaces.push_back(space);
        }
    } else if (!o.rain_box.empty() || !o.rain_dir.empty()) {
        if (error)
            *error =
                std::string(o.rain_box.empty() ? "--rain-dir" : "--rain-box") + " needs --rain";
        return refused();
    }
    return true;
}

}  // namespace patinova_cli
