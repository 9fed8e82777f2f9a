/*
 * Turns a scene, given as a file, text, JSON or a parsed request, into a SceneDescription with its
 * meshes read and its camera settled. Each entry point hands on to the next until
 * load_scene_request() runs a SceneLoader over the objects and then the instances. While entries
 * load, objects only note which part of which import they place; share_meshes() hands out the
 * geometry once all placements are known. The camera is settled after that, and the caller's scene
 * is replaced only when everything has succeeded.
 */
#include "pv/scene_file.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>

#include "pv/camera_framing.h"
#include "pv/facade_scene.h"
#include "pv/json_text.h"
#include "pv/regular_file.h"
#include "pv/mesh_import.h"
#include "pv/unit_plausibility.h"

namespace pv {

namespace {

Matrix4f transposed(const Matrix4f& a) {
    Matrix4f t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) t.m[i][j] = a.m[j][i];
    return t;
}

Matrix4f rotation_matrix(const float r[3][3]) {
    Matrix4f m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.m[i][j] = r[i][j];
    return m;
}

std::string list_names(const std::vector<std::string>& names) {
    if (names.empty()) return "none";
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i) s += (i ? ", \"" : "\"") + names[i] + "\"";
    return s;
}

// What makes two reads of a mesh file the same: its path and every option
// that changes what is read.
std::string import_key(const std::string& path, const MeshImportOptions& o) {
    char options[160];
    // Nine and seventeen significant digits tell any two floats or doubles apart, so different
    // sizes or units do not fall on one key. A new option that changes what is read has to be
    // added here, or entries that differ in it would share one read.
    std::snprintf(options, sizeof options, "|%d|%.9g|%d|%.9g|%.17g|%d|%.17g|%d", int(o.split),
                  double(o.crease_degrees), int(o.box_uvs), double(o.box_uv_size),
                  o.scene_metres_per_unit, int(o.scene_up), o.unit_metres, int(o.up));
    return path + options;
}

// One sink for the whole process, created at first use. An empty function means no progress is
// reported.
std::function<void(const std::string&, double)>& progress_sink() {
    static std::function<void(const std::string&, double)> sink;
    return sink;
}

// A camera stored in one of the scene's mesh files, placed in the world.
struct FoundCamera {
    FileCamera camera;
    // Takes the file's own coordinates to the world, so it includes the file's axes and unit as
    // well as the object's transform.
    Matrix4f to_world;
};

// Loads the entries of a request into a description; the first fault, with
// the scene file and the entry's JSON location, goes to `error`. A mesh file
// that several entries read alike is read once; share_meshes() then gives
// each object its part, shared by the objects when placed more than once.
struct SceneLoader {
    // These two are references, so the strings given to the loader must outlive it.
    const std::string& file;
    const std::string& base_dir;
    Matrix4f to_world, from_world;  // scene coordinates to the z-up world and back
    SceneDescription* out;
    std::vector<FoundCamera> cameras;
    std::string error;
    // The mesh files read so far, by path and reading options, and which
    // part of which read each object places.
    std::map<std::string, std::size_t> import_ids;
    // import_ids and placements hold indices into this, so entries must keep their places until
    // share_meshes() has run.
    std::deque<MeshImport> imports;
    struct Placement {
        // `object` is an index into out->objects, which therefore must not be reordered or
        // shortened before share_meshes().
        std::size_t object, import, part;
    };
    std::vector<Placement> placements;

    // Returns false so that a caller can report and leave in one statement.
    bool fail(const std::string& where, const std::string& what) {
        error = file + ": " + where + ": " + what;
        return false;
    }

    static std::string where(const SceneObjectRequest& obj) {
        return "objects[" + std::to_string(obj.entry) + "]";
    }
    static std::string where(const SceneInstancesRequest& inst) {
        return "instances[" + std::to_string(inst.entry) + "]";
    }

    // Warnings are collected in the description being built, so they are lost with it when the
    // load fails.
    void warn(const std::string& at, const SceneEntryRequest& e, const std::string& text) {
        out->warnings.push_back(file + ": " + at + " ('" + e.mesh + "'): " + text);
    }

