#include "pv/scene_file.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "pv/camera_framing.h"
#include "pv/facade_scene.h"
#include "pv/json_text.h"
#include "pv/regular_file.h"
#include "pv/mesh_import.h"
#include "pv/unit_plausibility.h"
#include "pv/up_axis.h"

namespace pv {

namespace {

using Json = nlohmann::ordered_json;

// Collects the first fault with its JSON location.
struct Reader {
    std::string file;
    std::string error;

    bool fail(const std::string& where, const std::string& what) {
        if (error.empty()) error = file + ": " + where + ": " + what;
        return false;
    }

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
        if (!j.is_string() || !parse_unit(j.get<std::string>(), out))
            return fail(where, "expected one of \"mm\", \"cm\", \"m\", \"in\", \"ft\"");
        return true;
    }

    bool transform(const Json& j, const std::string& where, Transform* out) {
        if (!j.is_object()) return fail(where, "expected an object");
        Matrix4f m;
        if (j.contains("matrix")) {
            const Json& a = j["matrix"];
            if (!a.is_array() || a.size() != 16)
                return fail(where + ".matrix", "expected an array of 16 numbers (row by row)");
            for (int i = 0; i < 16; ++i)
                if (!number(a[i], where + ".matrix[" + std::to_string(i) + "]", &m.m[i / 4][i % 4]))
                    return false;
            for (const auto& kv : j.items())
                if (kv.key() != "matrix")
                    return fail(where + "." + kv.key(), "cannot be combined with \"matrix\"");
        } else {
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
            m = multiply(translate(t), multiply(rotate_xyz_degrees(r), scale(s)));
        }
        if (!make_transform(m, out)) return fail(where, "the transform is singular");
        return true;
    }

    // The keys an entry shares with every other entry placing a mesh: how
    // its file is read.
    static bool is_import_option(const std::string& key) {
        return key == "unit" || key == "up" || key == "crease_angle" || key == "uv" ||
               key == "uv_size";
    }
    bool import_option(const std::string& key, const Json& ov, const std::string& w,
                       MeshImportOptions* import) {
        if (key == "unit") {
            Unit u;
            if (!unit(ov, w, &u)) return false;
            import->unit_metres = millimetres_per_unit(u) / 1000.0;
        } else if (key == "up") {
            if (!ov.is_string() || !parse_up_axis(ov.get<std::string>(), &import->up))
                return fail(w, "unknown up axis " + ov.dump() + " (expected \"z\", \"y\" or \"x\")");
        } else if (key == "crease_angle") {
            float deg;
            if (!number(ov, w, &deg)) return false;
            if (deg < 0 || deg > 180) return fail(w, "expected degrees from 0 to 180");
            import->crease_degrees = deg;
        } else if (key == "uv") {
            if (!ov.is_string() || (ov != "box" && ov != "file"))
                return fail(w, "expected \"file\" or \"box\"");
            import->box_uvs = ov == "box";
        } else if (key == "uv_size") {
            float size;
            if (!number(ov, w, &size)) return false;
            if (!(size > 0)) return fail(w, "expected a positive length");
            import->box_uv_size = size;
        }
        return true;
    }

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

Matrix4f rotation_matrix(const float r[3][3]) {
    Matrix4f m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.m[i][j] = r[i][j];
    return m;
}

Matrix4f transposed(const Matrix4f& a) {
    Matrix4f t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) t.m[i][j] = a.m[j][i];
    return t;
}

// What an object entry asks for besides its mesh.
struct ObjectEntry {
    std::string name;
    std::uint32_t label = 0;
    bool has_label = false;
    Transform transform;  // in the scene file's coordinates
    MeshImportOptions import;
    // "labels": labels of split parts by part name, in file order.
    std::vector<std::pair<std::string, std::uint32_t>> part_labels;
};

std::string list_names(const std::vector<std::string>& names) {
    if (names.empty()) return "none";
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i) s += (i ? ", \"" : "\"") + names[i] + "\"";
    return s;
}

std::string mesh_stem(const std::string& mesh_name) {
    return std::filesystem::path(mesh_name).stem().string();
}

