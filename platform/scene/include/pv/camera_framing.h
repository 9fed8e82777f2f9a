// A camera for a scene that names none: a three-quarter view of the objects'
// bounds, as model viewers open a file. The camera looks at the centre of the
// bounds from the front left and a little above (the front is -y in the
// renderer's z-up world), far enough back that the bounding sphere fits the
// image's narrower field of view.
//
// Thread safety: pure functions.
#pragma once

#include "pv/scene_description.h"

namespace pv {

// The camera that frames box [lo, hi] in a width x height image with the
// horizontal field of view fov_degrees (0 < fov < 179).
CameraDesc frame_bounds(Point3f lo, Point3f hi, int width, int height, float fov_degrees);

// The world-space bounds of every object's vertices; false when there are none.
bool scene_bounds(const SceneDescription& scene, Point3f* lo, Point3f* hi);

// Replaces scene->camera by the view that frames the scene's objects at its
// image size and field of view; false (the camera kept) when the objects have
// no vertices.
bool frame_scene_objects(SceneDescription* scene);

// The image size of the command line over the scene's (a size of 0 keeps the
// scene's); a camera that frames the objects frames them again at the new
// shape of the image.
void set_image_size(SceneDescription* scene, int width, int height);

}  // namespace pv
