/*
 * Cuts a triangle mesh into nearly flat charts, packs them into one square texture and gives every
 * vertex its coordinates there. make_uv_atlas moves the positions to world space and tries three
 * normal cones, widest first; for each, build_atlas grows, flattens, packs and writes the charts,
 * and bake_uv_problem judges the result. The first cone whose coordinates pass wins, and only then
 * are the caller's mesh, atlas and report replaced. The functions keep no state between calls.
 */
#include "pv/uv_atlas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <tuple>

#include "pv/texel_camera.h"

namespace pv {

namespace {

// Filled in stages: growing lists the triangles, seed first; flattening sets the axes, minima and
// sizes; pack sets x and y last. b1 and b2 are the world directions of u and v.
struct Chart {
    std::vector<std::uint32_t> triangles;
    Vec3f b1, b2;
    float min1 = 0, min2 = 0, size1 = 0, size2 = 0;  // scene units
    int x = 0, y = 0;                                // texels, lower left with its gutter
};

// Packs the charts in rows at scale s; false when they do not fit.
bool pack(std::vector<Chart>* charts, const std::vector<std::size_t>& order, double s, int size,
          int gutter) {
    int x = 0, y = 0, row = 0;
    for (std::size_t k : order) {
        Chart& c = (*charts)[k];
        // At least one texel plus a gutter on both sides, so a chart takes room even at scale 0.
        // With s = 5.5 and gutter 2, a chart 100 x 40 units needs 554 x 224 texels.
        const int w = std::max(1, int(std::ceil(c.size1 * s))) + 2 * gutter;
        const int h = std::max(1, int(std::ceil(c.size2 * s))) + 2 * gutter;
        if (w > size) return false;
        // The row is full: the next one starts above the tallest chart of this one. At scale 0
        // with gutter 2 and size 16, charts are 5 texels wide, so three fit a row and nine fit in
        // all.
        if (x + w > size) {
            x = 0;
            y += row;
            row = 0;
        }
        if (y + h > size) return false;
        c.x = x;
        c.y = y;
        x += w;
        row = std::max(row, h);
    }
    return true;
}

}  // namespace

// Returns the first reason the coordinates can't be baked into, or an empty string when there is
// none. The range test is written so that NaN fails it too. Overlap is tested on a grid of at most
// 1024 x 1024 cells, which bounds the memory; two triangles collide only where both hold the same
// cell centre.
std::string bake_uv_problem(const TriangleMesh& mesh, const std::vector<float>& uvs, int size) {
    if (uvs.size() != 2 * mesh.positions.size()) return "it has no texture coordinates";
    for (std::size_t i = 0; i < uvs.size(); ++i)
        if (!(uvs[i] >= 0.0f && uvs[i] <= 1.0f))
            return "its texture coordinates leave the unit square (vertex " +
                   std::to_string(i / 2) + ": " + std::to_string(uvs[i]) + ")";
    const int n = std::clamp(size, 1, 1024);
    // Triangles, counted at every texel centre they cover strictly inside.
    std::vector<std::uint8_t> covered(std::size_t(n) * n, 0);
    for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
        float u[3], v[3];
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t i = mesh.indices[3 * t + std::size_t(k)];
            u[k] = uvs[2 * i] * float(n);
            v[k] = uvs[2 * i + 1] * float(n);
        }
        // Twice the signed area in grid cells. Either sign passes, so mirrored charts are
        // accepted; the negated comparison also catches NaN.
        const double det = (double(u[1]) - u[0]) * (double(v[2]) - v[0]) -
                           (double(u[2]) - u[0]) * (double(v[1]) - v[0]);
        if (!(std::fabs(det) > 1e-9))
            return "its texture coordinates give triangle " + std::to_string(t) +
                   " no area in texture space";
        // The bounding box is clamped to the grid because a coordinate of exactly 1 lands on n,
        // one past the last cell.
        const int x0 = std::max(0, int(std::floor(std::min({u[0], u[1], u[2]}))));
        const int x1 = std::min(n - 1, int(std::ceil(std::max({u[0], u[1], u[2]}))));
        const int y0 = std::max(0, int(std::floor(std::min({v[0], v[1], v[2]}))));
        const int y1 = std::min(n - 1, int(std::ceil(std::max({v[0], v[1], v[2]}))));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                // Barycentric weights of the cell centre; dividing by the signed det makes them
                // positive inside for both windings. For corners (0,0), (4,0), (0,4), det is 16
                // and centre (0.5, 0.5) gets w1 = w2 = 0.125, leaving 0.75: inside.
                const double w1 = ((px - u[0]) * (double(v[2]) - v[0]) -
                                   (double(u[2]) - u[0]) * (py - v[0])) / det;
                const double w2 = ((double(u[1]) - u[0]) * (py - v[0]) -
                                   (px - u[0]) * (double(v[1]) - v[0])) / det;
                // Keeps centres on an edge from counting, since neighbours share that edge. In the
                // same triangle, centre (1.5, 2.5) has weights 0.375 and 0.625, leaving 0, and is
                // skipped.
                constexpr double eps = 1e-4;
                if (w1 <= eps || w2 <= eps || 1.0 - w1 - w2 <= eps) continue;
                std::uint8_t& c = covered[std::size_t(y) * n + std::size_t(x)];
                if (c != 0)
                    return "its texture coordinates overlap (triangle " + std::to_string(t) +
                           " covers texture space another triangle covers)";
                c = 1;
            }
        }
    }
    return std::string();
}

