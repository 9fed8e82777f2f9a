/*
 * Maps texels of an object's texture to points on its surface, as if each texel had its own small
 * ray. create copies the triangle corners and sorts the triangles into a uniform grid over the
 * unit square of texture space. sample then picks a position in a texel, has triangle_at find the
 * covering triangle through that grid, and interpolates the surface there into a hit and a head-on
 * ray. After create, sampling just reads the stored arrays.
 */
#include "pv/texel_camera.h"

#include <algorithm>
#include <cmath>

#include "pv/sample_sequence.h"

namespace pv {

namespace {

constexpr int kMaxTextureSide = 16384;

// Barycentrics of (u, v) in the triangle a, b, c of texture space; false
// when the triangle has no area there.
bool texture_barycentrics(float au, float av, float bu, float bv, float cu, float cv, float u,
                          float v, float* b1, float* b2) {
    // Solved in double, as small texture triangles lose much in float differences. det is twice
    // the signed area, and dividing by it makes either winding work. For a = (0,0), b = (1,0), c =
    // (0,1) and the point (0.25, 0.5), det is 1, b1 is 0.25 and b2 is 0.5.
    const double e1u = double(bu) - au, e1v = double(bv) - av;
    const double e2u = double(cu) - au, e2v = double(cv) - av;
    const double det = e1u * e2v - e2u * e1v;
    // Written as a negated comparison so that a NaN determinant is refused too.
    if (!(std::fabs(det) > 1e-30)) return false;
    const double pu = double(u) - au, pv = double(v) - av;
    *b1 = float((pu * e2v - e2u * pv) / det);
    *b2 = float((e1u * pv - pu * e1v) / det);
    return true;
}

}  // namespace

// Checks all input before *out is replaced, so a failure leaves *out unchanged. `error` must point
// to a string, since failures write to it directly.
bool TexelCamera::create(std::uint32_t geom, const TriangleMesh& mesh,
                         const std::vector<Point3f>& world_positions,
                         const std::vector<Normal3f>& world_normals,
                         const std::vector<Normal3f>& face_normals, const std::vector<float>& uvs,
                         int width, int height, TexelCamera* out, std::string* error) {
    if (width < 1 || height < 1 || width > kMaxTextureSide || height > kMaxTextureSide) {
        *error = "texture size " + std::to_string(width) + " x " + std::to_string(height) +
                 " is outside 1 to " + std::to_string(kMaxTextureSide) + " texels a side";
        return false;
    }
    const std::size_t nv = world_positions.size();
    const std::size_t nt = mesh.triangle_count();
    // Each vertex has two texture floats and each triangle one face normal. Vertex normals may be
    // absent altogether; n_ then stays empty and sample falls back to the face normal.
    if (uvs.size() != 2 * nv || face_normals.size() != nt ||
        (!world_normals.empty() && world_normals.size() != nv)) {
        *error = "texture coordinates, positions and normals do not match the mesh";
        return false;
    }
    TexelCamera c;
    c.geom_ = geom;
    c.width_ = width;
    c.height_ = height;
    // Corners are stored unshared: corner k of triangle t sits at 3 * t + k, so a lookup needs no
    // index buffer.
    c.uv_.resize(3 * nt);
    c.p_.resize(3 * nt);
    if (!world_normals.empty()) c.n_.resize(3 * nt);
    c.face_ = face_normals;
    for (std::size_t t = 0; t < nt; ++t) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t i = mesh.indices[3 * t + std::size_t(k)];
            if (i >= nv) {
                *error = "triangle " + std::to_string(t) + " names a vertex that does not exist";
                return false;
            }
            const float u = uvs[2 * i], v = uvs[2 * i + 1];
            // Must be ruled out before the grid is built, because converting an infinity or NaN to
            // a cell number is undefined.
            if (!std::isfinite(u) || !std::isfinite(v)) {
                *error = "triangle " + std::to_string(t) + " has a texture coordinate that is " +
                         "not a number";
                return false;
            }
            c.uv_[3 * t + std::size_t(k)] = {u, v};
            c.p_[3 * t + std::size_t(k)] = world_positions[i];
            if (!c.n_.empty()) c.n_[3 * t + std::size_t(k)] = world_normals[i];
        }
    }
    // About two triangles per cell, at most 1024 x 1024 cells.
    c.grid_ = std::clamp(int(std::ceil(std::sqrt(double(nt) / 2.0))), 1, 1024);
    // 5000 triangles give sqrt(2500) = 50 cells a side; a mesh without triangles still gets one
    // cell.
    const int g = c.grid_;
    // Clamping puts overhanging parts into the border cells. With g = 50, a bound of -0.2 goes to
    // cell 0 and a bound of 1.0 to cell 49 instead of 50.
    auto cell_range = [g](float lo, float hi, int* a, int* b) {
        *a = std::clamp(int(std::floor(double(lo) * g)), 0, g - 1);
        *b = std::clamp(int(std::floor(double(hi) * g)), 0, g - 1);
    };
    // One slot more than there are cells, so that cell + 1 is valid for the last cell and its list
    // has an end.
    std::vector<std::uint32_t> count(std::size_t(g) * g + 1, 0);
    // Visits the cells under the triangle's bounding box, which may include some it does not
    // touch; triangle_at does the exact test. The counting and filling passes share this walk,
    // since they must agree on the cells.
    auto each_cell = [&](std::size_t t, auto&& fn) {
        const Corner* q = &c.uv_[3 * t];
        const float u0 = std::min({q[0].u, q[1].u, q[2].u}), u1 = std::max({q[0].u, q[1].u, q[2].u});
        const float v0 = std::min({q[0].v, q[1].v, q[2].v}), v1 = std::max({q[0].v, q[1].v, q[2].v});
        if (u1 < 0.0f || v1 < 0.0f || u0 > 1.0f || v0 > 1.0f) return;  // outside the texture
        int cu0, cu1, cv0, cv1;
        cell_range(u0, u1, &cu0, &cu1);
        cell_range(v0, v1, &cv0, &cv1);
        for (int cv = cv0; cv <= cv1; ++cv)
            for (int cu = cu0; cu <= cu1; ++cu) fn(std::size_t(cv) * g + std::size_t(cu));
    };
    // Counting into cell + 1 lets the running sum yield start offsets: lists of 2, 0 and 3 entries
    // give 0, 2, 2, 5.
    for (std::size_t t = 0; t < nt; ++t) each_cell(t, [&](std::size_t cell) { ++count[cell + 1]; });
    for (std::size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
    // The starts are copied before the fill, which uses `count` as write positions and advances
    // them.
    c.cell_start_ = count;
    c.cell_tris_.resize(count.back());
    // Triangles are entered in rising order, so each cell's list is sorted by number.
    for (std::size_t t = 0; t < nt; ++t)
        each_cell(t, [&](std::size_t cell) { c.cell_tris_[count[cell]++] = std::uint32_t(t); });
    *out = std::move(c);
    return true;
}

