// Evaluation of the map under V-Ray: the entry of the V-Ray evaluation with
// this map's settings snapshot, render state and lock.
#include "plugin/core/weathering_map.h"

AColor WeatheringMap::EvalVRay(ShadeContext& sc) {
    // EvalColor has handed the G-buffer id to the shade context already.
    return patinova::vray::EvalColor(settings_, vray_, &mapLock_, 0, sc);
}
