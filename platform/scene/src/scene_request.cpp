/*
 * Checks a parsed JSON scene and turns it into a SceneRequest. The unit and up axis are read
 * first, because the camera conversion and the import defaults of mesh entries depend on them; the
 * remaining top-level keys then go through one dispatcher in document order. A shared Reader
 * converts single values and keeps the first fault with its path, and a false return unwinds
 * straight to the caller. Results gather in a local request, so the caller's object changes only
 * when the whole document is accepted.
 */
#include "pv/scene_request.h"

#include <cfloat>
#include <cmath>

#include "pv/up_axis.h"

namespace pv {

namespace {

using Json = nlohmann::ordered_json;

// Collects the first fault with its JSON location.
struct Reader {
    std::string file;
    std::string error;

    // Returns false in all cases, so a reader can report and leave in one statement. A later call
    // does not replace the first message.
    bool fail(const std::string& where, const std::string& what) {
        if (error.empty()) error = file + ": " + where + ": " + what;
        return false;
    }

    // The range is tested on the double, before narrowing, since converting a double beyond
    // FLT_MAX to float is undefined. Very small values do pass and may round to 0: 1e-60 becomes
    // 0.0f, so a caller that needs a positive value has to test the float it gets back.
    bool number(const Json& j, const std::string& where, float* out) {
        if (!j.is_number()) return fail(where, "expected a number");
        const double v = j.get<double>();
        if (!std::isfinite(v) || std::fabs(v) > double(FLT_MAX))
            return fail(where, "expected a finite number within the single-precision range");
        *out = float(v);
        return true;
    }

    bool vec3(const Json& j, const std::string& where, Vec3f* out) {
        if (!j.is_array() || j.size() != 3) return fail(where, "expected an array of 3 numbers");
        float v[3];
        for (int i = 0; i < 3; ++i)
            if (!number(j[i], where + "[" + std::to_string(i) + "]", &v[i])) return false;
        *out = {v[0], v[1], v[2]};
        return true;
    }

    // Tests the JSON type as well as the value, so 640.0 is refused while 640 passes. An unsigned
    // value above the long long range turns negative in the conversion and fails the lower bound;
    // the same holds in label().
    bool positive_int(const Json& j, const std::string& where, int* out) {
        if (!j.is_number_integer() || j.get<long long>() <= 0 || j.get<long long>() > 65536)
            return fail(where, "expected an integer between 1 and 65536");
        *out = int(j.get<long long>());
        return true;
    }

    // An object label: 0 to 2^31 - 1.
    bool label(const Json& j, const std::string& where, std::uint32_t* out) {
        if (!j.is_number_integer() || j.get<long long>() < 0 || j.get<long long>() > 0x7fffffffLL)
            return fail(where, "expected a non-negative integer");
        *out = std::uint32_t(j.get<long long>());
        return true;
    }

    bool unit(const Json& j, const std::string& where, Unit* out) {
        // The type test must come first: get<std::string>() throws on a value that is not a
        // string, while bad input here ends in fail().
        if (!j.is_string() || !parse_unit(j.get<std::string>(), out))
            return fail(where, "expected one of \"mm\", \"cm\", \"m\", \"in\", \"ft\"");
        return true;
    }

