// Evaluation of the map under V-Ray: the entry of the V-Ray evaluation with
// this map's settings snapshot, render state and lock.
#include "plugin/core/mr_compact_shader.h"

AColor mrCompactShader::EvalVRay(ShadeContext& sc) {
    return patinova::vray::EvalColor(settings_, vray_, &mapLock_, GetGBufID(), sc);
}
