#include "pv/polygon_triangulation.h"

#include <cmath>

namespace pv {

namespace {

struct P2 {
    double x, y;
};

inline double orient(P2 a, P2 b, P2 c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

void fan(std::size_t n, std::vector<std::uint32_t>* out) {
    for (std::size_t i = 1; i + 1 < n; ++i) {
        out->push_back(0);
        out->push_back(std::uint32_t(i));
        out->push_back(std::uint32_t(i + 1));
    }
}

// p strictly inside or on the boundary of the counter-clockwise triangle abc.
inline bool in_triangle(P2 p, P2 a, P2 b, P2 c) {
    return orient(a, b, p) >= 0 && orient(b, c, p) >= 0 && orient(c, a, p) >= 0;
}

// Ear clipping of a counter-clockwise simple polygon. Each clip re-tests only
// the two neighbours, against the reflex corners that remain (a reflex corner
// can become convex, never the other way round).
void ear_clip(const std::vector<P2>& p, std::vector<std::uint32_t>* out) {
    const std::size_t n = p.size();
    std::vector<std::uint32_t> prev(n), next(n);
    std::vector<std::uint8_t> removed(n, 0), reflex(n, 0), ear(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        prev[i] = std::uint32_t((i + n - 1) % n);
        next[i] = std::uint32_t((i + 1) % n);
    }
    std::vector<std::uint32_t> reflex_list;
    for (std::size_t i = 0; i < n; ++i) {
        if (orient(p[prev[i]], p[i], p[next[i]]) <= 0) {
            reflex[i] = 1;
            reflex_list.push_back(std::uint32_t(i));
        }
    }
    auto is_ear = [&](std::uint32_t i) {
        if (reflex[i]) return false;
        const std::uint32_t a = prev[i], c = next[i];
        for (std::uint32_t r : reflex_list) {
            if (removed[r] || !reflex[r] || r == a || r == i || r == c) continue;
            if (in_triangle(p[r], p[a], p[i], p[c])) return false;
        }
        return true;
    };
    for (std::size_t i = 0; i < n; ++i) ear[i] = is_ear(std::uint32_t(i));

    std::size_t left = n;
    std::uint32_t cur = 0;
    std::size_t since_clip = 0;
    while (left > 3) {
        // A full round without an ear means the polygon is not simple: clip
        // anyway so the work stays bounded (the triangle may overlap others).
        if (ear[cur] || since_clip > left) {
            const std::uint32_t a = prev[cur], c = next[cur];
            out->push_back(a);
            out->push_back(cur);
            out->push_back(c);
            removed[cur] = 1;
            next[a] = c;
            prev[c] = a;
            --left;
            since_clip = 0;
            for (std::uint32_t v : {a, c}) {
                if (reflex[v] && orient(p[prev[v]], p[v], p[next[v]]) > 0) reflex[v] = 0;
                ear[v] = is_ear(v);
            }
            cur = c;
            // Drop clipped and no longer reflex corners from the list now and then.
            if (reflex_list.size() > 64 && left * 2 < reflex_list.size()) {
                std::size_t k = 0;
                for (std::uint32_t r : reflex_list)
                    if (!removed[r] && reflex[r]) reflex_list[k++] = r;
                reflex_list.resize(k);
            }
        } else {
            cur = next[cur];
            ++since_clip;
        }
    }
    out->push_back(prev[cur]);
    out->push_back(cur);
    out->push_back(next[cur]);
}

}  // namespace

bool triangulate_polygon(const std::vector<Point3f>& positions, const std::uint32_t* corner,
                         std::size_t n, std::vector<std::uint32_t>* triangles, std::string* why) {
    if (n < 3) return true;
    if (n == 3) {
        fan(3, triangles);
        return true;
    }
    // Newell's normal gives the plane of a non-planar face as well.
    double nx = 0, ny = 0, nz = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point3f a = positions[corner[i]], b = positions[corner[(i + 1) % n]];
        nx += (double(a.y) - b.y) * (double(a.z) + b.z);
        ny += (double(a.z) - b.z) * (double(a.x) + b.x);
        nz += (double(a.x) - b.x) * (double(a.y) + b.y);
    }
    const double ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
    if (!(ax + ay + az > 0) || !std::isfinite(ax + ay + az)) {
        fan(n, triangles);
        return true;
    }
    // Project along the dominant axis, keeping the face counter-clockwise.
    std::vector<P2> p(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point3f q = positions[corner[i]];
        if (az >= ax && az >= ay)
            p[i] = {q.x, nz > 0 ? double(q.y) : -double(q.y)};
        else if (ax >= ay)
            p[i] = {q.y, nx > 0 ? double(q.z) : -double(q.z)};
        else
            p[i] = {q.z, ny > 0 ? double(q.x) : -double(q.x)};
    }
    // A fan from the first corner is right when its triangles all turn the
    // face's way and together sweep less than a full turn round that corner
    // (every convex face, and faces star-shaped from it). The tolerance
    // absorbs the rounding of nearly straight runs of corners.
    double extent = 0;
    for (const P2& q : p) extent = std::fmax(extent, std::fmax(std::fabs(q.x), std::fabs(q.y)));
    const double rounding = 2.4e-7 * extent;  // a few float steps of the coordinates
    bool fan_ok = true;
    double sweep = 0;
    for (std::size_t i = 1; i + 1 < n && fan_ok; ++i) {
        const double ux = p[i].x - p[0].x, uy = p[i].y - p[0].y;
        const double vx = p[i + 1].x - p[0].x, vy = p[i + 1].y - p[0].y;
        const double c = ux * vy - uy * vx, d = ux * vx + uy * vy;
        const double lu = std::sqrt(ux * ux + uy * uy), lv = std::sqrt(vx * vx + vy * vy);
        fan_ok = c >= -(1e-6 * lu * lv + rounding * (lu + lv));
        sweep += std::atan2(c, d);
    }
    if (fan_ok && sweep < 2 * M_PI - 1e-9) {
        fan(n, triangles);
        return true;
    }
    if (n > kMaxConcaveCorners) {
        if (why)
            *why = "a face with " + std::to_string(n) +
                   " corners that is not convex (faces of more than " +
                   std::to_string(kMaxConcaveCorners) + " corners must be convex)";
        return false;
    }
    ear_clip(p, triangles);
    return true;
}

}  // namespace pv
