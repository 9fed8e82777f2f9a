/*
 * Generates smooth vertex normals with hard edges at creases, and planar box texture coordinates
 * for chosen triangles. Both functions edit the mesh in place and share one technique: where a
 * vertex needs two different values, they append a copy and redirect the triangle corner's index
 * to it. Original vertices keep their indices and the triangle count stays the same. Each optional
 * array that matches the vertex count on entry grows along with the positions.
 */
#include "pv/vertex_normals.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace pv {

namespace {

struct PositionKey {
    std::uint32_t x, y, z;
    bool operator==(const PositionKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct PositionHash {
    std::size_t operator()(const PositionKey& k) const {
        std::uint64_t h = k.x * 0x9E3779B97F4A7C15ull;
        h ^= (h >> 29) ^ (k.y * 0xBF58476D1CE4E5B9ull);
        h ^= (h >> 31) ^ (k.z * 0x94D049BB133111EBull);
        return std::size_t(h ^ (h >> 32));
    }
};

// Positions are compared by their bits, so vertices weld on exact equality, without a tolerance.
PositionKey key_of(Point3f p) {
    // +0 and -0 are the same position.
    if (p.x == 0) p.x = 0;
    if (p.y == 0) p.y = 0;
    if (p.z == 0) p.z = 0;
    PositionKey k;
    std::memcpy(&k.x, &p.x, 4);
    std::memcpy(&k.y, &p.y, 4);
    std::memcpy(&k.z, &p.z, 4);
    return k;
}

// The faces around one position are grouped by normal; a face joins the first
// group whose first face is within the crease angle. Beyond this many groups
// a face joins the closest one, which keeps the work per corner bounded.
constexpr int kMaxGroups = 16;

}  // namespace

// Works in stages: weld equal positions, compute face normals, list the corners at each position,
// group those corners by crease angle, then split vertices whose corners fall into different
// groups. Welding affects the normals alone; vertices at one position stay separate, so texture
// seams survive.
void generate_vertex_normals(TriangleMesh* mesh, float crease_degrees) {
    const std::size_t nv = mesh->positions.size();
    const std::size_t nt = mesh->triangle_count();
    if (nv == 0) return;
    // Cosine falls as the angle grows, so "within the crease angle" becomes dot >= cos_crease: 60
    // degrees gives 0.5. Clamping keeps the angle on the stretch where that holds.
    const float cos_crease =
        std::cos(std::fmin(std::fmax(crease_degrees, 0.0f), 180.0f) * float(M_PI / 180.0));

    // Welded position id of every vertex.
    std::vector<std::uint32_t> pos_id(nv);
    std::uint32_t n_pos = 0;
    {
        std::unordered_map<PositionKey, std::uint32_t, PositionHash> ids;
        ids.reserve(nv);
        for (std::size_t v = 0; v < nv; ++v) {
            // emplace leaves an existing entry alone, so the ids are dense and follow first
            // appearance. n_pos advances for new positions only.
            auto it = ids.emplace(key_of(mesh->positions[v]), n_pos);
            if (it.second) ++n_pos;
            pos_id[v] = it.first->second;
        }
    }

    // Area-weighted and unit face normals.
    std::vector<Vec3f> area(nt), unit(nt);
    for (std::size_t t = 0; t < nt; ++t) {
        const std::uint32_t* i = &mesh->indices[3 * t];
        Vec3f n{0, 0, 0};
        if (i[0] < nv && i[1] < nv && i[2] < nv) {
            const Point3f a = mesh->positions[i[0]], b = mesh->positions[i[1]],
                          c = mesh->positions[i[2]];
            // The cross product is twice the triangle's area in length, so adding these vectors
            // unnormalised weights each face by its area.
            n = cross(b - a, c - a);
        }
        const float l2 = length_squared(n);
        // Degenerate triangles, overflowing products and triangles with an out-of-range index get
        // a zero normal, which adds nothing to a group's sum.
        if (!std::isfinite(l2) || !(l2 > 0)) n = {0, 0, 0};
        area[t] = n;
        unit[t] = l2 > 0 && std::isfinite(l2) ? n * (1.0f / std::sqrt(l2)) : Vec3f{0, 0, 0};
    }

    // Corners around each position (counting sort).
    std::vector<std::uint32_t> start(n_pos + 1, 0);
    for (std::uint32_t idx : mesh->indices)
        if (idx < nv) ++start[pos_id[idx] + 1];
    for (std::uint32_t p = 0; p < n_pos; ++p) start[p + 1] += start[p];
    std::vector<std::uint32_t> corners(start[n_pos]);
    {
        // A separate write cursor per position, because start is still needed to delimit the
        // ranges below.
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (std::size_t c = 0; c < mesh->indices.size(); ++c) {
            const std::uint32_t idx = mesh->indices[c];
            if (idx < nv) corners[fill[pos_id[idx]]++] = std::uint32_t(c);
        }
    }

    // Group the corners of each position; each corner gets its group's normal.
    std::vector<std::uint8_t> corner_group(mesh->indices.size(), 0);
    std::vector<Vec3f> group_sum;  // per position, kMaxGroups at most
    std::vector<std::uint32_t> group_first;
    std::vector<Vec3f> corner_normal(mesh->indices.size(), Vec3f{0, 0, 1});
    for (std::uint32_t p = 0; p < n_pos; ++p) {
        group_sum.clear();
        group_first.clear();
        for (std::uint32_t k = start[p]; k < start[p + 1]; ++k) {
            const std::uint32_t c = corners[k];
            const Vec3f n = unit[c / 3];
            int best = -1;
            float best_dot = -2.0f;
            // Compares with each group's first face rather than its running sum, so a group cannot
            // drift round a curved surface. The first match ends the search; otherwise best holds
            // the closest group.
            for (std::size_t g = 0; g < group_first.size(); ++g) {
                const float d = dot(unit[group_first[g]], n);
                if (d >= cos_crease) {
                    best = int(g);
                    break;
                }
                if (d > best_dot) best_dot = d, best = int(g);
            }
            // Tested again because best may be merely the closest group. The first corner at a
            // position finds no group, leaves best at -1 and so opens group 0; that keeps the
            // index below valid.
            const bool fits = best >= 0 && dot(unit[group_first[best]], n) >= cos_crease;
            if (!fits && group_first.size() < std::size_t(kMaxGroups)) {
                group_first.push_back(c / 3);
                group_sum.push_back({0, 0, 0});
                best = int(group_first.size() - 1);
            }
            group_sum[best] = group_sum[best] + area[c / 3];
            corner_group[c] = std::uint8_t(best);
        }
        // A second pass, because a group's sum is complete only after all corners of the position
        // have been added. Opposing faces that cancel out fall back to +z.
        for (std::uint32_t k = start[p]; k < start[p + 1]; ++k) {
            const std::uint32_t c = corners[k];
            Vec3f n = group_sum[corner_group[c]];
            const float l2 = length_squared(n);
            corner_normal[c] =
                (std::isfinite(l2) && l2 > 0) ? n * (1.0f / std::sqrt(l2)) : Vec3f{0, 0, 1};
        }
    }

    // One vertex per (original vertex, group): the first group keeps the
    // original vertex, further ones get copies.
    std::vector<std::uint8_t> first_group(nv, 0xff);
    std::unordered_map<std::uint64_t, std::uint32_t> copies;
    const bool has_uv = mesh->uvs.size() == 2 * nv;
    const bool has_uv1 = mesh->uvs1.size() == 2 * nv;
    mesh->normals.assign(nv, Normal3f{0, 0, 1});
    for (std::size_t c = 0; c < mesh->indices.size(); ++c) {
        const std::uint32_t v = mesh->indices[c];
        if (v >= nv) continue;
        const std::uint8_t g = corner_group[c];
        if (first_group[v] == 0xff) {
            first_group[v] = g;
            mesh->normals[v] = to_normal(corner_normal[c]);
        } else if (first_group[v] != g) {
            // The group fits in the low 8 bits, so each (vertex, group) pair has its own key:
            // vertex 5, group 2 gives 1282. Later corners with the same pair reuse the copy.
            const std::uint64_t key = (std::uint64_t(v) << 8) | g;
            auto it = copies.find(key);
            if (it == copies.end()) {
                const auto nvtx = std::uint32_t(mesh->positions.size());
                mesh->positions.push_back(mesh->positions[v]);
                mesh->normals.push_back(to_normal(corner_normal[c]));
                if (has_uv) {
                    mesh->uvs.push_back(mesh->uvs[2 * v]);
                    mesh->uvs.push_back(mesh->uvs[2 * v + 1]);
                }
                if (has_uv1) {
                    mesh->uvs1.push_back(mesh->uvs1[2 * v]);
                    mesh->uvs1.push_back(mesh->uvs1[2 * v + 1]);
                }
                it = copies.emplace(key, nvtx).first;
            }
            mesh->indices[c] = it->second;
        }
    }
}

// Projects each flagged triangle along the dominant axis of its face normal. Vertices shared with
// unflagged triangles, or with a projection along another axis, are copied so that existing
// coordinates are not overwritten.
void apply_box_uvs(TriangleMesh* mesh, const std::vector<std::uint8_t>& needs_uv, float size) {
    const std::size_t nv = mesh->positions.size();
    const std::size_t nt = mesh->triangle_count();
    // An array of the wrong length is replaced by zeros, since the code below indexes two values
    // per vertex.
    if (mesh->uvs.size() != 2 * nv) mesh->uvs.assign(2 * nv, 0.0f);
    const bool has_normals = mesh->normals.size() == nv;
    const bool has_uv1 = mesh->uvs1.size() == 2 * nv;
    const float inv = size > 0 && std::isfinite(size) ? 1.0f / size : 1.0f;
    // 0: unused so far, 1..3: claimed by a projection along x, y, z, 4: textured.
    std::vector<std::uint8_t> owner(nv, 0);
    // Must finish before any projection: a textured triangle may come later in the list than a
    // flagged one that shares its vertex. Triangles past the end of needs_uv count as textured.
    for (std::size_t t = 0; t < nt; ++t) {
        if (t < needs_uv.size() && needs_uv[t]) continue;
        for (int k = 0; k < 3; ++k)
            if (mesh->indices[3 * t + k] < nv) owner[mesh->indices[3 * t + k]] = 4;
    }
    std::unordered_map<std::uint64_t, std::uint32_t> copies;
    for (std::size_t t = 0; t < nt && t < needs_uv.size(); ++t) {
        if (!needs_uv[t]) continue;
        std::uint32_t* idx = &mesh->indices[3 * t];
        // Each triangle is visited once and copies are written to its own corners alone, so these
        // indices are still the original ones and stay valid for owner, which has nv entries.
        if (idx[0] >= nv || idx[1] >= nv || idx[2] >= nv) continue;
        const Vec3f n = cross(mesh->positions[idx[1]] - mesh->positions[idx[0]],
                              mesh->positions[idx[2]] - mesh->positions[idx[0]]);
        const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        // Ties favour x, then y. A normal of (0.2, -0.9, 0.1) gives axis 2, so the coordinates
        // come from x and z.
        const std::uint8_t axis = (ax >= ay && ax >= az) ? 1 : (ay >= az ? 2 : 3);
        for (int k = 0; k < 3; ++k) {
            std::uint32_t v = idx[k];
            if (owner[v] == 0) {
                owner[v] = axis;
            } else if (owner[v] != axis) {
                // The axis is 1 to 3 and fits in two bits: vertex 7 with axis 2 gives 30.
                const std::uint64_t key = (std::uint64_t(v) << 2) | axis;
                auto it = copies.find(key);
                if (it == copies.end()) {
                    const auto nvtx = std::uint32_t(mesh->positions.size());
                    mesh->positions.push_back(mesh->positions[v]);
                    if (has_normals) mesh->normals.push_back(mesh->normals[v]);
                    if (has_uv1) {
                        mesh->uvs1.push_back(mesh->uvs1[2 * v]);
                        mesh->uvs1.push_back(mesh->uvs1[2 * v + 1]);
                    }
                    // Placeholders that keep uvs in step with positions; the real values are
                    // written below, once v refers to the copy.
                    mesh->uvs.push_back(0.0f);
                    mesh->uvs.push_back(0.0f);
                    it = copies.emplace(key, nvtx).first;
                }
                v = it->second;
                idx[k] = v;
            }
            const Point3f p = mesh->positions[v];
            float u, w;
            if (axis == 1) {
                u = p.y, w = p.z;
            } else if (axis == 2) {
                u = p.x, w = p.z;
            } else {
                u = p.x, w = p.y;
            }
            // size is the length covered by one texture repeat: with size 2, a coordinate of 3
            // becomes 1.5.
            mesh->uvs[2 * v] = u * inv;
            mesh->uvs[2 * v + 1] = w * inv;
        }
    }
}

}  // namespace pv
