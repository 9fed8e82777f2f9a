/*
 * Finds the three feature points nearest to a position in a grid of unit cubes without storing any
 * points. cellular_noise scales the input into cube space, scans the cube it falls in, then those
 * of the 26 neighbours that could still hold a closer point. add_samples regenerates a cube's
 * points from a hash of its integer coordinates and merges them into the Search record, which
 * carries the state from one scan to the next. The third distance shrinks as points are found and
 * so prunes later cubes.
 */
#include "common/cellular_noise.h"

#include <cmath>

namespace patinova {

namespace {

// Poisson-distributed feature-point counts (mean density ~2.5 per cube).
constexpr unsigned char kPoissonCount[256] = {
    4, 3, 1, 1, 1, 2, 4, 2, 2, 2, 5, 1, 0, 2, 1, 2, 2, 0, 4, 3, 2, 1, 2, 1, 3, 2, 2, 4, 2, 2, 5, 1,
    2, 3, 2, 2, 2, 2, 2, 3, 2, 4, 2, 5, 3, 2, 2, 2, 5, 3, 3, 5, 2, 1, 3, 3, 4, 4, 2, 3, 0, 4, 2, 2,
    2, 1, 3, 2, 2, 2, 3, 3, 3, 1, 2, 0, 2, 1, 1, 2, 2, 2, 2, 5, 3, 2, 3, 2, 3, 2, 2, 1, 0, 2, 1, 1,
    2, 1, 2, 2, 1, 3, 4, 2, 2, 2, 5, 4, 2, 4, 2, 2, 5, 4, 3, 2, 2, 5, 4, 3, 3, 3, 5, 2, 2, 2, 2, 2,
    3, 1, 1, 4, 2, 1, 3, 3, 4, 3, 2, 4, 3, 3, 3, 4, 5, 1, 4, 2, 4, 3, 1, 2, 3, 5, 3, 2, 1, 3, 1, 3,
    3, 3, 2, 3, 1, 5, 5, 4, 2, 2, 4, 1, 3, 4, 1, 5, 3, 3, 5, 3, 4, 3, 2, 2, 1, 1, 1, 1, 1, 2, 4, 5,
    4, 5, 4, 2, 1, 5, 1, 1, 2, 3, 3, 3, 2, 5, 2, 3, 3, 2, 0, 2, 1, 1, 4, 2, 1, 3, 2, 1, 2, 2, 3, 2,
    5, 5, 3, 4, 5, 5, 2, 4, 4, 5, 3, 2, 2, 2, 1, 4, 2, 3, 3, 4, 2, 5, 4, 2, 4, 2, 2, 2, 4, 5, 3, 2};

constexpr std::uint32_t lcg(std::uint32_t s) {
    return 1402024253u * s + 586950981u;
}

constexpr double kInv2Pow32 = 1.0 / 4294967296.0;

// f stays in ascending order and id[i] belongs to f[i], so f[2] is the distance a new point has to
// beat.
struct Search {
    double at[3];  // the point in cube space
    double f[3];   // squared distances while searching
    std::uint32_t id[3];
};

void add_samples(std::int32_t xi, std::int32_t yi, std::int32_t zi, Search& s) {
    // Unsigned products wrap modulo 2^32, so negative cube coordinates give a well-defined hash
    // too.
    std::uint32_t seed = 702395077u * static_cast<std::uint32_t>(xi) +
                         915488749u * static_cast<std::uint32_t>(yi) +
                         2120969693u * static_cast<std::uint32_t>(zi);
    const int count = kPoissonCount[seed >> 24];
    seed = lcg(seed);
    for (int j = 0; j < count; ++j) {
        // The id is the generator state before the coordinates are drawn. Each point takes four
        // steps, three for fx, fy and fz and one to reach the next id, so dropping a step would
        // change the later points of the cube.
        const std::uint32_t this_id = seed;
        seed = lcg(seed);
        const double fx = (seed + 0.5) * kInv2Pow32;
        seed = lcg(seed);
        const double fy = (seed + 0.5) * kInv2Pow32;
        seed = lcg(seed);
        const double fz = (seed + 0.5) * kInv2Pow32;
        seed = lcg(seed);

        const double dx = xi + fx - s.at[0];
        const double dy = yi + fy - s.at[1];
        const double dz = zi + fz - s.at[2];
        const double d2 = dx * dx + dy * dy + dz * dz;
        if (d2 < s.f[2]) {
            // Walks down to the insertion slot; the old third entry falls out. With f = {1, 4, 9}
            // and d2 = 2, index stops at 1, the 4 moves to slot 2 and f becomes {1, 2, 4}.
            int index = 3;
            while (index > 0 && d2 < s.f[index - 1]) --index;
            for (int i = 1; i >= index; --i) {
                s.f[i + 1] = s.f[i];
                s.id[i + 1] = s.id[i];
            }
            s.f[index] = d2;
            s.id[index] = this_id;
        }
    }
}

}  // namespace

int cellular_point_count(int index) {
    return kPoissonCount[index & 255];
}

CellularResult cellular_noise(float x, float y, float z) {
    Search s;
    s.at[0] = kCellularDensity * x;
    s.at[1] = kCellularDensity * y;
    s.at[2] = kCellularDensity * z;
    // Far above any neighbour's distance, so no cube is skipped until three points have been
    // found.
    s.f[0] = s.f[1] = s.f[2] = 999999.9;
    s.id[0] = s.id[1] = s.id[2] = 0;

    const std::int32_t ix = static_cast<std::int32_t>(std::floor(s.at[0]));
    const std::int32_t iy = static_cast<std::int32_t>(std::floor(s.at[1]));
    const std::int32_t iz = static_cast<std::int32_t>(std::floor(s.at[2]));

    add_samples(ix, iy, iz, s);

    // Squared distances from the point to the six faces of its cube.
    double x2 = s.at[0] - ix, y2 = s.at[1] - iy, z2 = s.at[2] - iz;
    // Must be taken before x2, y2 and z2 are squared below, as it needs the plain offsets. An
    // offset of 0.25 gives 0.0625 to the lower face and 0.5625 to the upper.
    const double mx2 = (1.0 - x2) * (1.0 - x2);
    const double my2 = (1.0 - y2) * (1.0 - y2);
    const double mz2 = (1.0 - z2) * (1.0 - z2);
    x2 *= x2;
    y2 *= y2;
    z2 *= z2;

    // Face neighbours.
    if (x2 < s.f[2]) add_samples(ix - 1, iy, iz, s);
    if (y2 < s.f[2]) add_samples(ix, iy - 1, iz, s);
    if (z2 < s.f[2]) add_samples(ix, iy, iz - 1, s);
    if (mx2 < s.f[2]) add_samples(ix + 1, iy, iz, s);
    if (my2 < s.f[2]) add_samples(ix, iy + 1, iz, s);
    if (mz2 < s.f[2]) add_samples(ix, iy, iz + 1, s);

    // Edge neighbours.
    if (x2 + y2 < s.f[2]) add_samples(ix - 1, iy - 1, iz, s);
    // The sum of two face terms is the squared distance to the shared edge, the closest a point of
    // that cube can be.
    if (x2 + z2 < s.f[2]) add_samples(ix - 1, iy, iz - 1, s);
    if (y2 + z2 < s.f[2]) add_samples(ix, iy - 1, iz - 1, s);
    if (mx2 + my2 < s.f[2]) add_samples(ix + 1, iy + 1, iz, s);
    if (mx2 + mz2 < s.f[2]) add_samples(ix + 1, iy, iz + 1, s);
    if (my2 + mz2 < s.f[2]) add_samples(ix, iy + 1, iz + 1, s);
    if (x2 + my2 < s.f[2]) add_samples(ix - 1, iy + 1, iz, s);
    if (x2 + mz2 < s.f[2]) add_samples(ix - 1, iy, iz + 1, s);
    if (y2 + mz2 < s.f[2]) add_samples(ix, iy - 1, iz + 1, s);
    if (mx2 + y2 < s.f[2]) add_samples(ix + 1, iy - 1, iz, s);
    if (mx2 + z2 < s.f[2]) add_samples(ix + 1, iy, iz - 1, s);
    if (my2 + z2 < s.f[2]) add_samples(ix, iy + 1, iz - 1, s);

    // Corner neighbours.
    if (x2 + y2 + z2 < s.f[2]) add_samples(ix - 1, iy - 1, iz - 1, s);
    if (x2 + y2 + mz2 < s.f[2]) add_samples(ix - 1, iy - 1, iz + 1, s);
    if (x2 + my2 + z2 < s.f[2]) add_samples(ix - 1, iy + 1, iz - 1, s);
    if (x2 + my2 + mz2 < s.f[2]) add_samples(ix - 1, iy + 1, iz + 1, s);
    if (mx2 + y2 + z2 < s.f[2]) add_samples(ix + 1, iy - 1, iz - 1, s);
    if (mx2 + y2 + mz2 < s.f[2]) add_samples(ix + 1, iy - 1, iz + 1, s);
    if (mx2 + my2 + z2 < s.f[2]) add_samples(ix + 1, iy + 1, iz - 1, s);
    if (mx2 + my2 + mz2 < s.f[2]) add_samples(ix + 1, iy + 1, iz + 1, s);

    CellularResult r;
    // Undoes both the squaring and the density scaling.
    r.f1 = std::sqrt(s.f[0]) * (1.0 / kCellularDensity);
    r.f2 = std::sqrt(s.f[1]) * (1.0 / kCellularDensity);
    r.f3 = std::sqrt(s.f[2]) * (1.0 / kCellularDensity);
    // The id read as a signed 32-bit integer, negated when negative (wrapping).
    const std::uint32_t id = s.id[0];
    r.n = static_cast<std::int32_t>((id & 0x80000000u) != 0 ? 0u - id : id);
    return r;
}

}  // namespace patinova
