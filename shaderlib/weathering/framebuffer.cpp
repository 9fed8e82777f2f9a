/*
 * Writes one colour to a framebuffer looked up by name through the renderer's shader interface,
 * and does nothing without a camera or an interface.
 */
#include "weathering/framebuffer.h"

#include "mi_binding/mi_binding.h"

namespace patinova {
namespace weathering {

void put_patinova_framebuffer(miState* state, const miColor& color) {
    if (state->camera == nullptr) return;
    miShaderInterface* iface = mib::mi_get_shader_interface(3);
    if (iface == nullptr) return;
    std::size_t index = 0;
    if (iface->framebuffer_get_index != nullptr &&
        iface->framebuffer_get_index(iface, state->camera->buffertag, kFramebufferName, &index)) {
        miColor c = color;
        mib::mi_fb_put(state, index, &c);
    }
    // Reached whether or not the name was found, so the interface is not kept.
    if (iface->release != nullptr) iface->release(iface);
}

}  // namespace weathering
}  // namespace patinova
