#include "pv/facade_scene.h"

#include <algorithm>
#include <vector>

namespace pv {

namespace {

constexpr float kFront = -100.0f;   // wall front face
constexpr float kRecess = -130.0f;  // back of the window and door openings
constexpr float kBack = -500.0f;
constexpr float kLeft = -800.0f, kRight = 800.0f, kTop = 1200.0f;

struct Opening {
    float x0, x1, z0, z1;
};

// Adds the quad p0..p3 with its winding chosen so the face normal is n.
void add_quad(TriangleMesh* m, Point3f p0, Point3f p1, Point3f p2, Point3f p3, Normal3f n) {
    if (dot(cross(p1 - p0, p2 - p0), n) < 0) std::swap(p1, p3);
    const auto base = static_cast<std::uint32_t>(m->positions.size());
    for (Point3f p : {p0, p1, p2, p3}) {
        m->positions.push_back(p);
        m->normals.push_back(n);
        m->uvs.push_back(0.0f);
        m->uvs.push_back(0.0f);
    }
    for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) m->indices.push_back(base + k);
}

bool inside(const Opening& o, float x, float z) {
    return x > o.x0 && x < o.x1 && z > o.z0 && z < o.z1;
}

// The wall as one closed solid: a box whose front face has the openings cut
// in, each opening a recess with four reveals and a back face.
TriangleMesh make_wall(const std::vector<Opening>& openings) {
    TriangleMesh m;
    // Box faces except the front.
    TriangleMesh box = make_box({kLeft, kBack, 0.0f}, {kRight, kFront, kTop});
    for (std::size_t t = 0; t < box.triangle_count(); ++t) {
        if (box.normals[box.indices[3 * t]].y > 0.5f) continue;
        TriangleMesh tri;
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t i = box.indices[3 * t + k];
            tri.positions.push_back(box.positions[i]);
            tri.normals.push_back(box.normals[i]);
            tri.uvs.push_back(0.0f);
            tri.uvs.push_back(0.0f);
            tri.indices.push_back(std::uint32_t(k));
        }
        append_mesh(&m, tri);
    }
    // Front face split on a grid through every opening edge.
    std::vector<float> xs{kLeft, kRight}, zs{0.0f, kTop};
    for (const Opening& o : openings) {
        xs.push_back(o.x0);
        xs.push_back(o.x1);
        zs.push_back(o.z0);
        zs.push_back(o.z1);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(zs.begin(), zs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    zs.erase(std::unique(zs.begin(), zs.end()), zs.end());
    const Normal3f front{0, 1, 0};
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        for (std::size_t j = 0; j + 1 < zs.size(); ++j) {
            const float cx = 0.5f * (xs[i] + xs[i + 1]), cz = 0.5f * (zs[j] + zs[j + 1]);
            bool open = false;
            for (const Opening& o : openings) open = open || inside(o, cx, cz);
            const float y = open ? kRecess : kFront;
            add_quad(&m, {xs[i], y, zs[j]}, {xs[i + 1], y, zs[j]}, {xs[i + 1], y, zs[j + 1]},
                     {xs[i], y, zs[j + 1]}, front);
        }
    }
    for (const Opening& o : openings) {
        // Reveals face into the opening.
        if (o.z0 > 0.0f)
            add_quad(&m, {o.x0, kRecess, o.z0}, {o.x1, kRecess, o.z0}, {o.x1, kFront, o.z0},
                     {o.x0, kFront, o.z0}, {0, 0, 1});
        add_quad(&m, {o.x0, kRecess, o.z1}, {o.x1, kRecess, o.z1}, {o.x1, kFront, o.z1},
                 {o.x0, kFront, o.z1}, {0, 0, -1});
        add_quad(&m, {o.x0, kRecess, o.z0}, {o.x0, kFront, o.z0}, {o.x0, kFront, o.z1},
                 {o.x0, kRecess, o.z1}, {1, 0, 0});
        add_quad(&m, {o.x1, kRecess, o.z0}, {o.x1, kFront, o.z0}, {o.x1, kFront, o.z1},
                 {o.x1, kRecess, o.z1}, {-1, 0, 0});
    }
    return m;
}

SceneObject object(const char* name, TriangleMesh mesh, std::uint32_t label, Vec3f at) {
    SceneObject o;
    o.name = name;
    o.mesh = std::move(mesh);
    o.label = label;
    make_transform(translate(at), &o.transform);
    return o;
}

// A box given by world bounds, modelled around its own centre and placed by a
// translation, so that object space differs from world space.
SceneObject placed_box(const char* name, Point3f lo, Point3f hi, std::uint32_t label) {
    const Vec3f c{0.5f * (lo.x + hi.x), 0.5f * (lo.y + hi.y), 0.5f * (lo.z + hi.z)};
    return object(name, make_box(lo - c, hi - c), label, c);
}

}  // namespace

