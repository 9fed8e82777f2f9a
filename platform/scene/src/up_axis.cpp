/*
 * Parses and names an up axis and supplies the matrix that turns that axis into +z.
 */
#include "pv/up_axis.h"

#include <cctype>

namespace pv {

// The rows multiply a column vector: for y up, (x, y, z) becomes (x, -z, y), so (0, 1, 0) lands on
// (0, 0, 1). Both tables have determinant +1, so triangle winding is kept.
void up_axis_rotation(UpAxis axis, float rows[3][3]) {
    static const float kId[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    static const float kYUp[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    static const float kXUp[3][3] = {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}};
    const float(*m)[3] = axis == UpAxis::y ? kYUp : axis == UpAxis::x ? kXUp : kId;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rows[i][j] = m[i][j];
}

bool parse_up_axis(const std::string& text, UpAxis* axis) {
    if (text.size() != 1) return false;
    // The cast matters because tolower is undefined for negative char values.
    switch (std::tolower(static_cast<unsigned char>(text[0]))) {
        case 'x':
            *axis = UpAxis::x;
            return true;
        case 'y':
            *axis = UpAxis::y;
            return true;
        case 'z':
            *axis = UpAxis::z;
            return true;
        default:
            return false;
    }
}

const char* up_axis_name(UpAxis axis) {
    switch (axis) {
        case UpAxis::x:
            return "x";
        case UpAxis::y:
            return "y";
        case UpAxis::z:
            return "z";
        default:
            return "unknown";
    }
}

}  // namespace pv