    // Fills in what the entry itself says. The unit and up axis stated by the file are known only
    // after the read, and the callers add them then.
    ObjectSource source_of(const SceneEntryRequest& e) const {
        ObjectSource source;
        source.file = e.mesh;
        source.entry = e.entry;
        source.entry_unit_metres = e.import.unit_metres;
        source.entry_up = e.import.up;
        source.box_uvs = e.import.box_uvs;
        source.map = e.map;
        return source;
    }

    // The facade is z-up in scene units; its objects keep their own labels
    // unless the entry gives one.
    void place_facade(const SceneObjectRequest& obj, const Matrix4f& placed) {
        // These objects bring their own geometry, so no placement is recorded and share_meshes()
        // leaves them alone.
        SceneDescription facade = make_facade_scene();
        for (SceneObject& f : facade.objects) {
            f.source = source_of(obj);
            Transform t;
            make_transform(multiply(placed, f.transform.m), &t);
            f.transform = t;
            if (obj.has_label) f.label = obj.label;
            out->objects.push_back(std::move(f));
        }
    }

    // The entry's mesh file, read unless an entry before read it alike;
    // *first_read tells which.
    bool read_mesh(const SceneEntryRequest& e, const std::string& at, std::size_t* id,
                   bool* first_read) {
        std::filesystem::path mp(e.mesh);
        // With an empty base_dir a relative path stays as it is and is resolved against the
        // working directory.
        if (mp.is_relative() && !base_dir.empty()) mp = std::filesystem::path(base_dir) / mp;
        // The key compares paths as text: "a.obj" and "./a.obj" count as two files and are read
        // twice.
        const std::string key = import_key(mp.string(), e.import);
        const auto known = import_ids.find(key);
        *first_read = known == import_ids.end();
        if (!*first_read) {
            *id = known->second;
            return true;
        }
        MeshImportOptions options = e.import;
        if (progress_sink()) {
            const std::string shown = mp.string();
            // The path is captured by value because `shown` ends with this block, before the
            // import runs.
            options.progress = [shown](double f) { progress_sink()(shown, f); };
        }
        std::string mesh_error;
        MeshImport imp;
        if (!import_mesh_file(mp.string(), options, &imp, &mesh_error))
            return fail(at + ".mesh", mesh_error);
        *id = imports.size();
        // *id was taken before this push, so it is the index of the new entry. A failed import
        // returns earlier and leaves no key behind.
        imports.push_back(std::move(imp));
        import_ids.emplace(key, *id);
        return true;
    }

    // Labels named for parts: every name must be a part of the file.
    bool pin_labels(const SceneObjectRequest& obj, const MeshImport& imp,
                    std::vector<std::uint32_t>* pinned, std::vector<std::uint8_t>* has_pin) {
        pinned->assign(imp.parts.size(), 0);
        has_pin->assign(imp.parts.size(), 0);
        if (!obj.part_labels.empty() && !obj.import.split)
            return fail(where(obj) + ".labels", "needs \"split\": \"nodes\"");
        for (const auto& pl : obj.part_labels) {
            bool found = false;
            for (std::size_t k = 0; k < imp.parts.size(); ++k) {
                // The search does not stop at a match, so parts that have the same name all get
                // the label.
                if (imp.parts[k].name != pl.first) continue;
                (*pinned)[k] = pl.second;
                (*has_pin)[k] = 1;
                found = true;
            }
            if (found) continue;
            std::vector<std::string> names;
            // The message lists at most eight names; the "..." below stands for the others.
            for (const MeshPart& p : imp.parts)
                if (names.size() < 8) names.push_back(p.name);
            return fail(where(obj) + ".labels.\"" + pl.first + "\"",
                        "no part of that name in '" + obj.mesh + "' (parts: " + list_names(names) +
                            (imp.parts.size() > 8 ? ", ..." : "") + ")");
        }
        return true;
    }