SceneDescription make_facade_scene() {
    SceneDescription s;
    s.unit = Unit::centimetre;
    s.width = 640;
    s.height = 480;
    s.camera.position = {0.0f, 1900.0f, 600.0f};
    s.camera.look_at = {0.0f, -100.0f, 560.0f};
    s.camera.up = {0.0f, 0.0f, 1.0f};
    s.camera.fov_degrees = 64.0f;

    // Windows: four per floor; the ground floor has the door in the middle.
    const float window_x[4] = {-550.0f, -230.0f, 230.0f, 550.0f};
    std::vector<Opening> openings;
    for (int floor = 0; floor < 3; ++floor) {
        const float base = 400.0f * float(floor);
        for (float cx : window_x)
            openings.push_back({cx - 80.0f, cx + 80.0f, base + 100.0f, base + 310.0f});
    }
    openings.push_back({-90.0f, 90.0f, 66.0f, 300.0f});  // door, over the top stair

    s.objects.push_back(object("wall", make_wall(openings), 1, {0, 0, 0}));
    std::uint32_t sill_label = 20;
    for (std::size_t i = 0; i + 1 < openings.size(); ++i) {
        const Opening& o = openings[i];
        // The sill reaches 10 cm into the wall and 18 cm out; its top is 2 cm
        // above the opening's floor.
        s.objects.push_back(placed_box("sill", {o.x0 - 12.0f, kFront - 10.0f, o.z0 - 6.0f},
                                       {o.x1 + 12.0f, kFront + 18.0f, o.z0 + 2.0f}, sill_label++));
    }
    s.objects.push_back(placed_box("string course", {kLeft, kFront - 10.0f, 785.0f},
                                   {kRight, kFront + 12.0f, 800.0f}, 9));
    s.objects.push_back(placed_box("cornice", {kLeft - 20.0f, kFront - 10.0f, 1140.0f},
                                   {kRight + 20.0f, kFront + 35.0f, 1175.0f}, 8));
    s.objects.push_back(
        placed_box("balcony", {-330.0f, kFront - 10.0f, 400.0f}, {330.0f, 30.0f, 420.0f}, 3));
    s.objects.push_back(
        placed_box("parapet", {-330.0f, 20.0f, 420.0f}, {330.0f, 30.0f, 520.0f}, 4));
    // Stairs: three steps of 17 cm from the sidewalk (15 cm) to the door sill.
    for (int i = 0; i < 3; ++i) {
        s.objects.push_back(
            placed_box("stair", {-140.0f, kFront - 10.0f, 0.0f},
                       {140.0f, kFront + 30.0f * float(3 - i), 15.0f + 17.0f * float(i + 1)}, 5));
    }
    s.objects.push_back(
        placed_box("sidewalk", {-1500.0f, kBack - 100.0f, 0.0f}, {1500.0f, 250.0f, 15.0f}, 6));
    s.objects.push_back(
        placed_box("street", {-3000.0f, 250.0f, -20.0f}, {3000.0f, 4000.0f, 0.0f}, 7));
    return s;
}

}  // namespace pv
