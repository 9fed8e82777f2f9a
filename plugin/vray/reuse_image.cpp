/*
 * Loads a stored occlusion image and reads one value from it per shading point. Load() swaps the
 * image in once the new one is ready, and Lookup() turns the shading point into a screen position
 * and a filter size of one pixel. reuse_value() then does the filtered read and picks the stronger
 * enabled channel.
 */
#include "plugin/vray/reuse_image.h"

#include <cmath>
#include <cstring>

#include "max/shade_context.h"
#include "max/render_global_context.h"

namespace patinova {
namespace vray {

namespace {

// One pixel of a 640 x 480 frame, for contexts without render global context.
constexpr float kDefaultDu = 0.0015625f;
constexpr float kDefaultDv = 0.0020833334f;

Bitmap* load_bitmap(const char* name) {
    BitmapInfo bi(name);
    // Starts as an error, so a status that Load leaves untouched counts as a failure.
    BMMRES status = BMMRES_ERRORTAKENCARE;
    Bitmap* bm = TheManager->Load(&bi, &status);
    if (status != BMMRES_SUCCESS) {
        if (bm != nullptr) bm->DeleteThis();
        return nullptr;
    }
    return bm;
}

}  // namespace

void ReuseImage::Load(const char* name) {
    if (name == nullptr) return;
    if (hasName_ && std::strcmp(name, name_.c_str()) == 0) return;
    Bitmap* bm = load_bitmap(name);
    if (bm == nullptr) return;
    // The old image is freed after the new one has loaded; a failure above keeps it usable.
    if (image_ != nullptr) image_->DeleteThis();
    bm->SetFilter(BMM_FILTER_PYRAMID);
    image_ = bm;
    name_ = name;
    hasName_ = true;
}

void ReuseImage::Release() {
    if (image_ != nullptr) image_->DeleteThis();
    image_ = nullptr;
    name_.clear();
    hasName_ = false;
}

float reuse_value(const Bitmap& image, Point2 uv, float du, float dv, float gamma, bool innerOn,
                  bool ambientOn) {
    BMM_Color_fl c;
    // uv counts from the lower left while bitmap rows count from the top, hence 1 - y.
    image.GetFiltered(uv.x, 1.0f - uv.y, du, dv, &c);
    const float io = innerOn ? std::pow(c.g, gamma) : 0.0f;
    const float ao = ambientOn ? std::pow(c.r, gamma) : 0.0f;
    // With gamma 2, red 0.5 and green 0.6 give ao 0.25 and io 0.36, so 0.36 is returned.
    return ao > io ? ao : io;
}

float ReuseImage::Lookup(ShadeContext& sc, float gamma, bool innerOn, bool ambientOn) const {
    if (image_ == nullptr) return 0.0f;
    float du = kDefaultDu, dv = kDefaultDv;
    if (sc.globContext != nullptr && sc.globContext->devWidth > 0 &&
        sc.globContext->devHeight > 0) {
        du = 1.0f / static_cast<float>(sc.globContext->devWidth);
        dv = 1.0f / static_cast<float>(sc.globContext->devHeight);
    }
    Point2 uv, duv;
    sc.ScreenUV(uv, duv);
    return reuse_value(*image_, uv, du, dv, gamma, innerOn, ambientOn);
}

}  // namespace vray
}  // namespace patinova
