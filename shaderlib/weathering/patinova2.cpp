// The exports of the weathering shader Patinova2 (undecorated C names).
#include "mi/mi_shader.h"
#include "mi_binding/mi_export.h"
#include "weathering/patinova2_declaration.h"
#include "weathering/shading_pipeline.h"

MI_EXPORT miBoolean Patinova2(miColor* result, miState* state, void* params) {
    // A missing pointer still reports success, and result is left unwritten.
    if (result == nullptr || state == nullptr || params == nullptr) return miTRUE;
    patinova::weathering::shade_patinova2(result, state,
                                          static_cast<const Patinova2Params*>(params));
    return miTRUE;
}

MI_EXPORT miBoolean Patinova2_init(miState* /*state*/, void* /*params*/, miBoolean* /*init_req*/) {
    return miTRUE;
}

// Init allocates nothing here, so there is nothing to free.
MI_EXPORT miBoolean Patinova2_nexit(miState* /*state*/, void* /*params*/) {
    return miTRUE;
}

MI_EXPORT int Patinova2_version(void) {
    return kPatinova2Version;
}
