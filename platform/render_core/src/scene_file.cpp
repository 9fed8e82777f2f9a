/*
 * Turns the JSON text of a scene into a SceneDescription with its unit, image size, camera,
 * objects and parameters. load_scene_file reads the file and passes its text and folder to
 * parse_scene_text, which walks the top-level keys and has Reader check and convert the values. A
 * fault travels back as a false return while its message waits in Reader, and parsing stops there.
 * The result grows in a local value that replaces the caller's scene after the last check, so a
 * failed parse leaves that scene as it was.
 */
#include "pv/scene_file.h"

#include <cfloat>
#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "pv/facade_scene.h"
#include "pv/json_text.h"
#include "pv/regular_file.h"

namespace pv {

namespace {

using Json = nlohmann::ordered_json;

// Collects the first fault with its JSON location.
struct Reader {
    std::string file;
    std::string error;

    // Returns false so that a check can record its fault and leave in one statement. A message
    // already stored is kept, so the innermost, most exact location survives. With file "a.json"
    // and where "camera.fov" the text starts "a.json: camera.fov: ".
    bool fail(const std::string& where, const std::string& what) {
        if (error.empty()) error = file + ": " + where + ": " + what;
        return false;
    }

    bool number(const Json& j, const std::string& where, float* out) {
        if (!j.is_number()) return fail(where, "expected a number");
        const double v = j.get<double>();
        // Tested as a double before narrowing: 1e39 is finite as a double but above FLT_MAX (about
        // 3.4e38), and converting it to float would be undefined.
        if (!std::isfinite(v) || std::fabs(v) > double(FLT_MAX))
            return fail(where, "expected a finite number within the single-precision range");
        *out = float(v);
        return true;
    }

    bool vec3(const Json& j, const std::string& where, Vec3f* out) {
        if (!j.is_array() || j.size() != 3) return fail(where, "expected an array of 3 numbers");
        // Collected locally so that *out changes only when all three elements are good. The index
        // goes into the location, as in "camera.up[2]".
        float v[3];
        for (int i = 0; i < 3; ++i)
            if (!number(j[i], where + "[" + std::to_string(i) + "]", &v[i])) return false;
        *out = {v[0], v[1], v[2]};
        return true;
    }

    bool positive_int(const Json& j, const std::string& where, int* out) {
        // The type test comes first because get<long long> would quietly truncate a fraction;
        // 640.5 is refused, and so is 640.0, which JSON holds as a floating-point number.
        if (!j.is_number_integer() || j.get<long long>() <= 0 || j.get<long long>() > 65536)
            return fail(where, "expected an integer between 1 and 65536");
        *out = int(j.get<long long>());
        return true;
    }

