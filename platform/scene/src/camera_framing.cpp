/*
 * Places a camera so that a box, or all the geometry of a scene, fits the image. scene_bounds()
 * gathers world-space bounds from the transformed vertices, frame_bounds() encloses them in a
 * sphere and backs away from its centre in a fixed direction, and frame_scene_objects() joins the
 * two, keeping the scene's field of view. The distance depends on the image's aspect, so
 * set_image_size() stores the new size before it frames again.
 */
#include "pv/camera_framing.h"

#include <algorithm>
#include <cmath>

#include "pv/transform.h"

namespace pv {

namespace {

constexpr double kPi = 3.14159265358979323846;
// From the front left (35 degrees round from -y towards -x), 25 degrees up.
constexpr double kAzimuth = 35.0 * kPi / 180.0;
constexpr double kElevation = 25.0 * kPi / 180.0;
// The sphere's edge stays this far inside the image.
constexpr double kMargin = 1.08;

}  // namespace

CameraDesc frame_bounds(Point3f lo, Point3f hi, int width, int height, float fov_degrees) {
    const double cx = 0.5 * (double(lo.x) + hi.x), cy = 0.5 * (double(lo.y) + hi.y),
                 cz = 0.5 * (double(lo.z) + hi.z);
    const double dx = double(hi.x) - lo.x, dy = double(hi.y) - lo.y, dz = double(hi.z) - lo.z;
    double radius = 0.5 * std::sqrt(dx * dx + dy * dy + dz * dz);
    // A single point has radius 0, which would put the camera on its own target, and
    // Camera::create() rejects that.
    if (!(radius > 0.0)) radius = 1.0;
    // The narrower of the horizontal and vertical fields of view.
    const double half_h = 0.5 * double(fov_degrees) * kPi / 180.0;
    const double aspect = width > 0 && height > 0 ? double(height) / double(width) : 1.0;
    const double half_v = std::atan(std::tan(half_h) * aspect);
    const double half = std::min(half_h, half_v);
    // The view cone touches the sphere at radius / sin(half): radius 1 and half 30 degrees give 2,
    // or 2.16 with the margin.
    const double distance = kMargin * radius / std::sin(half);
    const double ox = -std::sin(kAzimuth) * std::cos(kElevation);
    const double oy = -std::cos(kAzimuth) * std::cos(kElevation);
    const double oz = std::sin(kElevation);
    CameraDesc c;
    c.look_at = {float(cx), float(cy), float(cz)};
    c.position = {float(cx + ox * distance), float(cy + oy * distance), float(cz + oz * distance)};
    c.up = {0.0f, 0.0f, 1.0f};
    c.fov_degrees = fov_degrees;
    return c;
}

bool scene_bounds(const SceneDescription& scene, Point3f* lo, Point3f* hi) {
    bool any = false;
    for (const SceneObject& o : scene.objects) {
        for (const Point3f& p : o.geometry().positions) {
            const Point3f w = point_to_world(o.transform, p);
            // The first vertex seeds both corners; without vertices they stay unwritten and the
            // result is false.
            if (!any) {
                *lo = *hi = w;
                any = true;
                continue;
            }
            lo->x = std::min(lo->x, w.x);
            lo->y = std::min(lo->y, w.y);
            lo->z = std::min(lo->z, w.z);
            hi->x = std::max(hi->x, w.x);
            hi->y = std::max(hi->y, w.y);
            hi->z = std::max(hi->z, w.z);
        }
    }
    return any;
}

bool frame_scene_objects(SceneDescription* scene) {
    Point3f lo, hi;
    if (!scene_bounds(*scene, &lo, &hi)) return false;
    scene->camera = frame_bounds(lo, hi, scene->width, scene->height, scene->camera.fov_degrees);
    return true;
}

void set_image_size(SceneDescription* scene, int width, int height) {
    if (width <= 0 && height <= 0) return;
    // A dimension of zero or less keeps its current value.
    if (width > 0) scene->width = width;
    if (height > 0) scene->height = height;
    if (scene->camera_framed) frame_scene_objects(scene);
}

}  // namespace pv