    // A file read in the scene's unit because it states none: a size no
    // building part has is most likely a unit mistake.
    void check_size(const SceneEntryRequest& e, const std::string& at, const MeshImport& imp,
                    const Transform& xf, const std::string& base) {
        if (imp.file_metres_per_unit > 0 || e.import.unit_metres > 0) return;
        // The box starts inside out, so the first point sets both ends on each axis.
        float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (const MeshPart& part : imp.parts)
            for (const Point3f& p : part.mesh.positions) {
                // Measured after placing, so the entry's own scaling counts: a 2 unit cube scaled
                // by 3 is judged as 6 across.
                const Point3f w = point_to_world(xf, p);
                const float c[3] = {w.x, w.y, w.z};
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::fmin(lo[a], c[a]);
                    hi[a] = std::fmax(hi[a], c[a]);
                }
            }
        // The longest side decides: 4 by 2 by 3 gives 4.
        const double across = std::fmax(hi[0] - lo[0], std::fmax(hi[1] - lo[1], hi[2] - lo[2]));
        const std::string text = implausible_size_warning(base, across, out->unit);
        if (!text.empty()) warn(at, e, text);
    }

    // File coordinates to the z-up frame in scene units.
    static Matrix4f file_to_zup(const MeshImport& imp) {
        // The scale is the same on all three axes, so its order with the rotation does not change
        // the result.
        const float k = float(imp.scale);
        return multiply(scale({k, k, k}), rotation_matrix(imp.axes));
    }

    // An entry without a name takes the file's: "models/wall.obj" gives "wall".
    std::string base_name(const SceneEntryRequest& e) const {
        return e.name.empty() ? std::filesystem::path(e.mesh).stem().string() : e.name;
    }

    bool load_object(const SceneObjectRequest& obj) {
        // Object transforms are given in the scene's coordinates.
        const Matrix4f placed = multiply(to_world, multiply(obj.transform.m, from_world));
        if (obj.mesh == "builtin:facade") {
            place_facade(obj, placed);
            return true;
        }
        const std::string at = where(obj);
        std::size_t import_id = 0;
        bool first_read = false;
        if (!read_mesh(obj, at, &import_id, &first_read)) return false;
        const MeshImport& imp = imports[import_id];
        Transform xf;
        // The mesh keeps its file coordinates; axes, unit and placement all go into this one
        // transform. The file's part applies first, since the entry's transform is meant for scene
        // units.
        if (!make_transform(multiply(placed, file_to_zup(imp)), &xf))
            return fail(at + ".transform", "the transform is singular");
        // A file read once reports its warnings once, under the entry that read it first. Its
        // cameras likewise follow that first entry's placement, even if later objects place the
        // file elsewhere.
        if (first_read) {
            for (const std::string& text : imp.warnings) warn(at, obj, text);
            for (const FileCamera& fc : imp.cameras) cameras.push_back({fc, xf.m});
        }
        const std::string base = base_name(obj);
        std::vector<std::uint32_t> pinned;
        std::vector<std::uint8_t> has_pin;
        if (!pin_labels(obj, imp, &pinned, &has_pin)) return false;
        ObjectSource source = source_of(obj);
        source.file_metres_per_unit = imp.file_metres_per_unit;
        source.file_up = imp.file_up;
        check_size(obj, at, imp, xf, base);
        // Without a label, split parts count up from 1 and an unsplit file gets 0.
        const std::uint32_t first_label = obj.has_label ? obj.label : (obj.import.split ? 1u : 0u);
        out->objects.reserve(out->objects.size() + imp.parts.size());
        for (std::size_t p = 0; p < imp.parts.size(); ++p) {
            SceneObject so;
            so.source = source;
            so.transform = xf;
            // Must come before the push_back below, as the current size is the index the new
            // object will get. The object has no mesh yet.
            placements.push_back({out->objects.size(), import_id, p});
            if (obj.import.split) {
                const std::string& pn = imp.parts[p].name;
                so.name = base + "/" + (pn.empty() ? std::to_string(p) : pn);
                // With first label 5 and three parts the labels are 5, 6, 7; a label of 9 named
                // for the second part makes them 5, 9, 7. A named label does not shift the numbers
                // after it.
                so.label = has_pin[p] ? pinned[p] : first_label + std::uint32_t(p);
            } else {
                so.name = base;
                so.label = first_label;
            }
            out->objects.push_back(std::move(so));
        }
        return true;
    }

    // One object "<name>[j]" per transform, each placing the file's mesh.
    bool load_instances(const SceneInstancesRequest& inst) {
        const std::string at = where(inst);
        std::size_t import_id = 0;
        bool first_read = false;
        if (!read_mesh(inst, at, &import_id, &first_read)) return false;
        const MeshImport& imp = imports[import_id];
        // Only warnings are passed on here; cameras are collected in load_object() alone.
        if (first_read)
            for (const std::string& text : imp.warnings) warn(at, inst, text);
        const Matrix4f to_zup = file_to_zup(imp);
        const std::string base = base_name(inst);
        // Without labels, each copy varies: label, label + 1, ...
        const std::uint32_t first_label = inst.has_label ? inst.label : 1u;
        ObjectSource source = source_of(inst);
        source.file_metres_per_unit = imp.file_metres_per_unit;
        source.file_up = imp.file_up;
        source.instances_entry = true;
        out->objects.reserve(out->objects.size() + inst.transforms.size());
        for (std::size_t j = 0; j < inst.transforms.size(); ++j) {
            const Matrix4f placed = multiply(to_world, multiply(inst.transforms[j].m, from_world));
            SceneObject so;
            // One singular transform fails the whole load, and the message gives its index in the
            // list.
            if (!make_transform(multiply(placed, to_zup), &so.transform))
                return fail(at + ".transforms[" + std::to_string(j) + "]",
                            "the transform is singular");
            // Only the first copy is measured, so an entry gives at most one size warning however
            // many transforms it has.
            if (j == 0) check_size(inst, at, imp, so.transform, base);
            // A list of labels needs one for each transform, as it is indexed by j. Without a
            // list, a first label of 4 gives 4, 5, 6 and so on.
            so.label = inst.labels.empty() ? first_label + std::uint32_t(j) : inst.labels[j];
            so.name = base + "[" + std::to_string(j) + "]";
            so.source = source;
            // Copies place part 0, so the import must have at least one part.
            placements.push_back({out->objects.size(), import_id, 0});
            out->objects.push_back(std::move(so));
        }
        return true;
    }

    // A part placed once is the object's own mesh; one placed more often is
    // shared by its objects (each an instance of it).
    void share_meshes() {
        // Uses are counted in full before any mesh is moved: a part can be moved out only once,
        // and whether it goes to one object or to a shared pointer depends on the final count.
        std::vector<std::vector<std::size_t>> uses(imports.size());
        std::vector<std::vector<std::shared_ptr<const TriangleMesh>>> shared(imports.size());
        for (std::size_t m = 0; m < imports.size(); ++m) {
            uses[m].assign(imports[m].parts.size(), 0);
            shared[m].resize(imports[m].parts.size());
        }
        for (const Placement& pl : placements) ++uses[pl.import][pl.part];
        for (const Placement& pl : placements) {
            TriangleMesh& part = imports[pl.import].parts[pl.part].mesh;
            SceneObject& so = out->objects[pl.object];
            if (uses[pl.import][pl.part] == 1) {
                so.mesh = std::move(part);
                continue;
            }
            std::shared_ptr<const TriangleMesh>& mesh = shared[pl.import][pl.part];
            // The first object to place the part moves it into the shared mesh; the later ones
            // find the pointer set and take the same mesh. Five copies thus cost one mesh.
            if (!mesh) mesh = std::make_shared<const TriangleMesh>(std::move(part));
            so.shared = mesh;
        }
        // The placed parts have been moved out, so the records that point to them go too. The
        // cameras stay, as take_file_camera() runs after this.
        imports.clear();
        import_ids.clear();
        placements.clear();
    }

    // The camera a scene asks for by name (or "from_file") from its mesh files.
    bool take_file_camera(const std::string& request) {
        const FoundCamera* found = nullptr;
        std::vector<std::string> names;
        for (const FoundCamera& c : cameras) {
            names.push_back(c.camera.name);
            // The first match in loading order wins. The loop still runs to the end so that the
            // error below can list every name.
            if (found == nullptr && (request == "from_file" || c.camera.name == request))
                found = &c;
        }
        if (found == nullptr) {
            if (request == "from_file")
                return fail("camera",
                            "\"from_file\": none of the scene's mesh files stores a camera");
            return fail("camera", "no camera \"" + request +
                                      "\" in the scene's mesh files (cameras there: " +
                                      list_names(names) + ")");
        }
        const CameraDesc& fc = found->camera.desc;
        out->camera.position = apply_point(found->to_world, fc.position);
        out->camera.look_at = apply_point(found->to_world, fc.look_at);
        // The up vector is a direction, so it must not pick up the translation that the two points
        // above need.
        out->camera.up = apply_vector(found->to_world, fc.up);
        out->camera.fov_degrees = fc.fov_degrees;
        return true;
    }
};

}  // namespace

