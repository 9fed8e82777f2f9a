// The built-in scene: a small building facade in centimetres.
//
// A three-storey wall (x from -800 to 800, front face at y = -100, 12 m high)
// with recessed window openings and a door, a sill under every window, a
// string course and a cornice, a balcony with a parapet over the middle of the
// first floor, three stairs in front of the door, a sidewalk with its kerb and
// the street. The camera stands in the street (y = 1900) at 6 m and sees the
// whole facade with some sky above it.
//
// The rain emitter drops rain from the rectangle x in [-900, 900],
// y in [-200, 200] at z = 1900 straight down, so rain falls on the roof
// strip, the balcony, the sills, the stairs and the sidewalk in front of the
// wall, most of which the camera sees.
//
// Thread safety: pure function.
#pragma once

#include "pv/scene_description.h"

namespace pv {

SceneDescription make_facade_scene();

}  // namespace pv