namespace {

// The atlas for charts grown from seed triangles (in index order) across
// shared edges to neighbours whose normal is within the cone cos_limit of
// the seed's, each laid flat on its seed's plane.
bool build_atlas(const TriangleMesh& mesh, const std::vector<Point3f>& p,
                 const std::vector<Vec3f>& normal, float cos_limit, int size, int gutter,
                 TriangleMesh* result, std::vector<float>* atlas, AtlasReport* report,
                 std::string* error) {
    const std::size_t nt = mesh.triangle_count();
    // Triangles by their edges (end points, in either order).
    using Key = std::array<float, 6>;
    std::map<Key, std::vector<std::uint32_t>> at_edge;
    // Keyed by position rather than index, so triangles still connect where the mesh has separate
    // vertices at the same point. Sorting the end points matters because neighbours usually run
    // along a shared edge in opposite directions.
    auto edge_key = [&](std::size_t t, int k) {
        Point3f a = p[mesh.indices[3 * t + std::size_t(k)]];
        Point3f b = p[mesh.indices[3 * t + std::size_t((k + 1) % 3)]];
        if (std::tie(b.x, b.y, b.z) < std::tie(a.x, a.y, a.z)) std::swap(a, b);
        return Key{a.x, a.y, a.z, b.x, b.y, b.z};
    };
    for (std::size_t t = 0; t < nt; ++t)
        for (int k = 0; k < 3; ++k) at_edge[edge_key(t, k)].push_back(std::uint32_t(t));
    constexpr std::uint32_t kNone = 0xffffffffu;
    std::vector<Chart> charts;
    // Doubles as the visited mark. It is set when a triangle is queued, not when it is taken out,
    // so none enters a chart twice.
    std::vector<std::uint32_t> chart_of(nt, kNone);
    std::vector<std::uint32_t> queue;
    for (std::size_t seed = 0; seed < nt; ++seed) {
        if (chart_of[seed] != kNone) continue;
        const auto id = std::uint32_t(charts.size());
        charts.emplace_back();
        queue.assign(1, std::uint32_t(seed));
        chart_of[seed] = id;
        // Breadth-first growth: the queue lengthens while it is walked, hence the index instead of
        // iterators. Candidates are compared with the seed's normal, not their neighbour's, or a
        // chart could creep around a curved surface step by step.
        for (std::size_t q = 0; q < queue.size(); ++q) {
            const std::uint32_t t = queue[q];
            charts[id].triangles.push_back(t);
            for (int k = 0; k < 3; ++k)
                for (std::uint32_t o : at_edge[edge_key(t, k)])
                    if (chart_of[o] == kNone && dot(normal[o], normal[seed]) > cos_limit) {
                        chart_of[o] = id;
                        queue.push_back(o);
                    }
        }
    }
    for (Chart& c : charts) {
        // The first triangle is the seed, whose plane the whole chart is projected onto.
        orthonormal_basis(normal[c.triangles[0]], &c.b1, &c.b2);
        float lo1 = 3e38f, lo2 = 3e38f, hi1 = -3e38f, hi2 = -3e38f;
        for (std::uint32_t t : c.triangles)
            for (int k = 0; k < 3; ++k) {
                const Vec3f q = to_vec(p[mesh.indices[3 * std::size_t(t) + std::size_t(k)]]);
                lo1 = std::min(lo1, dot(q, c.b1));
                hi1 = std::max(hi1, dot(q, c.b1));
                lo2 = std::min(lo2, dot(q, c.b2));
                hi2 = std::max(hi2, dot(q, c.b2));
            }
        // The longer side along u: long strips then stack in rows.
        if (hi2 - lo2 > hi1 - lo1) {
            // The extents must swap along with the axes. The swap mirrors the chart, which the
            // overlap check allows.
            std::swap(c.b1, c.b2);
            std::swap(lo1, lo2);
            std::swap(hi1, hi2);
        }
        c.min1 = lo1;
        c.min2 = lo2;
        c.size1 = hi1 - lo1;
        c.size2 = hi2 - lo2;
    }
    // Tallest charts first; the largest scale at which they all fit.
    std::vector<std::size_t> order(charts.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Sorted this way, the first chart of a row sets its height. The stable sort keeps equal
    // heights in chart order, so the layout is repeatable.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return charts[a].size2 > charts[b].size2;
    });
    float largest = 0.0f;
    for (const Chart& c : charts) largest = std::max({largest, c.size1, c.size2});
    // Upper bound: there the longest side alone fills the texture. If every chart has shrunk to a
    // point, 1 avoids dividing by zero.
    double lo = 0.0, hi = largest > 0.0f ? double(size) / largest : 1.0;
    // Scale 0 gives the smallest footprint possible; if that fails, no scale can work. Success
    // makes lo a scale that fits, which the bisection below preserves.
    if (!pack(&charts, order, lo, size, gutter)) {
        *error = std::to_string(charts.size()) + " charts with " + std::to_string(gutter) +
                 "-texel gutters do not fit a " + std::to_string(size) + " x " +
                 std::to_string(size) + " texture";
        return false;
    }
    for (int i = 0; i < 40; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (pack(&charts, order, mid, size, gutter))
            lo = mid;
        else
            hi = mid;
    }
    // Needed again because the last trial may have failed and left some charts at positions for
    // another scale.
    pack(&charts, order, lo, size, gutter);
    // Split vertices per chart and set their coordinates.
    TriangleMesh out;
    std::vector<float> coords;
    const std::size_t nv = mesh.positions.size();
    const bool normals = mesh.normals.size() == nv;
    const bool uvs = mesh.uvs.size() == 2 * nv, uvs1 = mesh.uvs1.size() == 2 * nv;
    // Maps (chart, old vertex) to new vertex: corners within a chart share one, while a vertex on
    // a seam is copied for each chart. A cube with 8 shared vertices becomes 6 charts and 24
    // vertices.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> vertex;
    out.indices.resize(mesh.indices.size());
    for (std::size_t t = 0; t < nt; ++t) {
        const Chart& c = charts[chart_of[t]];
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t i = mesh.indices[3 * t + std::size_t(k)];
            auto [it, fresh] =
                vertex.emplace(std::make_pair(chart_of[t], i), std::uint32_t(out.positions.size()));
            if (fresh) {
                // The output keeps the original object-space position; only the atlas coordinates
                // use the world-space one.
                out.positions.push_back(mesh.positions[i]);
                if (normals) out.normals.push_back(mesh.normals[i]);
                if (uvs) out.uvs.insert(out.uvs.end(), {mesh.uvs[2 * i], mesh.uvs[2 * i + 1]});
                if (uvs1)
                    out.uvs1.insert(out.uvs1.end(), {mesh.uvs1[2 * i], mesh.uvs1[2 * i + 1]});
                const Vec3f q = to_vec(p[i]);
                // Chart at x = 10, gutter 2, a point 30 units from the minimum at scale 4: 10 + 2
                // + 120 = 132 texels, or about 0.129 of a 1024 texture.
                const double u = c.x + gutter + (double(dot(q, c.b1)) - c.min1) * lo;
                const double v = c.y + gutter + (double(dot(q, c.b2)) - c.min2) * lo;
                coords.push_back(float(u / size));
                coords.push_back(float(v / size));
            }
            out.indices[3 * t + std::size_t(k)] = it->second;
        }
    }
    *result = std::move(out);
    *atlas = std::move(coords);
    report->charts = charts.size();
    report->texels_per_unit = lo;
    return true;
}

}  // namespace

