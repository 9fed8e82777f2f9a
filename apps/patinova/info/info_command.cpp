/*
 * Loads a scene and prints what it holds, either as readable text or as one JSON document. The
 * scene's objects are first gathered into rows, so that all the copies placed by one "instances"
 * entry are reported together, and each row is then described through its first object. Positions
 * are turned from the renderer's world axes back to the scene's own before printing. Both output
 * forms draw on the same rows and the same unit and axis descriptions, so a new fact has to be
 * added to each of them. The command is registered first and runs later, through a function handed
 * back to the caller.
 */
#include "info_command.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <memory>
#include <vector>
#include <nlohmann/json.hpp>

#include <CLI/CLI.hpp>

#include "exit_status.h"
#include "guide_page.h"
#include "map_scene.h"
#include "pv/scene_description.h"
#include "pv/units.h"
#include "pv/up_axis.h"

namespace patinova_cli {

namespace {

using ojson = nlohmann::ordered_json;

// World (z-up) to the scene file's axes: the transpose of the rotation the
// loader turned the scene's coordinates with.
struct SceneAxes {
    float rows[3][3];
    // Filled once from the scene's up axis; run_info uses one instance for both the camera and the
    // objects.
    explicit SceneAxes(pv::UpAxis up) { pv::up_axis_rotation(up, rows); }
    pv::Vec3f operator()(pv::Vec3f w) const {
        // The first index is the one summed over, which multiplies by the transpose. For a
        // rotation that is the inverse, so no separate inverse has to be computed.
        return {rows[0][0] * w.x + rows[1][0] * w.y + rows[2][0] * w.z,
                rows[0][1] * w.x + rows[1][1] * w.y + rows[2][1] * w.z,
                rows[0][2] * w.x + rows[1][2] * w.y + rows[2][2] * w.z};
    }
};

pv::Vec3f vec(pv::Point3f p) {
    return {p.x, p.y, p.z};
}

// Starts inverted, with lo above hi, so the first point added sets both ends. Testing x alone is
// enough for empty(), as add() updates the three axes together.
struct Bounds {
    pv::Vec3f lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool empty() const { return lo.x > hi.x; }
    void add(pv::Vec3f p) {
        // fmin and fmax return the other argument when one is NaN, so a NaN coordinate leaves the
        // bounds of its axis as they were.
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
};

// One line of the report: an object, or all the objects one "instances"
// entry places (objects first to last - 1).
struct Row {
    // A half-open range into scene.objects; a plain object has last = first + 1.
    std::size_t first = 0, last = 0;
    std::string name;
    std::size_t instances = 1;  // objects in the scene placing the row's mesh
    // Smallest and largest label in the row. They are equal when every object in it has the same
    // label, and the reports then print one label instead of a range.
    std::uint32_t label_lo = 0, label_hi = 0;
    Bounds bounds;  // of every object of the row, in the scene's axes
};

// Walks the objects once, taking a run of neighbours from the same "instances" entry as one row.
// With a plain object at 0 and an entry that placed objects 1 to 3, the rows are [0, 1) and [1,
// 4). This relies on an entry's objects being adjacent in the scene; if they were scattered, the
// entry would show up as several rows.
std::vector<Row> report_rows(const pv::SceneDescription& scene, const SceneAxes& axes) {
    const std::vector<std::size_t> counts = pv::instance_counts(scene);
    std::vector<Row> rows;
    for (std::size_t i = 0; i < scene.objects.size();) {
        const pv::ObjectSource& s = scene.objects[i].source;
        // Starting at i + 1 gives every row at least one object, so the outer loop always
        // advances.
        std::size_t j = i + 1;
        // The entry number alone does not identify a run: the "objects" and "instances" lists are
        // numbered separately, so the flag is compared as well.
        if (s.instances_entry)
            while (j < scene.objects.size() && scene.objects[j].source.instances_entry &&
                   scene.objects[j].source.entry == s.entry)
                ++j;
        Row r;
        r.first = i;
        r.last = j;
        r.name = scene.objects[i].name;
        // Instances are named "<name>[0]", "<name>[1]", ...
        if (s.instances_entry) r.name = r.name.substr(0, r.name.rfind('['));
        // The count covers the whole scene, so it can be larger than last - first when something
        // outside this entry places the same mesh.
        r.instances = counts[i];
        r.label_lo = r.label_hi = scene.objects[i].label;
        for (std::size_t k = i; k < j; ++k) {
            const pv::SceneObject& o = scene.objects[k];
            r.label_lo = std::min(r.label_lo, o.label);
            r.label_hi = std::max(r.label_hi, o.label);
            // Every vertex is transformed for every copy, rather than the corners of a box, so the
            // bounds stay tight under rotation. The cost grows with vertices times copies.
            for (const pv::Point3f& p : o.geometry().positions)
                r.bounds.add(axes(vec(pv::point_to_world(o.transform, p))));
        }
        rows.push_back(std::move(r));
        i = j;
    }
    return rows;
}

// Six significant digits, for the text report; the JSON report writes its values without this
// rounding. The longest result fits the buffer easily.
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::string triple(pv::Vec3f v) {
    return "(" + number(v.x) + ", " + number(v.y) + ", " + number(v.z) + ")";
}

ojson json_triple(pv::Vec3f v) {
    return ojson::array({v.x, v.y, v.z});
}

// "m" for 1.0, "cm" for 0.01, ...; a length in metres for any other factor.
std::string unit_of_metres(double metres) {
    const pv::Unit units[] = {pv::Unit::millimetre, pv::Unit::centimetre, pv::Unit::metre,
                              pv::Unit::inch, pv::Unit::foot};
    // The tolerance is relative, so a factor that differs only by floating-point rounding still
    // gets its unit's name: 0.0254 matches the inch, while 0.5 matches nothing and becomes "0.5
    // m". The callers pass only factors above zero.
    for (pv::Unit u : units)
        if (std::fabs(pv::millimetres_per_unit(u) / 1000.0 - metres) <= 1e-9 * metres)
            return pv::unit_name(u);
    return number(metres) + " m";
}

struct ObjectReport {
    std::string file_unit, file_up;  // empty: none stated
    std::string unit, up;            // how the file is read
    std::string unit_why, up_why;    // "stated by the file", ...
};

// Settles unit and up axis separately, each by the same precedence: the object's own entry, then
// the file's statement, then the scene's setting. The file's statement is kept even when
// overridden, so a file in cm whose entry says mm reports file_unit "cm" and unit "mm".
ObjectReport describe(const pv::ObjectSource& s, const pv::SceneDescription& scene) {
    ObjectReport r;
    // A factor of zero or less counts as not stated and leaves file_unit empty, which the fallback
    // below tests.
    if (s.file_metres_per_unit > 0) r.file_unit = unit_of_metres(s.file_metres_per_unit);
    if (s.file_up != pv::UpAxis::unknown) r.file_up = pv::up_axis_name(s.file_up);
    if (s.entry_unit_metres > 0) {
        r.unit = unit_of_metres(s.entry_unit_metres);
        r.unit_why = "the object's \"unit\"";
    } else if (!r.file_unit.empty()) {
        r.unit = r.file_unit;
        r.unit_why = "stated by the file";
    } else {
        r.unit = pv::unit_name(scene.unit);
        r.unit_why = "the scene's";
    }
    if (s.entry_up != pv::UpAxis::unknown) {
        r.up = pv::up_axis_name(s.entry_up);
        r.up_why = "the object's \"up\"";
    } else if (!r.file_up.empty()) {
        r.up = r.file_up;
        r.up_why = "stated by the file";
    } else {
        r.up = pv::up_axis_name(scene.up);
        r.up_why = "the scene's";
    }
    return r;
}

// Counts the sets the loaded mesh holds, from 0 to 2.
int uv_sets(const pv::TriangleMesh& m) {
    return (m.uvs.empty() ? 0 : 1) + (m.uvs1.empty() ? 0 : 1);
}

// Lets scripts tell "not stated" from a real value by testing for null.
ojson text_or_null(const std::string& s) {
    return s.empty() ? ojson(nullptr) : ojson(s);
}

}  // namespace

// Returns 0 once the report is printed; a scene that fails to load gives the status from
// report_error, before anything of the report is written.
int run_info(const InfoOptions& options) {
    pv::SceneDescription scene;
    nlohmann::json maps;
    std::string error;
    if (!patinova_maps::load_scene_with_maps(options.scene, &scene, &maps, &error))
        return patinova_maps::report_error(patinova_maps::kExitFailed, error);

    // Each object renders with the map its entry names, else the scene's
    // first; without "maps" the render makes its own (the built-in look or
    // the saved defaults).
    const std::vector<std::string>& map_names = scene.map_names;
    // The empty check comes first because there is no element to index when the scene has no maps.
    auto map_of = [&](const pv::SceneObject& o) {
        return map_names.empty() ? std::string()
                                 : map_names[patinova_maps::object_map_index(scene, o)];
    };
    const SceneAxes axes(scene.up);
    const char* unit = pv::unit_name(scene.unit);
    const pv::CameraDesc& c = scene.camera;

    if (options.json) {
        // The ordered type keeps keys in the order they are inserted, so the order of these
        // assignments is the order in the output.
        ojson j;
        j["scene"] = options.scene;
        j["unit"] = unit;
        j["up"] = pv::up_axis_name(scene.up);
        j["image"] = {{"width", scene.width}, {"height", scene.height}};
        // Positions go through vec() because SceneAxes takes vectors; this is a plain rotation,
        // with no translation, so points and directions are treated alike.
        j["camera"] = {{"framed", scene.camera_framed},
                       {"position", json_triple(axes(vec(c.position)))},
                       {"look_at", json_triple(axes(vec(c.look_at)))},
                       {"up", json_triple(axes(c.up))},
                       {"fov", c.fov_degrees}};
        j["maps"] = map_names;
        j["warnings"] = scene.warnings;
        j["objects"] = ojson::array();
        for (const Row& row : report_rows(scene, axes)) {
            // The first object stands for the whole row in file, triangle count, UV sets and map.
            // The triangle count is for one copy, not multiplied by the instances.
            const pv::SceneObject& o = scene.objects[row.first];
            const Bounds& b = row.bounds;
            const ObjectReport r = describe(o.source, scene);
            ojson e = {{"name", row.name},
                       {"file", o.source.file},
                       {"entry", o.source.entry},
                       {"list", o.source.instances_entry ? "instances" : "objects"},
                       {"triangles", o.geometry().triangle_count()},
                       {"instances", row.instances}};
            // "placed" is what this entry contributes, "instances" what the scene holds of the
            // mesh; plain objects have no "placed" key.
            if (o.source.instances_entry) e["placed"] = row.last - row.first;
            // A mesh without vertices still has the inverted start values, which would print as
            // huge numbers, so null is written instead.
            if (b.empty()) {
                e["bounds"] = nullptr;
                e["size"] = nullptr;
            } else {
                e["bounds"] = {{"min", json_triple(b.lo)}, {"max", json_triple(b.hi)}};
                e["size"] = json_triple({b.hi.x - b.lo.x, b.hi.y - b.lo.y, b.hi.z - b.lo.z});
            }
            e["file_unit"] = text_or_null(r.file_unit);
            e["file_up"] = text_or_null(r.file_up);
            e["unit"] = r.unit;
            e["up"] = r.up;
            e["uv_sets"] = uv_sets(o.geometry());
            e["box_uvs"] = o.source.box_uvs;
            e["label"] = o.label;
            // Present only when labels differ within the row; "label" then holds the first
            // object's and "labels" the lowest and highest.
            if (row.label_hi != row.label_lo) e["labels"] = {row.label_lo, row.label_hi};
            e["map"] = map_names.empty() ? ojson(nullptr) : ojson(map_of(o));
            j["objects"].push_back(std::move(e));
        }
        // The document is printed in one go and the function returns, so no text report follows it
        // on standard output.
        std::printf("%s\n", j.dump(2).c_str());
        return 0;
    }

    std::printf("Scene: %s\n", options.scene.c_str());
    std::printf("Unit: %s; up axis: %s; image: %d x %d\n", unit, pv::up_axis_name(scene.up),
                scene.width, scene.height);
    std::printf("Camera: %s\n    position %s, look at %s, up %s, fov %s degrees\n",
                scene.camera_framed
                    ? "none in the file: framed automatically (a three-quarter view of the "
                      "objects' bounds)"
                    : "from the file",
                triple(axes(vec(c.position))).c_str(), triple(axes(vec(c.look_at))).c_str(),
                triple(axes(c.up)).c_str(), number(c.fov_degrees).c_str());
    if (map_names.empty()) {
        std::printf("Maps: none in the scene (the render's own look)\n");
    } else {
        std::printf("Maps:");
        for (std::size_t i = 0; i < map_names.size(); ++i)
            std::printf("%s \"%s\"", i ? "," : "", map_names[i].c_str());
        std::printf("\n");
    }
    // Counts scene objects, not the rows below: one entry placing 100 copies adds 100 here but is
    // listed once.
    std::printf("Objects: %zu\n", scene.objects.size());
    for (const Row& row : report_rows(scene, axes)) {
        const pv::SceneObject& o = scene.objects[row.first];
        const Bounds& b = row.bounds;
        const ObjectReport r = describe(o.source, scene);
        std::printf("  %s\n", row.name.empty() ? "(unnamed)" : row.name.c_str());
        std::printf("    file:      %s (%s[%zu])\n", o.source.file.c_str(),
                    o.source.instances_entry ? "instances" : "objects", o.source.entry);
        std::printf("    triangles: %zu\n", o.geometry().triangle_count());
        if (o.source.instances_entry)
            std::printf("    instances: %zu (%zu placed by this entry; the mesh is loaded once)\n",
                        row.instances, row.last - row.first);
        else if (row.instances > 1)
            std::printf("    instances: %zu (objects sharing this mesh, loaded once)\n",
                        row.instances);
        else
            std::printf("    instances: 1\n");
        if (b.empty())
            std::printf("    bounds:    none (no vertices)\n");
        else
            std::printf("    bounds:    %s to %s %s; %s x %s x %s across\n", triple(b.lo).c_str(),
                        triple(b.hi).c_str(), unit, number(b.hi.x - b.lo.x).c_str(),
                        number(b.hi.y - b.lo.y).c_str(), number(b.hi.z - b.lo.z).c_str());
        // What the file states, then how it is read and on whose word.
        std::printf("    unit:      %s; read in %s (%s)\n",
                    r.file_unit.empty() ? "none stated" : r.file_unit.c_str(), r.unit.c_str(),
                    r.unit_why.c_str());
        std::printf("    up axis:   %s; read as %s up (%s)\n",
                    r.file_up.empty() ? "none stated" : r.file_up.c_str(), r.up.c_str(),
                    r.up_why.c_str());
        // The count describes the mesh as loaded, while the box projection note comes from the
        // object's source settings.
        const int sets = uv_sets(o.geometry());
        std::printf("    uv sets:   %d%s\n", sets,
                    o.source.box_uvs ? " (box projection where the file has none)" : "");
        if (row.label_hi != row.label_lo)
            std::printf("    label:     %u to %u (one per instance)\n", row.label_lo, row.label_hi);
        else
            std::printf("    label:     %u\n", o.label);
        if (map_names.empty())
            std::printf("    map:       the render's own look\n");
        else
            std::printf("    map:       \"%s\"\n", map_of(o).c_str());
    }
    return 0;
}

CLI::App* register_info(CLI::App& app, CommandRun* run) {
    // Shared ownership keeps the options alive after this function returns: the parser writes into
    // them through the references bound below, and the stored command reads them later.
    auto o = std::make_shared<InfoOptions>();
    CLI::App* info = app.add_subcommand(
        "info", "Show what a scene holds: per object its file, triangles, bounds, unit, up "
                "axis, UV sets, label and map; the camera");
    info->add_option("scene", o->scene, "Scene file (JSON) or a mesh file")->required();
    info->add_flag("--json", o->json, "The same as one JSON document for scripts");
    info->footer(patinova_maps::usage_footer("scenes.md"));
    // Parsing only stores the command in *run; the caller starts it afterwards. run must therefore
    // stay valid until parsing is over.
    info->callback([o, run] { *run = [o] { return run_info(*o); }; });
    return info;
}

}  // namespace patinova_cli
