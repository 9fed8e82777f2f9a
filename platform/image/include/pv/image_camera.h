// The camera of a rendered image, as image headers record it for
// compositors.
//
// Thread safety: a plain value.
#pragma once

namespace pv {

// As EXR headers carry it (the attributes "worldToCamera" and "worldToNDC"):
// 4 x 4 matrices for row vectors (p' = p M, translation in the last row),
// camera space looking down -z with +y up; after the division by w, NDC x
// and y run from -1 to 1 across the image (x right, y up), and w is the
// distance in front of the camera.
struct ImageCamera {
    float world_to_camera[4][4];
    float world_to_ndc[4][4];
};

}  // namespace pv