bool make_uv_atlas(TriangleMesh* mesh, const Transform& world, int size, int gutter,
                   std::vector<float>* atlas, AtlasReport* report, std::string* error) {
    const std::size_t nt = mesh->triangle_count();
    if (nt == 0) {
        *error = "the mesh has no triangles";
        return false;
    }
    std::vector<Point3f> p(mesh->positions.size());
    // Measuring in world space gives charts one texel density even when the transform scales the
    // mesh unevenly.
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = point_to_world(world, mesh->positions[i]);
    std::vector<Vec3f> normal(nt);
    double covered = 0.0;
    for (std::size_t t = 0; t < nt; ++t) {
        const std::uint32_t* idx = &mesh->indices[3 * t];
        const Vec3f c = cross(p[idx[1]] - p[idx[0]], p[idx[2]] - p[idx[0]]);
        // The cross product's length is twice the triangle's area.
        covered += 0.5 * double(length(c));
        normal[t] = normalize(c);
    }
    // Charts within 40 degrees of their seed first (curved surfaces in few
    // pieces); where one folds over itself, narrower cones, down to planes.
    for (const float cos_limit : {0.766f, 0.94f, 0.9999f}) {
        // Fresh outputs for each cone, so a rejected attempt leaves nothing behind. The later
        // limits are cones of about 20 and 0.8 degrees.
        TriangleMesh out;
        std::vector<float> coords;
        AtlasReport r;
        if (!build_atlas(*mesh, p, normal, cos_limit, size, gutter, &out, &coords, &r, error))
            return false;
        if (!bake_uv_problem(out, coords, size).empty()) continue;
        *mesh = std::move(out);
        *atlas = std::move(coords);
        // World area times texels per unit squared is an area in texels, here divided by the
        // texture's.
        r.fill = covered * r.texels_per_unit * r.texels_per_unit / (double(size) * size);
        *report = r;
        return true;
    }
    *error = "no atlas without overlaps was found";
    return false;
}

}  // namespace pv
