// The settings of one V-Ray shading point: the model's one settings record
// (common/weathering/weathering_settings.h) in the host's vector, colour and
// map types, filled from the render-time settings with the sub-maps
// evaluated at the point, sines taken, the wind decoded, lengths in scene
// units and, on request, directions turned from object space into world
// space (plugin/vray/render_settings.h).
//
// Thread safety: a plain record owned by one shading call.
#pragma once

#include "common/weathering/weathering_settings.h"
#include "max/color.h"
#include "max/point3.h"

class Texmap;

namespace patinova {
namespace vray {

using PointSettings = model::WeatheringSettings<Point3, Color, Texmap*>;

// A point's settings before anything was read into them.
inline PointSettings neutral_point_settings() {
    return model::neutral_settings<Point3, Color, Texmap*>();
}

}  // namespace vray
}  // namespace patinova