bool TexelCamera::create(const RayScene& scene, std::uint32_t geom, const std::vector<float>* uvs,
                         int width, int height, TexelCamera* out, std::string* error) {
    if (geom >= scene.object_count()) {
        *error = "no object " + std::to_string(geom) + " in the scene";
        return false;
    }
    const SceneObject& o = scene.object(geom);
    const PreparedObject& p = scene.prepared(geom);
    // A null `uvs` selects the mesh's own coordinates. An empty vector passed in is an error
    // below, not a request for the mesh's set.
    const std::vector<float>& coords = uvs != nullptr ? *uvs : o.mesh.uvs;
    if (coords.empty()) {
        *error = "object '" + o.name + "' has no texture coordinates";
        return false;
    }
    return create(geom, o.mesh, p.world_positions, p.world_normals, p.face_normals, coords, width,
                  height, out, error);
}

// Sample 0 is the texel's centre. Later samples cycle through the four quarters with a hashed
// offset, so the same x, y and s give the same position on every call and in any thread.
void TexelCamera::sample_position(int x, int y, int s, float* fx, float* fy) {
    if (s <= 0) {
        *fx = float(x) + 0.5f;
        *fy = float(y) + 0.5f;
        return;
    }
    // Quarter s - 1 of the texel, at a point of it fixed by the texel and s.
    const int q = (s - 1) & 3;
    const std::uint32_t h =
        hash_combine(hash_combine(hash_combine(0x7e1c4a3bu, std::uint32_t(x)), std::uint32_t(y)),
                     std::uint32_t(s));
    // The low 16 bits of the hash drive x and the high 16 drive y, each as a fraction from 0 to
    // 65535/65536.
    const float jx = float(h & 0xffffu) * (1.0f / 65536.0f);
    const float jy = float(h >> 16) * (1.0f / 65536.0f);
    *fx = float(x) + 0.5f * (float(q & 1) + jx);
    *fy = float(y) + 0.5f * (float(q >> 1) + jy);
}

