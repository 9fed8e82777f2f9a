/*
 * Works out the scale and offset that place the rain emitter's rectangle over a scene, in scene
 * units. The scene's world bounds give a height and, if needed, a centre. A box given as text sets
 * the plan instead and may set the height. In both cases a point of the emitter's space maps to
 * the scene as point times scale plus offset.
 */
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
    // The bound includes the end of the text, so a trailing comma yields one more, empty item and
    // "1,2," is refused. Units such as "3cm", infinities and NaN are refused too.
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

}  // namespace

bool rain_space(const pv::SceneDescription& scene, const std::string& box_text,
                pv::mr::ShaderSpace* space, std::string* error) {
    // One centimetre is 10 mm, so a scene in metres gives 10 / 1000 = 0.01.
    const float u = float(10.0 / pv::millimetres_per_unit(scene.unit));  // scene units per cm
    // The bounds start inside out; if no finite vertex turns up, lo.x stays above hi.x and
    // has_bounds is false.
    pv::Point3f lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const pv::SceneObject& o : scene.objects)
        for (const pv::Point3f& p : o.mesh.positions) {
            const pv::Point3f w = pv::point_to_world(o.transform, p);
            if (!pv::is_finite(w)) continue;
            lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
            hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
        }
    const bool has_bounds = lo.x <= hi.x;
    float height = kHeight * u;
    // At least 100 cm above the highest vertex: in a centimetre scene a top at 2500 gives 2600,
    // while a top at 500 keeps 1900.
    if (has_bounds) height = std::max(height, hi.z + 100.0f * u);

    if (box_text.empty()) {
        space->scale = {u, u, u};
        float cx = 0, cy = 0;
        // The emitter stays centred on the origin as long as the plan bounds contain it, and
        // otherwise moves to their middle.
        if (has_bounds && !(lo.x <= 0 && hi.x >= 0 && lo.y <= 0 && hi.y >= 0)) {
            cx = 0.5f * (lo.x + hi.x);
            cy = 0.5f * (lo.y + hi.y);
        }
        space->offset = {cx, cy, height - kHeight * u};
        return true;
    }
    std::vector<double> v;
    if (!parse_numbers(box_text, &v) || (v.size() != 4 && v.size() != 5)) {
        if (error)
            *error = "--rain-box: '" + box_text +
                     "' is not X0,Y0,X1,Y1 or X0,Y0,X1,Y1,HEIGHT (numbers in scene units)";
        return false;
    }
    // Scene axes to the renderer's z-up world: in a y-up scene the ground
    // plan is x and z, and scene z is world -y.
    const double flip = scene.up == pv::UpAxis::y ? -1.0 : 1.0;
    // Corners may come in any order. For y the ordering follows the flip, since negation swaps it:
    // 1 and 5 become -5 and -1.
    const double x0 = std::min(v[0], v[2]), x1 = std::max(v[0], v[2]);
    const double y0 = std::min(flip * v[1], flip * v[3]), y1 = std::max(flip * v[1], flip * v[3]);
    if (!(x1 > x0) || !(y1 > y0)) {
        if (error) *error = "--rain-box: '" + box_text + "' has no area";
        return false;
    }
    if (v.size() == 5) height = float(v[4]);
    // The rectangle is 2 * 900 wide, so x from 0 to 3600 gives scale 2 and offset 1800, and its
    // edges at -900 and 900 land on 0 and 3600.
    space->scale = {float((x1 - x0) / (2.0 * kHalfX)), float((y1 - y0) / (2.0 * kHalfY)), u};
    space->offset = {float(0.5 * (x0 + x1)), float(0.5 * (y0 + y1)), height - kHeight * u};
    return true;
}

}  // namespace patinova_cli