    bool transform(const Json& j, const std::string& where, Transform* out) {
        if (!j.is_object()) return fail(where, "expected an object");
        Matrix4f m;
        // contains() guards the lookup, because operator[] on a const JSON object requires the key
        // to exist.
        if (j.contains("matrix")) {
            const Json& a = j["matrix"];
            if (!a.is_array() || a.size() != 16)
                return fail(where + ".matrix", "expected an array of 16 numbers (row by row)");
            // Element i lands in row i / 4, column i % 4: element 7 goes to row 1, column 3, which
            // is the y translation.
            for (int i = 0; i < 16; ++i)
                if (!number(a[i], where + ".matrix[" + std::to_string(i) + "]", &m.m[i / 4][i % 4]))
                    return false;
            for (const auto& kv : j.items())
                if (kv.key() != "matrix")
                    return fail(where + "." + kv.key(), "cannot be combined with \"matrix\"");
        } else {
            // Parts left out keep these neutral values, so an empty object gives the identity. The
            // order of the keys in the file has no effect, since the parts are combined after the
            // loop.
            Vec3f t{0, 0, 0}, r{0, 0, 0}, s{1, 1, 1};
            for (const auto& kv : j.items()) {
                const std::string w = where + "." + kv.key();
                if (kv.key() == "translate") {
                    if (!vec3(kv.value(), w, &t)) return false;
                } else if (kv.key() == "rotate") {
                    if (!vec3(kv.value(), w, &r)) return false;
                } else if (kv.key() == "scale") {
                    if (kv.value().is_number()) {
                        float f;
                        if (!number(kv.value(), w, &f)) return false;
                        s = {f, f, f};
                    } else if (!vec3(kv.value(), w, &s)) {
                        return false;
                    }
                } else {
                    return fail(w, "unknown key (expected translate, rotate, scale or matrix)");
                }
            }
            // The rightmost factor acts first: scale, then rotate, then translate. With scale 2,
            // rotate [0, 0, 90] and translate [5, 0, 0], the point (1, 0, 0) goes to (2, 0, 0),
            // then (0, 2, 0), then (5, 2, 0).
            m = multiply(translate(t), multiply(rotate_xyz_degrees(r), scale(s)));
        }
        // A zero on any scale axis ends here, as the determinant is then 0 and no inverse exists.
        if (!make_transform(m, out)) return fail(where, "the transform is singular");
        return true;
    }

    // One of two texts: *first tells which.
    bool either(const Json& j, const std::string& where, const char* first, const char* second,
                bool* is_first) {
        if (!j.is_string() || (j != first && j != second))
            return fail(where, std::string("expected \"") + first + "\" or \"" + second + "\"");
        *is_first = j == first;
        return true;
    }

