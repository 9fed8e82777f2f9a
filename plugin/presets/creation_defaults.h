// Start values of a newly created map (never of one loaded from a scene).
//
// When the defaults file "patinova.ini" switches saved defaults on ("Dummy" 0
// in "IGNOREALLDEFAULTVALUES"), the sections "MAINDEFAULTS" and "TOPDEFAULTS"
// are applied, and the saved sample count of "TOPDEFAULTS" too when present.
// Otherwise the built-in, unit-aware values are set: Radius 50 cm, MaxAt
// 2000 cm and SillLength 200 cm under a metric unit display, 20, 800 and 80
// inches under any other; Samples 64 when V-Ray is the current renderer.
//
// Thread safety: main thread only.
#pragma once

class IParamBlock2;

namespace patinova {

void ApplyCreationDefaults(IParamBlock2* block);

}  // namespace patinova
