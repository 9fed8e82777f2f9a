// Pinhole camera with raster position and resolution.
//
// Camera space: origin at the eye, x to the right, y up, looking along -z.
// Raster space: x to the right, y downwards, (0, 0) at the top-left corner of
// the image; the centre of pixel (i, j) is (i + 0.5, j + 0.5). Image rows are
// stored top row first, so raster y is also the row of the image.
//
// Thread safety: immutable after construction; all functions are const.
#pragma once

#include "pv/image_camera.h"
#include "pv/transform.h"
#include "pv/vecmath.h"

namespace pv {

struct CameraDesc {
    Point3f position{0, -1000, 200};
    Point3f look_at{0, 0, 200};
    Vec3f up{0, 0, 1};
    float fov_degrees = 50.0f;  // horizontal field of view
};

class Camera {
  public:
    Camera() = default;
    // false when the view direction is zero, parallel to up, or the field of
    // view is not within (0, 179) degrees, or the resolution is not positive.
    static bool create(const CameraDesc& desc, int width, int height, Camera* out,
                       const char** why);

    int width() const { return width_; }
    int height() const { return height_; }
    Point3f position() const { return position_; }

    // Unit direction of the eye ray through raster position (x, y). Inline:
    // the direction stays in registers on its way into the eye ray's record
    // (a call returns it in two registers that callers spill and reload).
    Vec3f ray_direction(float raster_x, float raster_y) const {
        const float aspect = float(height_) / float(width_);
        const float cx = (2.0f * raster_x / float(width_) - 1.0f) * tan_half_;
        const float cy = (1.0f - 2.0f * raster_y / float(height_)) * tan_half_ * aspect;
        return normalize(vector_to_world(camera_to_world_, Vec3f{cx, cy, -1.0f}));
    }
    // Raster position of a world point (z: distance in front of the camera,
    // negative behind it).
    Point3f world_to_raster(Point3f p) const;
    // The camera as EXR headers record it (pv/image_camera.h).
    ImageCamera image_camera() const;
    Point3f camera_to_world(Point3f p) const { return point_to_world(camera_to_world_, p); }
    Point3f world_to_camera(Point3f p) const { return point_to_object(camera_to_world_, p); }

  private:
    Transform camera_to_world_;
    Point3f position_;
    int width_ = 0, height_ = 0;
    float tan_half_ = 1.0f;  // tan(horizontal fov / 2)
};

}  // namespace pv
