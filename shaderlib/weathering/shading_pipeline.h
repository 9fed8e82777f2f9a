// One shading call of the weathering shader: read the record, run the
// sill-edge, inner and outer probe passes, combine their values and return
// the blend of the two colours, the false-colour value or the value read back
// from a stored false-colour image.
//
// Thread safety: may run on any number of render threads at once with
// separate states; shares only the unit scale and the noise tables. Every
// state field it changes (point, normal, environment, current primitive, ray
// falloff) is restored before it returns.
#pragma once

#include "mi/mi_shader.h"
#include "weathering/patinova2_params.h"

namespace patinova {
namespace weathering {

void shade_patinova2(miColor* result, miState* state, const Patinova2Params* params);

}  // namespace weathering
}  // namespace patinova
