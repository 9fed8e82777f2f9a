/*
 * Validates a camera description, builds an orthonormal camera-to-world frame from it and projects
 * world points through that frame. create() fills a local camera and copies it out only after
 * every check has passed, so a failed call leaves the output untouched. world_to_raster() projects
 * one point to pixels, while image_camera() packs the same projection as row-vector matrices; both
 * divide by tan_half_ across and tan_half_ * height / width down, so a change to one needs the
 * other.
 */
#include "pv/camera.h"

#include <cmath>

namespace pv {

bool Camera::create(const CameraDesc& d, int width, int height, Camera* out, const char** why) {
    auto fail = [&](const char* text) {
        if (why) *why = text;
        return false;
    };
    if (width <= 0 || height <= 0) return fail("image size must be positive");
    // Negating the range test makes a NaN angle fail too.
    if (!(d.fov_degrees > 0.0f && d.fov_degrees < 179.0f))
        return fail("field of view must be between 0 and 179 degrees");
    if (!is_finite(d.position) || !is_finite(d.look_at) || !is_finite(d.up))
        return fail("camera position, look_at and up must be finite");
    const Vec3f forward = normalize(d.look_at - d.position);
    if (length_squared(forward) == 0.0f) return fail("camera look_at equals its position");
    const Vec3f right = normalize(cross(forward, d.up));
    // A usable right vector has length 1, so 0.5 separates it from a zero or NaN one.
    if (!(length(right) > 0.5f)) return fail("camera up is parallel to the view direction");
    const Vec3f up = cross(right, forward);
    Matrix4f m;
    // Columns: camera x = right, y = up, z = -forward, translation = position.
    const Vec3f cols[3] = {right, up, -forward};
    for (int c = 0; c < 3; ++c) {
        m.m[0][c] = cols[c].x;
        m.m[1][c] = cols[c].y;
        m.m[2][c] = cols[c].z;
    }
    m.m[0][3] = d.position.x;
    m.m[1][3] = d.position.y;
    m.m[2][3] = d.position.z;
    Camera cam;
    if (!make_transform(m, &cam.camera_to_world_)) return fail("camera frame is singular");
    cam.position_ = d.position;
    cam.width_ = width;
    cam.height_ = height;
    // The angle spans the image width: 90 degrees gives 1, so a point with x equal to its depth
    // lands on the right edge.
    cam.tan_half_ = float(std::tan(d.fov_degrees * 0.5 * 3.14159265358979323846 / 180.0));
    *out = cam;
    return true;
}

Point3f Camera::world_to_raster(Point3f p) const {
    const Point3f c = world_to_camera(p);
    const float depth = -c.z;
    if (depth == 0.0f) return {0, 0, 0};
    const float aspect = float(height_) / float(width_);
    const float nx = c.x / (depth * tan_half_);
    const float ny = c.y / (depth * tan_half_ * aspect);
    // Raster y runs downwards, so ny = 1 maps to row 0.
    return {(nx + 1.0f) * 0.5f * float(width_), (1.0f - ny) * 0.5f * float(height_), depth};
}

ImageCamera Camera::image_camera() const {
    ImageCamera c{};
    // Row vectors: the transpose of the world-to-camera matrix.
    const Matrix4f& inv = camera_to_world_.inv;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) c.world_to_camera[r][k] = inv.m[k][r];
    // Projection: x / tan, y / (tan * aspect), w = -z.
    const float aspect = float(height_) / float(width_);
    const float sx = 1.0f / tan_half_, sy = 1.0f / (tan_half_ * aspect);
    for (int r = 0; r < 4; ++r) {
        c.world_to_ndc[r][0] = c.world_to_camera[r][0] * sx;
        c.world_to_ndc[r][1] = c.world_to_camera[r][1] * sy;
        c.world_to_ndc[r][2] = 0.0f;
        c.world_to_ndc[r][3] = -c.world_to_camera[r][2];
    }
    return c;
}

}  // namespace pv
