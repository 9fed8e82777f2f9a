/*
 * Repairs triangle meshes, builds boxes and joins meshes. Vertex data lies in parallel arrays,
 * with two floats per vertex in a uv set, and a triangle is three consecutive indices.
 * sanitize_mesh() first settles the array lengths, then removes bad triangles and then repairs
 * normals, which relies on the indices being valid by then. Vertices themselves are not removed,
 * so the arrays stay aligned.
 */
#include "pv/triangle_mesh.h"

namespace pv {

namespace {

// The area-weighted face normals summed per vertex.
std::vector<Vec3f> area_normals(const TriangleMesh& mesh) {
    std::vector<Vec3f> sum(mesh.positions.size());
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const std::uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1],
                            i2 = mesh.indices[t + 2];
        const Point3f a = mesh.positions[i0], b = mesh.positions[i1], c = mesh.positions[i2];
        // Its length is twice the triangle's area, so adding it unnormalised weights each face by
        // size. The indices are not range-checked here; sanitize_mesh() has to drop bad ones
        // first.
        const Vec3f n = cross(b - a, c - a);
        sum[i0] = sum[i0] + n;
        sum[i1] = sum[i1] + n;
        sum[i2] = sum[i2] + n;
    }
    return sum;
}

}  // namespace

SanitizeReport sanitize_mesh(TriangleMesh* mesh) {
    SanitizeReport report;
    const std::size_t nv = mesh->positions.size();
    // An array of the wrong length cannot be matched to the vertices and is dropped whole, without
    // a count in the report.
    if (!mesh->normals.empty() && mesh->normals.size() != nv) mesh->normals.clear();
    if (!mesh->uvs.empty() && mesh->uvs.size() != 2 * nv) mesh->uvs.clear();
    if (!mesh->uvs1.empty() && mesh->uvs1.size() != 2 * nv) mesh->uvs1.clear();
    // 7 indices become 6, and the incomplete rest counts as one dropped triangle.
    if (mesh->indices.size() % 3 != 0) {
        report.dropped_triangles += 1;
        mesh->indices.resize(mesh->indices.size() / 3 * 3);
    }

    // Keep triangles with three existing, finite vertices and a non-zero
    // area, moved up in place (no second index list).
    std::vector<std::uint32_t>& idx = mesh->indices;
    std::size_t kept = 0;
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
        const std::uint32_t i0 = idx[t], i1 = idx[t + 1], i2 = idx[t + 2];
        // The range test comes first, so that positions are read only at indices that exist.
        bool ok = i0 < nv && i1 < nv && i2 < nv;
        if (ok) {
            const Point3f a = mesh->positions[i0], b = mesh->positions[i1], c = mesh->positions[i2];
            ok = is_finite(a) && is_finite(b) && is_finite(c);
            if (ok) {
                const float l2 = length_squared(cross(b - a, c - a));
                // Float limits apply: a tiny triangle whose squared length underflows to 0, or a
                // huge one that overflows to infinity, is dropped too.
                ok = std::isfinite(l2) && l2 > 0.0f;
            }
        }
        if (!ok) {
            ++report.dropped_triangles;
            continue;
        }
        // `kept` never passes `t`, so this overwrites only triangles already read.
        idx[kept] = i0;
        idx[kept + 1] = i1;
        idx[kept + 2] = i2;
        kept += 3;
    }
    idx.resize(kept);

    // The area-weighted normals of the kept triangles, only when a normal
    // needs repair (summed in triangle order, as the faces come).
    std::vector<Vec3f> area_normal;
    for (std::size_t i = 0; i < mesh->normals.size(); ++i) {
        Vec3f n = to_vec(mesh->normals[i]);
        const float l2 = length_squared(n);
        if (!std::isfinite(l2) || l2 <= 1e-30f) {
            ++report.repaired_normals;
            // Computed at the first bad normal; the vector is non-empty from then on and is
            // reused.
            if (area_normal.empty()) area_normal = area_normals(*mesh);
            n = normalize(area_normal[i]);
            // A vertex without a kept triangle, or whose faces cancel out, has a zero sum and gets
            // +z.
            if (!(length_squared(n) > 0.0f) || !is_finite(n)) n = {0, 0, 1};
        } else {
            n = normalize(n);
        }
        mesh->normals[i] = to_normal(n);
    }
    for (std::vector<float>* set : {&mesh->uvs, &mesh->uvs1}) {
        for (float& f : *set) {
            if (!std::isfinite(f)) {
                f = 0.0f;
                ++report.repaired_uvs;
            }
        }
    }
    return report;
}

