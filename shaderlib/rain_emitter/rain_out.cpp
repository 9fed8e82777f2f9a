/*
 * Draws the stored drops into the rendered image, one pixel each, by walking the linked blocks of
 * the store and projecting each position to raster coordinates. The store is released only after
 * every block has been drawn, and each path that opened the image closes it again.
 */
#include "rain_emitter/rain_out.h"

#include "mi_binding/mi_binding.h"
#include "rain_emitter/rain_drop_store.h"

namespace {

void mark(miImg_image* image, const rainDrop& drop, miState* state, int xres, int yres) {
    miVector raster;
    mib::mi_point_to_raster(state, &raster, &drop.position);
    // Truncation toward zero keeps -1 < r < res on the image; comparing the
    // floats first keeps the conversion defined for far-off or NaN points.
    if (!(raster.x > -1.0f && raster.x < static_cast<float>(xres))) return;
    if (!(raster.y > -1.0f && raster.y < static_cast<float>(yres))) return;
    const int x = static_cast<int>(raster.x);
    const int y = static_cast<int>(raster.y);
    if (x < 0 || x >= xres || y < 0 || y >= yres) return;
    miColor c;
    mib::mi_img_get_color(image, &c, x, y);
    if (drop.hidden_length > 0.0f) c.r += drop.hidden_length;
    // Green is overwritten while red and blue add up, so the last drop on a pixel decides it: 0.99
    // for a drop visible at once, -0.01 for one on a level floor.
    c.g = drop.dot_prod + 0.99f;
    c.b += 0.7f;
    mib::mi_img_put_color(image, &c, x, y);
}

}  // namespace

MI_EXPORT miBoolean rain_out(miColor* /*result*/, miState* state, void* /*params*/) {
    rainDropStore& store = g_rainDropStore;
    if (store.first == nullptr) {
        mib::mi_info("rain output shader - found 0 drops");
        return miTRUE;
    }
    miImg_image* image =
        state != nullptr ? mib::mi_output_image_open(state, miRC_IMAGE_RGBA) : nullptr;
    // A null state leaves image null, so the camera is not read through it.
    if (image == nullptr || state->camera == nullptr) {
        mib::mi_error("rain output shader - cannot open the colour frame buffer");
        if (image != nullptr) mib::mi_output_image_close(state, miRC_IMAGE_RGBA);
        return miFALSE;
    }
    const int xres = state->camera->x_resolution;
    const int yres = state->camera->y_resolution;
    for (const rainDropBlock* b = store.first; b != nullptr; b = b->next) {
        // Drops of earlier blocks are already in the image at this point.
        if (b->records == nullptr) {
            mib::mi_error("rain output shader - access to particles failed");
            mib::mi_output_image_close(state, miRC_IMAGE_RGBA);
            return miFALSE;
        }
        for (std::int32_t k = 0; k < b->count; ++k) mark(image, b->records[k], state, xres, yres);
    }
    mib::mi_output_image_close(state, miRC_IMAGE_RGBA);
    rain_store_release(store);
    return miTRUE;
}