bool TexelCamera::triangle_at(float u, float v, std::uint32_t* prim, float* b1, float* b2) const {
    // The negated test also turns away NaN. An empty cell_start_ means that no grid has been
    // built.
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f) || cell_start_.empty()) return false;
    const int g = grid_;
    // u = 1 would give cell g; it is moved into the last one, just as cell_range does when filling
    // the grid.
    const int cu = std::min(int(u * float(g)), g - 1), cv = std::min(int(v * float(g)), g - 1);
    const std::size_t cell = std::size_t(cv) * g + std::size_t(cu);
    // Edges shared by two triangles belong to the first: a point is inside
    // when its barycentrics are at least -eps.
    constexpr float eps = -1e-6f;
    // Where triangles overlap in texture space, the lowest-numbered one wins, as the lists are
    // sorted.
    for (std::uint32_t i = cell_start_[cell]; i < cell_start_[cell + 1]; ++i) {
        const std::uint32_t t = cell_tris_[i];
        const Corner* q = &uv_[3 * std::size_t(t)];
        float w1, w2;
        if (!texture_barycentrics(q[0].u, q[0].v, q[1].u, q[1].v, q[2].u, q[2].v, u, v, &w1, &w2))
            continue;
        if (w1 >= eps && w2 >= eps && 1.0f - w1 - w2 >= eps) {
            *prim = t;
            *b1 = std::clamp(w1, 0.0f, 1.0f);
            *b2 = std::clamp(w2, 0.0f, 1.0f);
            // Clamping a slightly negative weight to 0 can leave the other above its share;
            // rescaling keeps the implied third weight from going below zero beyond rounding.
            if (*b1 + *b2 > 1.0f) {
                const float s = 1.0f / (*b1 + *b2);
                *b1 *= s;
                *b2 *= s;
            }
            return true;
        }
    }
    return false;
}

// Returns false without touching *out when no triangle covers the position.
bool TexelCamera::sample(int x, int y, int s, TexelHit* out) const {
    float fx, fy;
    sample_position(x, y, s, &fx, &fy);
    // Row 0 is the top of the image while v grows upwards, hence the flip: with a height of 4, the
    // centre of row 0 has v = 1 - 0.5 / 4 = 0.875.
    const float u = fx / float(width_), v = 1.0f - fy / float(height_);
    std::uint32_t t;
    float b1, b2;
    if (!triangle_at(u, v, &t, &b1, &b2)) return false;
    const float b0 = 1.0f - b1 - b2;
    const Point3f* p = &p_[3 * std::size_t(t)];
    Hit& h = out->hit;
    // The same distance sets the ray origin below, so org, dir and t describe one consistent ray
    // for a face normal of unit length.
    h.t = kTexelEyeDistance;
    h.geom = geom_;
    h.prim = t;
    h.b1 = b1;
    h.b2 = b2;
    h.point = barycentric(p[0], p[1], p[2], b0, b1, b2);
    h.normal_geom = face_[t];
    if (!n_.empty()) {
        const Normal3f* n = &n_[3 * std::size_t(t)];
        const Vec3f sum = to_vec(n[0]) * b0 + to_vec(n[1]) * b1 + to_vec(n[2]) * b2;
        // Opposed vertex normals can cancel to almost nothing; normalizing that would divide by
        // nearly zero, so the face normal stands in.
        const float l2 = length_squared(sum);
        h.normal = l2 > 1e-20f ? to_normal(sum * (1.0f / std::sqrt(l2))) : h.normal_geom;
    } else {
        h.normal = h.normal_geom;
    }
    // Seen head-on: the eye on the side the triangle faces.
    out->dir = -to_vec(h.normal_geom);
    out->org = h.point + to_vec(h.normal_geom) * kTexelEyeDistance;
    // Kept in texel units with y counted from the top, without the flip applied to v.
    out->raster_x = fx;
    out->raster_y = fy;
    return true;
}

}  // namespace pv
