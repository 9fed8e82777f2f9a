// Whether a triangle is curved (smoothed): its three vertex normals differ.
// Skip Curved switches the weathering's extras off on such triangles; both
// deliverables judge a triangle by this one rule, so the switch gives one
// look whichever renderer shades the map.
//
// Thread safety: a pure function.
#pragma once

namespace patinova {

// a, b and c are the triangle's vertex normals (x, y, z each, in the space
// the mesh stores them in). Curved when the sum of the absolute differences
// of a against b and c, component by component, exceeds 0.01.
inline bool triangle_is_curved(const float a[3], const float b[3], const float c[3]) {
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float ab = a[i] - b[i], ac = a[i] - c[i];
        sum += (ab < 0.0f ? -ab : ab) + (ac < 0.0f ? -ac : ac);
    }
    return sum > 0.01f;
}

}  // namespace patinova
