// Where the rain shaders' fixed emission rectangle lies in a scene.
//
// The emitter shoots its drops from a fixed rectangle (x -900..900,
// y -200..200 at height 1900, falling along -z) with lengths in centimetres.
// The renderer lets it see the scene in a space of its own (a ShaderSpace),
// chosen here:
//   - by default the rectangle keeps its size in centimetres, converted to
//     the scene's unit, over the origin (over the middle of the scene when
//     the origin lies outside the scene's ground plan), at 19 m or 1 m above
//     the scene's top, whichever is higher; for the built-in facade in
//     centimetres this is the rectangle as it stands;
//   - `--rain-box X0,Y0,X1,Y1[,H]` puts it over the given ground rectangle
//     at height H (scene units, in the scene's own axes: for a y-up scene the
//     second coordinate of each corner is z).
//   - `--rain-dir X,Y,Z` (scene axes) lets the rain fall along that
//     direction instead of straight down: the rectangle is turned with it
//     and moved upwind, so that the drop through its middle still reaches
//     the middle of the ground rectangle. Without it rain falls along the
//     scene's up axis.
//
// Thread safety: pure functions only.
#pragma once

#include <string>

#include "pv/mr_renderer.h"
#include "pv/scene_description.h"

namespace patinova_cli {

// Fills scale, rotation and offset of *space (not its shader). False with a
// text naming the value when box_text is malformed or empty in area, or
// dir_text is not three numbers of a direction that falls.
bool rain_space(const pv::SceneDescription& scene, const std::string& box_text,
                const std::string& dir_text, pv::mr::ShaderSpace* space, std::string* error);

}  // namespace patinova_cli
