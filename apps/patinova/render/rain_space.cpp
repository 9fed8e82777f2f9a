#include "rain_space.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "pv/transform.h"

namespace patinova_cli {

namespace {

// The emitter's rectangle in its own (centimetre) space.
constexpr float kHalfX = 900.0f, kHalfY = 200.0f, kHeight = 1900.0f;

bool parse_numbers(const std::string& text, std::vector<double>* out) {
    out->clear();
    std::size_t i = 0;
    while (i <= text.size()) {
        const std::size_t comma = text.find(',', i);
        const std::string item =
            text.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
        char* end = nullptr;
        const double v = std::strtod(item.c_str(), &end);
        if (item.empty() || end == item.c_str() || *end != '\0' || !std::isfinite(v)) return false;
        out->push_back(v);
        if (comma == std::string::npos) break;
        i = comma + 1;
    }
    return true;
}

// Rows of the rotation that turns (0, 0, -1) into the unit vector d (d.z < 0).
void rotation_to(pv::Vec3f d, float r[3][3]) {
    // Rodrigues about the axis a x d with a = (0, 0, -1); the turn is less
    // than a right angle, so the axis is well defined whenever d != a.
    const pv::Vec3f a{0, 0, -1};
    const pv::Vec3f k = pv::cross(a, d);
    const float s = pv::length(k), c = pv::dot(a, d);
    const float id[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = id[i][j];
    if (s < 1e-7f) return;
    const pv::Vec3f u = k * (1.0f / s);
    const float kx[3][3] = {{0, -u.z, u.y}, {u.z, 0, -u.x}, {-u.y, u.x, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float kk = 0;
            for (int m = 0; m < 3; ++m) kk += kx[i][m] * kx[m][j];
            r[i][j] = id[i][j] + s * kx[i][j] + (1.0f - c) * kk;
        }
}

// Turns the rectangle with the rain direction `down` and puts its middle
// where the drop through it meets the point (cx, cy, aim_z) after a fall
// from `height`; straight down this is the rectangle over (cx, cy) at
// `height`. The scale is set already.
void place(pv::mr::ShaderSpace* space, pv::Vec3f down, float cx, float cy, float aim_z,
           float height) {
    rotation_to(down, space->rotation);
    const float run = (height - aim_z) / -down.z;
    const pv::Point3f middle = pv::Point3f{cx, cy, aim_z} - down * run;
    // The middle in the emitter's space is (0, 0, kHeight); in the scene it
    // is rotation * (scale * that) + offset.
    const float(*r)[3] = space->rotation;
    const float mz = space->scale.z * kHeight;
    if (down.x == 0 && down.y == 0) {
        space->offset = {cx, cy, height - mz};  // exactly, straight down
        return;
    }
    space->offset = {middle.x - r[0][2] * mz, middle.y - r[1][2] * mz, middle.z - r[2][2] * mz};
}

}  // namespace

bool rain_space(const pv::SceneDescription& scene, const std::string& box_text,
                const std::string& dir_text, pv::mr::ShaderSpace* space, std::string* error) {
    const float u = float(10.0 / pv::millimetres_per_unit(scene.unit));  // scene units per cm
    pv::Point3f lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const pv::SceneObject& o : scene.objects)
        for (const pv::Point3f& p : o.geometry().positions) {
            const pv::Point3f w = pv::point_to_world(o.transform, p);
            if (!pv::is_finite(w)) continue;
            lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
            hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
        }
    const bool has_bounds = lo.x <= hi.x;
    float height = kHeight * u;
    if (has_bounds) height = std::max(height, hi.z + 100.0f * u);
    // Slanted rain aims its middle drop at the middle of the scene's height.
    const float aim_z = has_bounds ? 0.5f * (lo.z + hi.z) : 0.0f;

    // Scene axes to the renderer's z-up world: in a y-up scene the ground
    // plan is x and z, and scene (x, y, z) is world (x, -z, y).
    const bool y_up = scene.up == pv::UpAxis::y;
    pv::Vec3f down{0, 0, -1};
    if (!dir_text.empty()) {
        std::vector<double> d;
        const bool three = parse_numbers(dir_text, &d) && d.size() == 3;
        if (three)
            down = y_up ? pv::Vec3f{float(d[0]), float(-d[2]), float(d[1])}
                        : pv::Vec3f{float(d[0]), float(d[1]), float(d[2])};
        const float l = pv::length(down);
        if (!three || !(l > 0) || !std::isfinite(l) || down.z / l > -0.1f) {
            if (error)
                *error = "--rain-dir: '" + dir_text +
                         "' is not X,Y,Z of a direction that falls (at most 84 degrees from "
                         "straight down)";
            return false;
        }
        down = down * (1.0f / l);
    }

    if (box_text.empty()) {
        space->scale = {u, u, u};
        float cx = 0, cy = 0;
        if (has_bounds && !(lo.x <= 0 && hi.x >= 0 && lo.y <= 0 && hi.y >= 0)) {
            cx = 0.5f * (lo.x + hi.x);
            cy = 0.5f * (lo.y + hi.y);
        }
        place(space, down, cx, cy, aim_z, height);
        return true;
    }
    std::vector<double> v;
    if (!parse_numbers(box_text, &v) || (v.size() != 4 && v.size() != 5)) {
        if (error)
            *error = "--rain-box: '" + box_text +
                     "' is not X0,Y0,X1,Y1 or X0,Y0,X1,Y1,HEIGHT (numbers in scene units)";
        return false;
    }
    const double flip = y_up ? -1.0 : 1.0;
    const double x0 = std::min(v[0], v[2]), x1 = std::max(v[0], v[2]);
    const double y0 = std::min(flip * v[1], flip * v[3]), y1 = std::max(flip * v[1], flip * v[3]);
    if (!(x1 > x0) || !(y1 > y0)) {
        if (error) *error = "--rain-box: '" + box_text + "' has no area";
        return false;
    }
    if (v.size() == 5) height = float(v[4]);
    space->scale = {float((x1 - x0) / (2.0 * kHalfX)), float((y1 - y0) / (2.0 * kHalfY)), u};
    place(space, down, float(0.5 * (x0 + x1)), float(0.5 * (y0 + y1)), aim_z, height);
    return true;
}

}  // namespace patinova_cli