// Expects lo below hi on each axis; swapping one axis would reverse the winding against the fixed
// normals. Faces share no vertices, since a corner needs a different normal on each: 24 vertices,
// 36 indices.
TriangleMesh make_box(Point3f lo, Point3f hi) {
    TriangleMesh m;
    // Each face: outward normal and its four corners counter-clockwise seen
    // from outside.
    const Point3f c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z},
                          {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
                          {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    struct Face {
        int v[4];
        Normal3f n;
    };
    const Face faces[6] = {{{0, 3, 2, 1}, {0, 0, -1}}, {{4, 5, 6, 7}, {0, 0, 1}},
                           {{0, 1, 5, 4}, {0, -1, 0}}, {{2, 3, 7, 6}, {0, 1, 0}},
                           {{0, 4, 7, 3}, {-1, 0, 0}}, {{1, 2, 6, 5}, {1, 0, 0}}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const Face& f : faces) {
        const auto base = static_cast<std::uint32_t>(m.positions.size());
        for (int k = 0; k < 4; ++k) {
            m.positions.push_back(c[f.v[k]]);
            m.normals.push_back(f.n);
            m.uvs.push_back(uv[k][0]);
            m.uvs.push_back(uv[k][1]);
        }
        // Splits the quad along the diagonal from corner 0 to corner 2: base 4 gives 4, 5, 6 and
        // 4, 6, 7.
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + k);
    }
    return m;
}

void append_mesh(TriangleMesh* a, const TriangleMesh& b) {
    // Taken before `a` grows, as it is both the number of old vertices to pad and the offset for
    // b's indices.
    const auto base = static_cast<std::uint32_t>(a->positions.size());
    const std::size_t nb = b.positions.size();
    const bool a_empty = a->positions.empty();
    // Normals only when both have them; uvs when either has them, zeros for
    // the vertices of the other, so one part without uvs keeps the others'.
    const bool normals = (a_empty || !a->normals.empty()) && !b.normals.empty();
    const bool uvs = !a->uvs.empty() || !b.uvs.empty();
    if (!normals) a->normals.clear();
    // Pads the vertices already in `a`: 3 of them need 6 zeros.
    if (uvs && a->uvs.empty()) a->uvs.assign(2 * std::size_t(base), 0.0f);
    a->positions.insert(a->positions.end(), b.positions.begin(), b.positions.end());
    if (normals) a->normals.insert(a->normals.end(), b.normals.begin(), b.normals.end());
    if (uvs) {
        if (b.uvs.size() == 2 * nb)
            a->uvs.insert(a->uvs.end(), b.uvs.begin(), b.uvs.end());
        else
            a->uvs.resize(a->uvs.size() + 2 * nb, 0.0f);
    }
    if (!a->uvs1.empty() || !b.uvs1.empty()) {
        // Leaves a full set as it is and fills an empty one with zeros for the old vertices.
        a->uvs1.resize(2 * std::size_t(base), 0.0f);
        if (b.uvs1.size() == 2 * nb)
            a->uvs1.insert(a->uvs1.end(), b.uvs1.begin(), b.uvs1.end());
        else
            a->uvs1.resize(a->uvs1.size() + 2 * nb, 0.0f);
    }
    a->indices.reserve(a->indices.size() + b.indices.size());
    // With 24 vertices already in `a`, index 0 of `b` becomes 24.
    for (std::uint32_t i : b.indices) a->indices.push_back(base + i);
}

}  // namespace pv
