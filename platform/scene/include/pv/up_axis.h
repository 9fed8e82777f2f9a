// The axis that points up in a scene's or a mesh file's coordinates. The
// renderer's world is z-up (x right, y away from the viewer); other frames
// are turned into it by a rotation.
//
// Thread safety: pure functions only.
#pragma once

#include <string>

namespace pv {

enum class UpAxis { unknown, x, y, z };

// "x", "y", "z" (case-insensitive); false for anything else.
bool parse_up_axis(const std::string& text, UpAxis* axis);
const char* up_axis_name(UpAxis axis);

// Rows of the rotation from a frame with the given axis up to the z-up frame.
// y up: x right, z towards the viewer (the usual glTF and OBJ export); x up:
// y to the left, z towards the viewer. unknown and z give the identity.
void up_axis_rotation(UpAxis axis, float rows[3][3]);

}  // namespace pv
