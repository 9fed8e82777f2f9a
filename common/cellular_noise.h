// Cellular texture basis (Worley): the distances to the three nearest feature
// points of a jittered point set with a Poisson-distributed count per unit
// cube, and the number of the nearest point.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <cstdint>

namespace patinova {

// Scales input space so that the mean feature-point density is one per unit.
constexpr double kCellularDensity = 0.398150;

struct CellularResult {
    double f1, f2, f3;  // F1 <= F2 <= F3
    std::int32_t n;     // number of the nearest feature point, >= 0
};

// Feature points per cube for the top 8 bits of the cube's hash (0 .. 5).
int cellular_point_count(int index);

CellularResult cellular_noise(float x, float y, float z);

}  // namespace patinova