    // Flattens a JSON value to text: a string is taken without its quotes, a boolean becomes 1 or
    // 0, a number is written as JSON, and [1, 0.5, 0] becomes "1 0.5 0". An empty array gives an
    // empty text; null, objects and nested arrays are refused.
    bool parameter_text(const Json& j, const std::string& where, std::string* out) {
        if (j.is_string()) {
            *out = j.get<std::string>();
        } else if (j.is_boolean()) {
            *out = j.get<bool>() ? "1" : "0";
        } else if (j.is_number()) {
            *out = j.dump();
        } else if (j.is_array()) {
            std::string s;
            for (std::size_t i = 0; i < j.size(); ++i) {
                if (!j[i].is_number())
                    return fail(where + "[" + std::to_string(i) + "]", "expected a number");
                if (i) s += " ";
                s += j[i].dump();
            }
            *out = s;
        } else {
            return fail(where, "expected a number, a text or an array of numbers");
        }
        return true;
    }
};

bool read_image(Reader& rd, const Json& v, SceneDescription* out) {
    if (!v.is_object()) return rd.fail("image", "expected an object");
    for (const auto& kv : v.items()) {
        if (kv.key() == "width") {
            if (!rd.positive_int(kv.value(), "image.width", &out->width)) return false;
        } else if (kv.key() == "height") {
            if (!rd.positive_int(kv.value(), "image.height", &out->height)) return false;
        } else {
            return rd.fail("image." + kv.key(), "unknown key (expected width, height)");
        }
    }
    return true;
}

// The camera as given, in the scene's coordinates, or the name of one stored
// in a mesh file.
bool read_camera(Reader& rd, const Json& v, const Matrix4f& to_world, SceneRequest* out) {
    out->camera_given = true;
    if (v.is_string()) {
        out->file_camera = v.get<std::string>();
        if (out->file_camera.empty())
            return rd.fail("camera", "expected a camera name or \"from_file\"");
        return true;
    }
    if (!v.is_object())
        return rd.fail("camera", "expected an object, a camera name or \"from_file\"");
    // The defaults are world places; what the file gives is in its coordinates.
    CameraDesc& c = out->settings.camera;
    // to_world must already reflect the scene's up axis. The unit does not enter this conversion.
    // Keys left out keep their defaults.
    for (const auto& kv : v.items()) {
        const std::string w = "camera." + kv.key();
        Vec3f t;
        if (kv.key() == "position") {
            if (!rd.vec3(kv.value(), w, &t)) return false;
            c.position = apply_point(to_world, to_point(t));
        } else if (kv.key() == "look_at") {
            if (!rd.vec3(kv.value(), w, &t)) return false;
            c.look_at = apply_point(to_world, to_point(t));
        } else if (kv.key() == "up") {
            if (!rd.vec3(kv.value(), w, &t)) return false;
            // A direction, so it goes through apply_vector(), unlike the two points above.
            c.up = apply_vector(to_world, t);
        } else if (kv.key() == "fov") {
            if (!rd.number(kv.value(), w, &c.fov_degrees)) return false;
        } else {
            return rd.fail(w, "unknown key (expected position, look_at, up, fov)");
        }
    }
    return true;
}

// The keys every entry placing a mesh takes: its name, label and how its
// file is read.
bool is_entry_key(const std::string& key) {
    // Has to match the branches of read_entry_key(): a key listed here without a branch there
    // would be accepted and have no effect. "mesh" is absent because start_entry() reads it.
    return key == "name" || key == "map" || key == "label" || key == "unit" || key == "up" ||
           key == "crease_angle" || key == "uv" || key == "uv_size";
}

// One of the keys is_entry_key() names.
bool read_entry_key(Reader& rd, const std::string& key, const Json& v, const std::string& w,
                    SceneEntryRequest* e) {
    MeshImportOptions& imp = e->import;
    if (key == "name") {
        if (!v.is_string()) return rd.fail(w, "expected a text");
        e->name = v.get<std::string>();
    } else if (key == "map") {
        if (!v.is_string() || v.get<std::string>().empty())
            return rd.fail(w, "expected the name of one of the scene's \"maps\"");
        e->map = v.get<std::string>();
    } else if (key == "label") {
        if (!rd.label(v, w, &e->label)) return false;
        // Needed beside the value because 0 is a valid label and cannot stand for "none given".
        e->has_label = true;
    } else if (key == "unit") {
        Unit u;
        if (!rd.unit(v, w, &u)) return false;
        imp.unit_metres = millimetres_per_unit(u) / 1000.0;
    } else if (key == "up") {
        if (!v.is_string() || !parse_up_axis(v.get<std::string>(), &imp.up))
            return rd.fail(w, "unknown up axis " + v.dump() + " (expected \"z\", \"y\" or \"x\")");
    } else if (key == "crease_angle") {
        float deg;
        if (!rd.number(v, w, &deg)) return false;
        // Both ends are allowed. number() has already ruled out NaN, which would slip through
        // these two comparisons.
        if (deg < 0 || deg > 180) return rd.fail(w, "expected degrees from 0 to 180");
        imp.crease_degrees = deg;
    } else if (key == "uv") {
        bool file_uvs = true;
        if (!rd.either(v, w, "file", "box", &file_uvs)) return false;
        imp.box_uvs = !file_uvs;
    } else if (key == "uv_size") {
        float size;
        if (!rd.number(v, w, &size)) return false;
        if (!(size > 0)) return rd.fail(w, "expected a positive length");
        imp.box_uv_size = size;
    }
    return true;
}

// An entry's mesh and the defaults of its reading: the scene's unit and
// axes, box UVs repeating once per metre.
bool start_entry(Reader& rd, const Json& o, const std::string& where, std::size_t i,
                 const SceneDescription& settings, SceneEntryRequest* e) {
    // Must run before the entry's other keys are read, since those overwrite the defaults set
    // here. `settings` must already hold the scene's unit and up axis.
    if (!o.is_object()) return rd.fail(where, "expected an object");
    if (!o.contains("mesh") || !o["mesh"].is_string())
        return rd.fail(where + ".mesh", "expected the mesh file name");
    // For a scene in centimetres this is 10 / 1000 = 0.01, and the box UV size below becomes 1 /
    // 0.01 = 100 scene units, which is one metre.
    const double scene_metres = millimetres_per_unit(settings.unit) / 1000.0;
    e->entry = i;
    e->mesh = o["mesh"].get<std::string>();
    e->import.scene_metres_per_unit = scene_metres;
    e->import.scene_up = settings.up;
    e->import.box_uv_size = float(1.0 / scene_metres);  // one repeat per metre
    return true;
}

// One key of an object entry besides "mesh".
bool read_object_key(Reader& rd, const std::string& key, const Json& v, const std::string& w,
                     SceneObjectRequest* obj) {
    if (is_entry_key(key)) return read_entry_key(rd, key, v, w, obj);
    if (key == "transform") {
        return rd.transform(v, w, &obj->transform);
    } else if (key == "split") {
        if (!rd.either(v, w, "nodes", "none", &obj->import.split)) return false;
    } else if (key == "labels") {
        if (!v.is_object()) return rd.fail(w, "expected an object of part names and labels");
        // Part names are kept with their labels in file order; whether the mesh has such a part is
        // not checked here. A bad label is reported with the name in quotes, as in
        // objects[0].labels."door".
        for (const auto& kv : v.items()) {
            std::uint32_t l;
            if (!rd.label(kv.value(), w + ".\"" + kv.key() + "\"", &l)) return false;
            obj->part_labels.emplace_back(kv.key(), l);
        }
    } else {
        return rd.fail(w,
                       "unknown key (expected name, mesh, map, label, labels, transform, split, "
                       "unit, up, crease_angle, uv, uv_size)");
    }
    return true;
}

bool read_objects(Reader& rd, const Json& v, SceneRequest* out) {
    if (!v.is_array()) return rd.fail("objects", "expected an array");
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::string where = "objects[" + std::to_string(i) + "]";
        const Json& o = v[i];
        SceneObjectRequest obj;
        if (!start_entry(rd, o, where, i, out->settings, &obj)) return false;
        // "mesh" is skipped because start_entry() has consumed it; read_object_key() would report
        // it as unknown.
        for (const auto& kv : o.items())
            if (kv.key() != "mesh" &&
                !read_object_key(rd, kv.key(), kv.value(), where + "." + kv.key(), &obj))
                return false;
        out->objects.push_back(std::move(obj));
    }
    return true;
}

// One entry of "instances": its keys, then each placement (and its label)
// once the entry's keys are known to fit together. `placed` counts the
// instances of the entries before it.
bool read_instances_entry(Reader& rd, const Json& o, const std::string& where, std::size_t i,
                          std::size_t placed, const SceneDescription& settings,
                          SceneInstancesRequest* inst) {
    if (!start_entry(rd, o, where, i, settings, inst)) return false;
    // The two arrays are remembered as pointers into `o`, which outlives the loop, and are read
    // after it. That way "labels" may come before "transforms" in the file and their lengths can
    // still be compared.
    const Json* transforms = nullptr;
    const Json* labels = nullptr;
    for (const auto& kv : o.items()) {
        const std::string& key = kv.key();
        const Json& v = kv.value();
        const std::string w = where + "." + key;
        if (key == "mesh") continue;
        if (is_entry_key(key)) {
            if (!read_entry_key(rd, key, v, w, inst)) return false;
        } else if (key == "transforms") {
            if (!v.is_array() || v.empty()) return rd.fail(w, "expected an array of transforms");
            // Written as a subtraction so that no sum can overflow. It cannot wrap below zero
            // either: earlier entries passed this same test, so `placed` stays within
            // kMaxInstances. With 10 places left, 10 transforms pass and 11 fail, before the
            // output is sized for them.
            if (v.size() > kMaxInstances - placed)
                return rd.fail(w, std::to_string(v.size()) +
                                      " transforms: a scene places at most " +
                                      std::to_string(kMaxInstances) + " instances (" +
                                      std::to_string(placed) + " before this entry)");
            transforms = &v;
        } else if (key == "labels") {
            if (!v.is_array()) return rd.fail(w, "expected an array of labels, one per transform");
            labels = &v;
        } else {
            return rd.fail(w,
                           "unknown key (expected name, mesh, map, label, labels, transforms, unit, "
                           "up, crease_angle, uv, uv_size)");
        }
    }
    if (inst->mesh == "builtin:facade")
        return rd.fail(where + ".mesh",
                       "\"builtin:facade\" cannot be instanced; place it from \"objects\"");
    // This test must precede the length comparison, which dereferences `transforms`.
    if (transforms == nullptr)
        return rd.fail(where + ".transforms", "expected an array of transforms");
    if (labels != nullptr && labels->size() != transforms->size())
        return rd.fail(where + ".labels", std::to_string(labels->size()) + " labels for " +
                                              std::to_string(transforms->size()) +
                                              " transforms (expected one per transform)");
    inst->transforms.resize(transforms->size());
    // Left empty when no list is given, so `labels` ends up with either no elements or one per
    // transform.
    if (labels != nullptr) inst->labels.resize(labels->size());
    for (std::size_t j = 0; j < transforms->size(); ++j) {
        const std::string n = "[" + std::to_string(j) + "]";
        if (!rd.transform((*transforms)[j], where + ".transforms" + n, &inst->transforms[j]))
            return false;
        if (labels != nullptr && !rd.label((*labels)[j], where + ".labels" + n, &inst->labels[j]))
            return false;
    }
    return true;
}

bool read_instances(Reader& rd, const Json& v, SceneRequest* out) {
    if (!v.is_array()) return rd.fail("instances", "expected an array");
    // The limit covers the whole scene, not one entry, so the running total is handed to each call
    // and raised after it.
    std::size_t placed = 0;
    for (const SceneInstancesRequest& e : out->instances) placed += e.transforms.size();
    for (std::size_t i = 0; i < v.size(); ++i) {
        SceneInstancesRequest inst;
        if (!read_instances_entry(rd, v[i], "instances[" + std::to_string(i) + "]", i, placed,
                                  out->settings, &inst))
            return false;
        placed += inst.transforms.size();
        out->instances.push_back(std::move(inst));
    }
    return true;
}

bool read_parameters(Reader& rd, const Json& v, SceneDescription* out) {
    if (!v.is_object()) return rd.fail("parameters", "expected an object");
    for (const auto& kv : v.items()) {
        std::string value;
        if (!rd.parameter_text(kv.value(), "parameters." + kv.key(), &value)) return false;
        out->parameters.emplace_back(kv.key(), value);
    }
    return true;
}

// Unit and up axis: they apply to every object, wherever they stand.
bool read_unit_and_up(Reader& rd, const Json& root, SceneDescription* out) {
    if (root.contains("unit") && !rd.unit(root["unit"], "unit", &out->unit)) return false;
    if (!root.contains("up")) return true;
    const Json& v = root["up"];
    // "x" parses as an axis and is allowed for a single entry, but is refused for the scene.
    // out->up may already be written by then; read_scene_request() discards it with the rest of
    // the request.
    if (!v.is_string() || !parse_up_axis(v.get<std::string>(), &out->up) || out->up == UpAxis::x)
        return rd.fail("up", "unknown up axis " + v.dump() + " (expected \"z\" or \"y\")");
    return true;
}

// Sends one top-level key to its reader. Reaching the end is an error, so a misspelled key stops
// the reading instead of being ignored.
bool read_section(Reader& rd, const std::string& key, const Json& v, const Matrix4f& to_world,
                  SceneRequest* out) {
    if (key == "image") return read_image(rd, v, &out->settings);
    if (key == "camera") return read_camera(rd, v, to_world, out);
    if (key == "objects") return read_objects(rd, v, out);
    if (key == "instances") return read_instances(rd, v, out);
    if (key == "parameters") return read_parameters(rd, v, &out->settings);
    return rd.fail(
        key, "unknown key (expected unit, up, image, camera, objects, instances, parameters)");
}

}  // namespace