    // Accepts either a full "matrix" or any mix of translate, rotate and scale. Both routes end in
    // make_transform, so the singular check covers both.
    bool transform(const Json& j, const std::string& where, Transform* out) {
        if (!j.is_object()) return fail(where, "expected an object");
        Matrix4f m;
        if (j.contains("matrix")) {
            const Json& a = j["matrix"];
            if (!a.is_array() || a.size() != 16)
                return fail(where + ".matrix", "expected an array of 16 numbers (row by row)");
            // Row by row: element 7 lands in m[1][3], as 7 / 4 is 1 and 7 % 4 is 3.
            for (int i = 0; i < 16; ++i)
                if (!number(a[i], where + ".matrix[" + std::to_string(i) + "]", &m.m[i / 4][i % 4]))
                    return false;
            // A matrix already states the whole transform, so a second key beside it is reported
            // instead of being silently dropped.
            for (const auto& kv : j.items())
                if (kv.key() != "matrix")
                    return fail(where + "." + kv.key(), "cannot be combined with \"matrix\"");
        } else {
            // These defaults are the identity, so a key left out has no effect and an empty object
            // is a valid transform.
            Vec3f t{0, 0, 0}, r{0, 0, 0}, s{1, 1, 1};
            for (const auto& kv : j.items()) {
                const std::string w = where + "." + kv.key();
                if (kv.key() == "translate") {
                    if (!vec3(kv.value(), w, &t)) return false;
                } else if (kv.key() == "rotate") {
                    if (!vec3(kv.value(), w, &r)) return false;
                } else if (kv.key() == "scale") {
                    // A single number scales evenly: 2 becomes {2, 2, 2}. Anything else must be an
                    // array of three.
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
            // The product has a fixed order, translate * (rotate * scale), whatever order the keys
            // have in the file.
            m = multiply(translate(t), multiply(rotate_xyz_degrees(r), scale(s)));
        }
        // A scale of 0 on any axis ends here, since the matrix then has no inverse.
        if (!make_transform(m, out)) return fail(where, "the transform is singular");
        return true;
    }

    // Flattens a value to the text form in which parameters are stored: true becomes "1", a number
    // keeps its JSON spelling, and [1, 2.5] becomes "1 2.5". An empty array gives an empty text.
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
            // Null and nested objects end up here.
            return fail(where, "expected a number, a text or an array of numbers");
        }
        return true;
    }
};

}  // namespace

// `name` serves only as the prefix of error messages; `base_dir` is where relative mesh names are
// looked up. Mesh files are loaded during the parse, so success means that every named mesh was
// read.
bool parse_scene_text(const std::string& text, const std::string& name, const std::string& base_dir,
                      SceneDescription* scene, std::string* error) {
    Json root;
    if (!parse_json_text(text, name, &root, error)) return false;
    Reader rd{name, {}};
    // Every failure after this point leaves through here, which copies the Reader's message out if
    // the caller asked for one. done(false) is for faults that a Reader method has already
    // recorded.
    auto done = [&](bool ok) {
        if (!ok && error) *error = rd.error;
        return ok;
    };
    if (!root.is_object()) return done(rd.fail("top level", "expected an object"));

    // Keys missing from the file keep the defaults that SceneDescription starts with.
    SceneDescription out;
    for (const auto& kv : root.items()) {
        const std::string& key = kv.key();
        const Json& v = kv.value();
        if (key == "unit") {
            if (!v.is_string() || !parse_unit(v.get<std::string>(), &out.unit))
                return done(
                    rd.fail("unit", "expected one of \"mm\", \"cm\", \"m\", \"in\", \"ft\""));
        } else if (key == "image") {
            if (!v.is_object()) return done(rd.fail("image", "expected an object"));
            for (const auto& ikv : v.items()) {
                if (ikv.key() == "width") {
                    if (!rd.positive_int(ikv.value(), "image.width", &out.width))
                        return done(false);
                } else if (ikv.key() == "height") {
                    if (!rd.positive_int(ikv.value(), "image.height", &out.height))
                        return done(false);
                } else {
                    return done(
                        rd.fail("image." + ikv.key(), "unknown key (expected width, height)"));
                }
            }
        } else if (key == "camera") {
            if (!v.is_object()) return done(rd.fail("camera", "expected an object"));
            for (const auto& ckv : v.items()) {
                const std::string w = "camera." + ckv.key();
                Vec3f t;
                if (ckv.key() == "position") {
                    if (!rd.vec3(ckv.value(), w, &t)) return done(false);
                    out.camera.position = to_point(t);
                } else if (ckv.key() == "look_at") {
                    if (!rd.vec3(ckv.value(), w, &t)) return done(false);
                    out.camera.look_at = to_point(t);
                } else if (ckv.key() == "up") {
                    if (!rd.vec3(ckv.value(), w, &out.camera.up)) return done(false);
                } else if (ckv.key() == "fov") {
                    // Reader checks just that the angle is a finite float; the camera as a whole
                    // is tried out after the loop.
                    if (!rd.number(ckv.value(), w, &out.camera.fov_degrees)) return done(false);
                } else {
                    return done(rd.fail(w, "unknown key (expected position, look_at, up, fov)"));
                }
            }
        } else if (key == "objects") {
            if (!v.is_array()) return done(rd.fail("objects", "expected an array"));
            for (std::size_t i = 0; i < v.size(); ++i) {
                const std::string where = "objects[" + std::to_string(i) + "]";
                const Json& o = v[i];
                if (!o.is_object()) return done(rd.fail(where, "expected an object"));
                // Checked ahead of the key loop, so the loop can skip "mesh" and the name can
                // later be read as a string without another test.
                if (!o.contains("mesh") || !o["mesh"].is_string())
                    return done(rd.fail(where + ".mesh", "expected the mesh file name"));
                SceneObject obj;
                // Tells a label of 0 written in the file from no label at all, which matters for
                // the built-in facade below.
                bool has_label = false;
                for (const auto& okv : o.items()) {
                    const std::string w = where + "." + okv.key();
                    if (okv.key() == "mesh") continue;
                    if (okv.key() == "name") {
                        if (!okv.value().is_string()) return done(rd.fail(w, "expected a text"));
                        obj.name = okv.value().get<std::string>();
                    } else if (okv.key() == "label") {
                        const Json& l = okv.value();
                        // The upper limit is the largest signed 32-bit value, 2147483647, so the
                        // cast to uint32_t loses nothing.
                        if (!l.is_number_integer() || l.get<long long>() < 0 ||
                            l.get<long long>() > 0x7fffffffLL)
                            return done(rd.fail(w, "expected a non-negative integer"));
                        obj.label = std::uint32_t(l.get<long long>());
                        has_label = true;
                    } else if (okv.key() == "transform") {
                        if (!rd.transform(okv.value(), w, &obj.transform)) return done(false);
                    } else {
                        return done(
                            rd.fail(w, "unknown key (expected name, mesh, label, transform)"));
                    }
                }
                const std::string mesh_name = o["mesh"].get<std::string>();
                // This name expands one entry into all objects of the facade scene. Just its
                // objects are taken over; its camera and other settings are ignored, and so is a
                // "name" on the entry.
                if (mesh_name == "builtin:facade") {
                    SceneDescription facade = make_facade_scene();
                    for (SceneObject& f : facade.objects) {
                        Transform t;
                        // The entry's transform stands on the left, so it moves the facade as a
                        // whole while the parts keep their places relative to each other.
                        make_transform(multiply(obj.transform.m, f.transform.m), &t);
                        f.transform = t;
                        // Without a label on the entry, each part keeps its own.
                        if (has_label) f.label = obj.label;
                        out.objects.push_back(std::move(f));
                    }
                    continue;
                }
                std::filesystem::path mp(mesh_name);
                // With base_dir "scenes", "wall.obj" becomes "scenes/wall.obj". Absolute names are
                // used as they are, and an empty base_dir leaves a relative name to the working
                // directory.
                if (mp.is_relative() && !base_dir.empty())
                    mp = std::filesystem::path(base_dir) / mp;
                std::string mesh_error;
                if (!load_mesh_file(mp.string(), &obj.mesh, &mesh_error))
                    return done(rd.fail(where + ".mesh", mesh_error));
                // A missing or empty name falls back to the file name without folder and
                // extension: "meshes/wall.obj" gives "wall".
                if (obj.name.empty()) obj.name = mp.stem().string();
                out.objects.push_back(std::move(obj));
            }
        } else if (key == "parameters") {
            if (!v.is_object()) return done(rd.fail("parameters", "expected an object"));
            for (const auto& pkv : v.items()) {
                std::string value;
                if (!rd.parameter_text(pkv.value(), "parameters." + pkv.key(), &value))
                    return done(false);
                // Appended in the order in which ordered_json yields the keys, which is that of
                // the file.
                out.parameters.emplace_back(pkv.key(), value);
            }
        } else {
            return done(
                rd.fail(key, "unknown key (expected unit, image, camera, objects, parameters)"));
        }
    }
    // Catches both a missing "objects" key and an empty array.
    if (out.objects.empty()) return done(rd.fail("objects", "the scene has no objects"));
    // The trial camera is thrown away; it exists to report a bad camera now. It has to wait until
    // the loop is over, because it needs the final image size and "image" may follow "camera" in
    // the file.
    Camera probe;
    const char* why = nullptr;
    if (!Camera::create(out.camera, out.width, out.height, &probe, &why))
        return done(rd.fail("camera", why));
    *scene = std::move(out);
    return true;
}

// Reads at most a text file of kTextFileLimit and uses the path itself as the name in parse
// errors.
bool load_scene_file(const std::string& path, SceneDescription* scene, std::string* error) {
    std::string text, why;
    if (!read_regular_file(path, kTextFileLimit, &text, &why)) {
        if (error) *error = "cannot read scene file '" + path + "': " + why;
        return false;
    }
    // Makes mesh names relative to the scene file's folder. A bare file name has an empty parent
    // path, which parse_scene_text takes as the working directory.
    const std::string base = std::filesystem::path(path).parent_path().string();
    return parse_scene_text(text, path, base, scene, error);
}

}  // namespace pv