// What makes two reads of a mesh file the same: its path and every option
// that changes what is read.
std::string import_key(const std::string& path, const MeshImportOptions& o) {
    char options[160];
    std::snprintf(options, sizeof options, "|%d|%.9g|%d|%.9g|%.17g|%d|%.17g|%d", int(o.split),
                  double(o.crease_degrees), int(o.box_uvs), double(o.box_uv_size),
                  o.scene_metres_per_unit, int(o.scene_up), o.unit_metres, int(o.up));
    return path + options;
}

std::function<void(const std::string&, double)>& progress_sink() {
    static std::function<void(const std::string&, double)> sink;
    return sink;
}

}  // namespace

void set_mesh_load_progress(std::function<void(const std::string& mesh, double fraction)> sink) {
    progress_sink() = std::move(sink);
}

bool parse_scene_text(const std::string& text, const std::string& name, const std::string& base_dir,
                      SceneDescription* scene, std::string* error) {
    Json root;
    if (!parse_json_text(text, name, &root, error)) return false;
    Reader rd{name, {}};
    auto done = [&](bool ok) {
        if (!ok && error) *error = rd.error;
        return ok;
    };
    if (!root.is_object()) return done(rd.fail("top level", "expected an object"));

    SceneDescription out;
    // Unit and up axis first: they apply to every object, wherever they stand.
    if (root.contains("unit") && !rd.unit(root["unit"], "unit", &out.unit)) return done(false);
    if (root.contains("up")) {
        const Json& v = root["up"];
        if (!v.is_string() || !parse_up_axis(v.get<std::string>(), &out.up) || out.up == UpAxis::x)
            return done(
                rd.fail("up", "unknown up axis " + v.dump() + " (expected \"z\" or \"y\")"));
    }
    float scene_rot[3][3];
    up_axis_rotation(out.up, scene_rot);
    const Matrix4f to_world = rotation_matrix(scene_rot);  // scene coordinates to z-up world
    const Matrix4f from_world = transposed(to_world);
    const double scene_metres = millimetres_per_unit(out.unit) / 1000.0;
    std::string camera_request;  // a camera stored in a mesh file: its name or "from_file"
    bool camera_up_given = false, camera_position_given = false, camera_look_at_given = false;
    struct FoundCamera {
        FileCamera camera;
        Matrix4f to_world;
        std::string where;
    };
    std::vector<FoundCamera> file_cameras;

    // Mesh files read so far, by path and import options: a file that
    // several entries name is read once, and each object records which part
    // of which read it places. Parts placed more than once become shared
    // meshes when the whole file is read.
    std::map<std::string, std::size_t> import_ids;
    std::deque<MeshImport> imports;
    struct Placement {
        std::size_t object, import, part;
    };
    std::vector<Placement> placements;
    std::size_t placed_instances = 0;  // objects made by "instances" entries
    // An entry placing a mesh: an object naming its mesh, read by default in
    // the scene's unit and axes, with the keys every such entry takes (name,
    // label, how the file is read); `own_key` takes the others and fails on
    // a key it does not know.
    auto read_entry = [&](const Json& o, const std::string& where, ObjectEntry* obj,
                          const std::function<bool(const std::string&, const Json&,
                                                   const std::string&)>& own_key) {
        if (!o.is_object()) return rd.fail(where, "expected an object");
        if (!o.contains("mesh") || !o["mesh"].is_string())
            return rd.fail(where + ".mesh", "expected the mesh file name");
        obj->import.scene_metres_per_unit = scene_metres;
        obj->import.scene_up = out.up;
        obj->import.box_uv_size = float(1.0 / scene_metres);  // one repeat per metre
        for (const auto& okv : o.items()) {
            const std::string& key = okv.key();
            const Json& ov = okv.value();
            const std::string w = where + "." + key;
            if (key == "mesh") continue;
            if (key == "name") {
                if (!ov.is_string()) return rd.fail(w, "expected a text");
                obj->name = ov.get<std::string>();
            } else if (key == "label") {
                if (!rd.label(ov, w, &obj->label)) return false;
                obj->has_label = true;
            } else if (rd.is_import_option(key)) {
                if (!rd.import_option(key, ov, w, &obj->import)) return false;
            } else if (!own_key(key, ov, w)) {
                return false;
            }
        }
        return true;
    };
    auto read_mesh = [&](const std::string& mesh_name, MeshImportOptions import,
                         const std::string& where, std::size_t* id, bool* first_read) {
        std::filesystem::path mp(mesh_name);
        if (mp.is_relative() && !base_dir.empty()) mp = std::filesystem::path(base_dir) / mp;
        const std::string key = import_key(mp.string(), import);
        const auto known = import_ids.find(key);
        *first_read = known == import_ids.end();
        if (!*first_read) {
            *id = known->second;
            return true;
        }
        if (progress_sink()) {
            const std::string shown = mp.string();
            import.progress = [shown](double f) { progress_sink()(shown, f); };
        }
        MeshImport imp;
        std::string mesh_error;
        if (!import_mesh_file(mp.string(), import, &imp, &mesh_error))
            return rd.fail(where + ".mesh", mesh_error);
        *id = imports.size();
        imports.push_back(std::move(imp));
        import_ids.emplace(key, *id);
        return true;
    };
    // A file read in the scene's unit because it states none: a size no
    // building part has is most likely a unit mistake.
    auto warn_implausible_size = [&](const MeshImport& imp, const Transform& xf,
                                     const std::string& base, const std::string& where,
                                     const std::string& mesh_name) {
        float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (const MeshPart& part : imp.parts)
            for (const Point3f& p : part.mesh.positions) {
                const Point3f w = point_to_world(xf, p);
                const float c[3] = {w.x, w.y, w.z};
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::fmin(lo[a], c[a]);
                    hi[a] = std::fmax(hi[a], c[a]);
                }
            }
        const double across = std::fmax(hi[0] - lo[0], std::fmax(hi[1] - lo[1], hi[2] - lo[2]));
        const std::string wtext = implausible_size_warning(base, across, out.unit);
        if (!wtext.empty())
            out.warnings.push_back(name + ": " + where + " ('" + mesh_name + "'): " + wtext);
    };

    for (const auto& kv : root.items()) {
        const std::string& key = kv.key();
        const Json& v = kv.value();
        if (key == "unit" || key == "up") {
            continue;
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
            if (v.is_string()) {
                camera_request = v.get<std::string>();
                if (camera_request.empty())
                    return done(rd.fail("camera", "expected a camera name or \"from_file\""));
                continue;
            }
            if (!v.is_object())
                return done(
                    rd.fail("camera", "expected an object, a camera name or \"from_file\""));
            for (const auto& ckv : v.items()) {
                const std::string w = "camera." + ckv.key();
                Vec3f t;
                if (ckv.key() == "position") {
                    if (!rd.vec3(ckv.value(), w, &t)) return done(false);
                    out.camera.position = to_point(t);
                    camera_position_given = true;
                } else if (ckv.key() == "look_at") {
                    if (!rd.vec3(ckv.value(), w, &t)) return done(false);
                    out.camera.look_at = to_point(t);
                    camera_look_at_given = true;
                } else if (ckv.key() == "up") {
                    if (!rd.vec3(ckv.value(), w, &out.camera.up)) return done(false);
                    camera_up_given = true;
                } else if (ckv.key() == "fov") {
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
                ObjectEntry obj;
                auto own_key = [&](const std::string& key, const Json& ov, const std::string& w) {
                    if (key == "transform") {
                        if (!rd.transform(ov, w, &obj.transform)) return false;
                    } else if (key == "split") {
                        if (!ov.is_string() || (ov != "nodes" && ov != "none"))
                            return rd.fail(w, "expected \"nodes\" or \"none\"");
                        obj.import.split = ov == "nodes";
                    } else if (key == "labels") {
                        if (!ov.is_object())
                            return rd.fail(w, "expected an object of part names and labels");
                        for (const auto& lkv : ov.items()) {
                            std::uint32_t l;
                            if (!rd.label(lkv.value(), w + ".\"" + lkv.key() + "\"", &l))
                                return false;
                            obj.part_labels.emplace_back(lkv.key(), l);
                        }
                    } else {
                        return rd.fail(w, "unknown key (expected name, mesh, label, labels, "
                                          "transform, split, unit, up, crease_angle, uv, "
                                          "uv_size)");
                    }
                    return true;
                };
                if (!read_entry(o, where, &obj, own_key)) return done(false);
                // Object transforms are given in the scene's coordinates.
                const Matrix4f placed = multiply(to_world, multiply(obj.transform.m, from_world));
                const std::string mesh_name = o["mesh"].get<std::string>();
                ObjectSource source;
                source.file = mesh_name;
                source.entry = i;
                source.entry_unit_metres = obj.import.unit_metres;
                source.entry_up = obj.import.up;
                source.box_uvs = obj.import.box_uvs;
                if (mesh_name == "builtin:facade") {
                    // The facade is z-up in scene units.
                    SceneDescription facade = make_facade_scene();
                    for (SceneObject& f : facade.objects) {
                        f.source = source;
                        Transform t;
                        make_transform(multiply(placed, f.transform.m), &t);
                        f.transform = t;
                        if (obj.has_label) f.label = obj.label;
                        out.objects.push_back(std::move(f));
                    }
                    continue;
                }
                std::size_t import_id = 0;
                bool first_read = false;
                if (!read_mesh(mesh_name, obj.import, where, &import_id, &first_read))
                    return done(false);
                const MeshImport& imp = imports[import_id];
                // File coordinates to the z-up frame in scene units, then placed.
                const float k = float(imp.scale);
                const Matrix4f file_to_zup = multiply(scale({k, k, k}), rotation_matrix(imp.axes));
                Transform xf;
                if (!make_transform(multiply(placed, file_to_zup), &xf))
                    return done(rd.fail(where + ".transform", "the transform is singular"));
                if (first_read) {
                    for (const std::string& wtext : imp.warnings)
                        out.warnings.push_back(name + ": " + where + " ('" + mesh_name +
                                               "'): " + wtext);
                    for (const FileCamera& fc : imp.cameras)
                        file_cameras.push_back({fc, xf.m, where + " ('" + mesh_name + "')"});
                }
                const std::string base = obj.name.empty() ? mesh_stem(mesh_name) : obj.name;
                const std::uint32_t first_label =
                    obj.has_label ? obj.label : (obj.import.split ? 1u : 0u);
                // Labels named for parts: every name must be a part of the file.
                std::vector<std::uint32_t> pinned(imp.parts.size(), 0);
                std::vector<std::uint8_t> has_pin(imp.parts.size(), 0);
                if (!obj.part_labels.empty() && !obj.import.split)
                    return done(rd.fail(where + ".labels", "needs \"split\": \"nodes\""));
                for (const auto& pl : obj.part_labels) {
                    bool found = false;
                    for (std::size_t k = 0; k < imp.parts.size(); ++k) {
                        if (imp.parts[k].name != pl.first) continue;
                        pinned[k] = pl.second;
                        has_pin[k] = 1;
                        found = true;
                    }
                    if (!found) {
                        std::vector<std::string> names;
                        for (const MeshPart& p : imp.parts)
                            if (names.size() < 8) names.push_back(p.name);
                        return done(rd.fail(where + ".labels.\"" + pl.first + "\"",
                                            "no part of that name in '" + mesh_name +
                                                "' (parts: " + list_names(names) +
                                                (imp.parts.size() > 8 ? ", ..." : "") + ")"));
                    }
                }
                source.file_metres_per_unit = imp.file_metres_per_unit;
                source.file_up = imp.file_up;
                if (imp.file_metres_per_unit <= 0 && obj.import.unit_metres <= 0)
                    warn_implausible_size(imp, xf, base, where, mesh_name);
                out.objects.reserve(out.objects.size() + imp.parts.size());
                for (std::size_t k = 0; k < imp.parts.size(); ++k) {
                    SceneObject so;
                    so.source = source;
                    so.transform = xf;
                    placements.push_back({out.objects.size(), import_id, k});
                    if (obj.import.split) {
                        const std::string& pn = imp.parts[k].name;
                        so.name = base + "/" + (pn.empty() ? std::to_string(k) : pn);
                        so.label = has_pin[k] ? pinned[k] : first_label + std::uint32_t(k);
                    } else {
                        so.name = base;
                        so.label = first_label;
                    }
                    out.objects.push_back(std::move(so));
                }
            }
        } else if (key == "instances") {
            if (!v.is_array()) return done(rd.fail("instances", "expected an array"));
            for (std::size_t i = 0; i < v.size(); ++i) {
                const std::string where = "instances[" + std::to_string(i) + "]";
                const Json& o = v[i];
                ObjectEntry obj;
                const Json* transforms = nullptr;
                const Json* labels = nullptr;
                auto own_key = [&](const std::string& key, const Json& ov, const std::string& w) {
                    if (key == "transforms") {
                        if (!ov.is_array() || ov.empty())
                            return rd.fail(w, "expected an array of transforms");
                        if (ov.size() > kMaxInstances - placed_instances)
                            return rd.fail(w, std::to_string(ov.size()) +
                                                  " transforms: a scene places at most " +
                                                  std::to_string(kMaxInstances) + " instances (" +
                                                  std::to_string(placed_instances) +
                                                  " before this entry)");
                        transforms = &ov;
                    } else if (key == "labels") {
                        if (!ov.is_array())
                            return rd.fail(w, "expected an array of labels, one per transform");
                        labels = &ov;
                    } else {
                        return rd.fail(w, "unknown key (expected name, mesh, label, labels, "
                                          "transforms, unit, up, crease_angle, uv, uv_size)");
                    }
                    return true;
                };
                if (!read_entry(o, where, &obj, own_key)) return done(false);
                const std::string mesh_name = o["mesh"].get<std::string>();
                if (mesh_name == "builtin:facade")
                    return done(rd.fail(where + ".mesh",
                                        "\"builtin:facade\" cannot be instanced; place it "
                                        "from \"objects\""));
                if (transforms == nullptr)
                    return done(rd.fail(where + ".transforms", "expected an array of transforms"));
                if (labels != nullptr && labels->size() != transforms->size())
                    return done(rd.fail(where + ".labels",
                                        std::to_string(labels->size()) + " labels for " +
                                            std::to_string(transforms->size()) +
                                            " transforms (expected one per transform)"));
                std::size_t import_id = 0;
                bool first_read = false;
                if (!read_mesh(mesh_name, obj.import, where, &import_id, &first_read))
                    return done(false);
                const MeshImport& imp = imports[import_id];
                if (first_read)
                    for (const std::string& wtext : imp.warnings)
                        out.warnings.push_back(name + ": " + where + " ('" + mesh_name +
                                               "'): " + wtext);
                const float k = float(imp.scale);
                const Matrix4f file_to_zup = multiply(scale({k, k, k}), rotation_matrix(imp.axes));
                const std::string base = obj.name.empty() ? mesh_stem(mesh_name) : obj.name;
                // Without labels, each copy varies: label, label + 1, ...
                const std::uint32_t first_label = obj.has_label ? obj.label : 1u;
                ObjectSource source;
                source.file = mesh_name;
                source.entry = i;
                source.entry_unit_metres = obj.import.unit_metres;
                source.entry_up = obj.import.up;
                source.box_uvs = obj.import.box_uvs;
                source.file_metres_per_unit = imp.file_metres_per_unit;
                source.file_up = imp.file_up;
                source.instances_entry = true;
                out.objects.reserve(out.objects.size() + transforms->size());
                for (std::size_t j = 0; j < transforms->size(); ++j) {
                    const std::string w = where + ".transforms[" + std::to_string(j) + "]";
                    Transform t;
                    if (!rd.transform((*transforms)[j], w, &t)) return done(false);
                    const Matrix4f placed = multiply(to_world, multiply(t.m, from_world));
                    SceneObject so;
                    if (!make_transform(multiply(placed, file_to_zup), &so.transform))
                        return done(rd.fail(w, "the transform is singular"));
                    if (j == 0 && imp.file_metres_per_unit <= 0 && obj.import.unit_metres <= 0)
                        warn_implausible_size(imp, so.transform, base, where, mesh_name);
                    so.label = first_label + std::uint32_t(j);
                    if (labels != nullptr &&
                        !rd.label((*labels)[j], where + ".labels[" + std::to_string(j) + "]",
                                  &so.label))
                        return done(false);
                    so.name = base + "[" + std::to_string(j) + "]";
                    so.source = source;
                    placements.push_back({out.objects.size(), import_id, 0});
                    out.objects.push_back(std::move(so));
                }
                placed_instances += transforms->size();
            }
        } else if (key == "parameters") {
            if (!v.is_object()) return done(rd.fail("parameters", "expected an object"));
            for (const auto& pkv : v.items()) {
                std::string value;
                if (!rd.parameter_text(pkv.value(), "parameters." + pkv.key(), &value))
                    return done(false);
                out.parameters.emplace_back(pkv.key(), value);
            }
        } else {
            return done(rd.fail(
                key,
                "unknown key (expected unit, up, image, camera, objects, instances, parameters)"));
        }
    }
    if (out.objects.empty()) return done(rd.fail("objects", "the scene has no objects"));
    // A part placed once is the object's own mesh; one placed more often is
    // shared by its objects (each an instance of it).
    {
        std::vector<std::vector<std::size_t>> uses(imports.size());
        std::vector<std::vector<std::shared_ptr<const TriangleMesh>>> shared(imports.size());
        for (std::size_t m = 0; m < imports.size(); ++m) {
            uses[m].assign(imports[m].parts.size(), 0);
            shared[m].resize(imports[m].parts.size());
        }
        for (const Placement& pl : placements) ++uses[pl.import][pl.part];
        for (const Placement& pl : placements) {
            TriangleMesh& part = imports[pl.import].parts[pl.part].mesh;
            SceneObject& so = out.objects[pl.object];
            if (uses[pl.import][pl.part] == 1) {
                so.mesh = std::move(part);
                continue;
            }
            std::shared_ptr<const TriangleMesh>& mesh = shared[pl.import][pl.part];
            if (!mesh) mesh = std::make_shared<const TriangleMesh>(std::move(part));
            so.shared = mesh;
        }
        imports.clear();
    }
    if (!camera_request.empty()) {
        const FoundCamera* found = nullptr;
        std::vector<std::string> names;
        for (const FoundCamera& c : file_cameras) {
            names.push_back(c.camera.name);
            if (found == nullptr &&
                (camera_request == "from_file" || c.camera.name == camera_request))
                found = &c;
        }
        if (found == nullptr) {
            if (camera_request == "from_file")
                return done(rd.fail(
                    "camera", "\"from_file\": none of the scene's mesh files stores a camera"));
            return done(rd.fail("camera", "no camera \"" + camera_request +
                                              "\" in the scene's mesh files (cameras there: " +
                                              list_names(names) + ")"));
        }
        const CameraDesc& fc = found->camera.desc;
        out.camera.position = apply_point(found->to_world, fc.position);
        out.camera.look_at = apply_point(found->to_world, fc.look_at);
        out.camera.up = apply_vector(found->to_world, fc.up);
        out.camera.fov_degrees = fc.fov_degrees;
    } else {
        // The camera is given in the scene's coordinates (the defaults are world places).
        if (camera_position_given) out.camera.position = apply_point(to_world, out.camera.position);
        if (camera_look_at_given) out.camera.look_at = apply_point(to_world, out.camera.look_at);
        if (camera_up_given) out.camera.up = apply_vector(to_world, out.camera.up);
    }
    if (!root.contains("camera") && frame_scene_objects(&out)) out.camera_framed = true;
    Camera probe;
    const char* why = nullptr;
    if (!Camera::create(out.camera, out.width, out.height, &probe, &why))
        return done(rd.fail("camera", why));
    *scene = std::move(out);
    return true;
}

bool load_scene_file(const std::string& path, SceneDescription* scene, std::string* error) {
    std::string text, why;
    if (!read_regular_file(path, kTextFileLimit, &text, &why)) {
        if (error) *error = "cannot read scene file '" + path + "': " + why;
        return false;
    }
    const std::string base = std::filesystem::path(path).parent_path().string();
    return parse_scene_text(text, path, base, scene, error);
}

}  // namespace pv