// Copies a 3x3 rotation into the upper left of a 4x4 matrix. The remaining row and column keep the
// values of a default Matrix4f, so the result depends on that being the identity.
Matrix4f scene_to_world(UpAxis up) {
    float r[3][3];
    up_axis_rotation(up, r);
    Matrix4f m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.m[i][j] = r[i][j];
    return m;
}

// `other_keys` names top-level keys that belong to the caller and are passed over unread. `error`
// may be null, and *request is untouched on failure.
bool read_scene_request(const nlohmann::ordered_json& root, const std::string& name,
                        SceneRequest* request, std::string* error,
                        const std::vector<std::string>& other_keys) {
    Reader rd{name, {}};
    SceneRequest out;
    bool ok = root.is_object() ? read_unit_and_up(rd, root, &out.settings)
                               : rd.fail("top level", "expected an object");
    const Matrix4f to_world = scene_to_world(out.settings.up);
    if (ok) {
        for (const auto& kv : root.items()) {
            const std::string& key = kv.key();
            // Read above, ahead of the loop, so that their place in the document does not matter.
            if (key == "unit" || key == "up") continue;
            bool skipped = false;
            for (const std::string& k : other_keys) skipped = skipped || k == key;
            if (!skipped && !read_section(rd, key, kv.value(), to_world, &out)) {
                ok = false;
                break;
            }
        }
    }
    if (!ok) {
        if (error) *error = rd.error;
        return false;
    }
    *request = std::move(out);
    return true;
}

}  // namespace pv
