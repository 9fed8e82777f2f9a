// A camera whose pixels are the texels of one object's texture.
//
// Texel (x, y) of a width x height texture covers u in [x, x + 1) / width
// and v in [height - y - 1, height - y) / height (rows top first, v up, as
// the image textures are looked up). Each texel is seen through
// kTexelSamples points: its centre and one jittered point in each quarter of
// its footprint, the jitter a pure function of the texel and the point, so a
// bake is the same for any thread count. A point is mapped through the
// lowest-numbered triangle whose texture coordinates cover it onto the
// surface, and handed on as a camera hands an eye ray's hit: the surface
// point, an eye above it on its geometric normal looking straight down at it
// (head-on), and the hit record (triangle, barycentrics, normals) a ray
// from that eye would find.
//
// The triangle numbers are those of the mesh given (for a renderer, the
// object as its prepared scene holds it, so that hit records name the
// triangles the renderer traces).
//
// Thread safety: immutable after create(); sample() may be called from any
// number of threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pv/ray_scene.h"
#include "pv/triangle_mesh.h"

namespace pv {

constexpr int kTexelSamples = 5;

// One point of a texel as the camera hands it to a renderer.
struct TexelHit {
    Point3f org;   // the eye: on the geometric normal, kTexelEyeDistance above
    Vec3f dir;     // unit, from org to hit.point (minus the geometric normal)
    Hit hit;       // t = kTexelEyeDistance
    float raster_x = 0, raster_y = 0;  // the point in texel units (x right, y down)
};

// How far above the surface the eye of a texel stands (scene units).
constexpr float kTexelEyeDistance = 1.0f;

class TexelCamera {
  public:
    TexelCamera() = default;

    // geom: the object's index in the scene (copied into the hit records).
    // mesh: its triangles; world_positions, world_normals (empty: none) and
    // face_normals (unit, one per triangle) in world space, as RayScene's
    // PreparedObject holds them. uvs: two per position, the texture space
    // to bake in. False with a text when the sizes do not match or the
    // texture is not 1..16384 texels a side.
    static bool create(std::uint32_t geom, const TriangleMesh& mesh,
                       const std::vector<Point3f>& world_positions,
                       const std::vector<Normal3f>& world_normals,
                       const std::vector<Normal3f>& face_normals, const std::vector<float>& uvs,
                       int width, int height, TexelCamera* out, std::string* error);
    // The same for object geom of a prepared scene, with its own mesh's
    // texture coordinates when uvs is null.
    static bool create(const RayScene& scene, std::uint32_t geom, const std::vector<float>* uvs,
                       int width, int height, TexelCamera* out, std::string* error);

    int width() const { return width_; }
    int height() const { return height_; }
    static constexpr int samples() { return kTexelSamples; }

    // The position of point s (0 .. kTexelSamples - 1) of texel (x, y) in
    // texel units (x right, y down; the texel's centre is (x + 0.5, y + 0.5)).
    static void sample_position(int x, int y, int s, float* fx, float* fy);
    // Point s of texel (x, y); false when no triangle covers it.
    bool sample(int x, int y, int s, TexelHit* out) const;
    // The triangle covering texture point (u, v) and its barycentrics of
    // vertices 1 and 2; false when none does.
    bool triangle_at(float u, float v, std::uint32_t* prim, float* b1, float* b2) const;

  private:
    std::uint32_t geom_ = 0;
    int width_ = 0, height_ = 0;
    // Per triangle: the three corners' texture coordinates, world positions,
    // world vertex normals (when the mesh has them) and the face normal.
    struct Corner {
        float u, v;
    };
    std::vector<Corner> uv_;
    std::vector<Point3f> p_;
    std::vector<Normal3f> n_;
    std::vector<Normal3f> face_;
    // A grid over the unit square: cell c lists the triangles whose texture
    // bounds overlap it, cell_start_[c] .. cell_start_[c + 1] in cell_tris_.
    int grid_ = 1;
    std::vector<std::uint32_t> cell_start_;
    std::vector<std::uint32_t> cell_tris_;
};

}  // namespace pv
