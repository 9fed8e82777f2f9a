// Translation of a weathering map into the parameters of the mental ray
// shader "Patinova2" that stands for it.
//
// Every shader parameter is written by name: the value block's parameters
// are searched in index order for the first internal name equal to the name
// without regard to case; a map goes to the connection block under the name
// followed by ".shader". Where a parameter takes a map or a value, the map is
// connected when the settings hold one and the value is written otherwise;
// writing the value also drops a map that an earlier translation connected
// there, so a removed sub-map does not linger. Names the blocks lack are
// skipped. "Flags" is written masked with the shared constant.
//
// Thread safety: main thread only (scene translation).
#pragma once

#include "max/interval.h"

class IParamBlock2;
class imrShader;

namespace patinova {

struct RenderSettings;

// Gathers the settings of mapBlock at t (narrowing valid) into a record of
// its own and writes them into shader. Nothing when either is missing.
void TranslateParameters(IParamBlock2* mapBlock, imrShader* shader, TimeValue t, Interval& valid);

// Writes settings into shader's value and connection blocks; nothing when
// either block is missing.
void WriteShaderParameters(const RenderSettings& settings, imrShader* shader);

}  // namespace patinova