void set_mesh_load_progress(std::function<void(const std::string& mesh, double fraction)> sink) {
    progress_sink() = std::move(sink);
}

bool load_scene_request(const SceneRequest& request, const std::string& name,
                        const std::string& base_dir, SceneDescription* scene, std::string* error) {
    // Built in a local copy and moved to *scene at the very end, so a failed load leaves the
    // caller's scene as it was.
    SceneDescription out = request.settings;
    const Matrix4f to_world = scene_to_world(out.up);
    // The transpose stands in for the inverse, which holds only while scene_to_world() returns a
    // pure rotation. The initializers follow the order of SceneLoader's fields, so a new field
    // there needs care here.
    SceneLoader loader{name, base_dir, to_world, transposed(to_world), &out, {}, {}, {}, {}, {}};
    bool ok = true;
    // Objects go before instances, so a file used alike by both is first read by an object and its
    // cameras are collected.
    for (const SceneObjectRequest& obj : request.objects)
        if (!(ok = loader.load_object(obj))) break;
    if (ok)
        for (const SceneInstancesRequest& inst : request.instances)
            if (!(ok = loader.load_instances(inst))) break;
    // Until this has run, objects from mesh files hold no geometry, so anything that looks at
    // meshes has to come later.
    if (ok) loader.share_meshes();
    if (ok && out.objects.empty()) ok = loader.fail("objects", "the scene has no objects");
    if (ok && !request.file_camera.empty()) ok = loader.take_file_camera(request.file_camera);
    if (ok && !request.camera_given && frame_scene_objects(&out)) out.camera_framed = true;
    Camera probe;
    const char* why = nullptr;
    // The probe is thrown away; it is created only to learn whether the final camera and image
    // size are accepted. Testing `ok` first keeps an earlier error from being overwritten.
    if (ok && !Camera::create(out.camera, out.width, out.height, &probe, &why))
        ok = loader.fail("camera", why);
    if (!ok) {
        if (error) *error = loader.error;
        return false;
    }
    *scene = std::move(out);
    return true;
}

// Loading starts only if the request could be read, so `error` comes from the first step that
// failed.
bool parse_scene_json(const nlohmann::ordered_json& root, const std::string& name,
                      const std::string& base_dir, SceneDescription* scene, std::string* error,
                      const std::vector<std::string>& other_keys) {
    SceneRequest request;
    return read_scene_request(root, name, &request, error, other_keys) &&
           load_scene_request(request, name, base_dir, scene, error);
}

bool parse_scene_text(const std::string& text, const std::string& name, const std::string& base_dir,
                      SceneDescription* scene, std::string* error) {
    nlohmann::ordered_json root;
    return parse_json_text(text, name, &root, error) &&
           parse_scene_json(root, name, base_dir, scene, error);
}

bool read_scene_json_file(const std::string& path, nlohmann::ordered_json* root,
                          std::string* error) {
    std::string text, why;
    if (!read_regular_file(path, kTextFileLimit, &text, &why)) {
        if (error) *error = "cannot read scene file '" + path + "': " + why;
        return false;
    }
    return parse_json_text(text, path, root, error);
}

bool load_scene_file(const std::string& path, SceneDescription* scene, std::string* error) {
    nlohmann::ordered_json root;
    // Mesh paths are relative to the scene file's folder: "scenes/a.json" gives "scenes", while a
    // bare "a.json" gives an empty base.
    const std::string base = std::filesystem::path(path).parent_path().string();
    return read_scene_json_file(path, &root, error) &&
           parse_scene_json(root, path, base, scene, error);
}

}  // namespace pv
