#include "max/bitmap.h"

#include "pv/image_file_read.h"

#include <algorithm>
#include <cmath>

#include "pv/pixel_budget.h"
#include "pv/regular_file.h"

namespace {

BitmapManager g_manager;

// Coordinates outside the bitmap are clamped, so the border pixels repeat outwards. The bitmap
// must have at least one pixel, which GetFiltered checks first.
void accumulate(const Bitmap& bm, int x, int y, float w, BMM_Color_fl& sum) {
    x = std::min(std::max(x, 0), bm.Width() - 1);
    y = std::min(std::max(y, 0), bm.Height() - 1);
    const BMM_Color_fl& p = bm.Pixel(x, y);
    sum.r += w * p.r;
    sum.g += w * p.g;
    sum.b += w * p.b;
    sum.a += w * p.a;
}

// Overlap of [a0, a1] with pixel cell [i, i + 1].
float overlap(float a0, float a1, int i) {
    const float lo = std::max(a0, static_cast<float>(i));
    const float hi = std::min(a1, static_cast<float>(i + 1));
    return hi > lo ? hi - lo : 0.0f;
}

}  // namespace

BitmapManager* TheManager = &g_manager;

// u and v are fractions of the width and height, and du and dv are the full size of the footprint
// in the same measure. Returns 0 and leaves out untouched when there is nothing to sample.
int Bitmap::GetFiltered(float u, float v, float du, float dv, BMM_Color_fl* out) const {
    if (out == nullptr || width_ <= 0 || height_ <= 0) return 0;
    const float x = u * static_cast<float>(width_);
    const float y = v * static_cast<float>(height_);
    BMM_Color_fl sum;
    // The negated comparisons also send a NaN footprint to the single-pixel path.
    if (filter_ == BMM_FILTER_NONE || !(du > 0.0f) || !(dv > 0.0f)) {
        accumulate(*this, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)), 1.0f,
                   sum);
        *out = sum;
        return 1;
    }
    // Box footprint of du x dv, each pixel weighted by its covered area.
    const float hx = 0.5f * du * static_cast<float>(width_);
    const float hy = 0.5f * dv * static_cast<float>(height_);
    // With width 4, u 0.5 and du 0.5, x is 2 and hx is 1, so the span is 1 to 3: pixels 1 and 2
    // weigh 1 each, and pixel 3 has no overlap and is skipped.
    const float x0 = x - hx, x1 = x + hx, y0 = y - hy, y1 = y + hy;
    float total = 0.0f;
    for (int j = static_cast<int>(std::floor(y0)); j <= static_cast<int>(std::floor(y1)); ++j) {
        const float wy = overlap(y0, y1, j);
        if (wy <= 0.0f) continue;
        for (int i = static_cast<int>(std::floor(x0)); i <= static_cast<int>(std::floor(x1)); ++i) {
            const float w = overlap(x0, x1, i) * wy;
            if (w <= 0.0f) continue;
            accumulate(*this, i, j, w, sum);
            total += w;
        }
    }
    // Pixels clamped onto the border count in total as well, so the result stays a weighted
    // average.
    if (total > 0.0f) {
        const float inv = 1.0f / total;
        sum.r *= inv;
        sum.g *= inv;
        sum.b *= inv;
        sum.a *= inv;
    }
    *out = sum;
    return 1;
}

Bitmap* BitmapManager::Load(BitmapInfo* bi, BMMRES* status) {
    if (status != nullptr) *status = BMMRES_ERRORTAKENCARE;
    if (bi == nullptr || bi->Name()[0] == '\0') return nullptr;
    // Devices and pipes would keep the format probe reading forever.
    if (!pv::check_regular_file(bi->Name(), 0, nullptr)) return nullptr;
    // The header's size is checked before anything is allocated.
    auto accept = [](const pv::ImageFileSpec& image_desc, void* path, std::string*) {
        const int w = image_desc.width, h = image_desc.height, nc = image_desc.nchannels;
        if (w <= 0 || h <= 0 || nc <= 0 || nc > 64) return false;
        if (!pv::check_file_holds_pixels(*static_cast<const std::string*>(path), w, h, nc,
                                         nullptr))
            return false;
        return pv::check_pixel_budget(w, h, std::uint64_t(nc) * 4 + sizeof(BMM_Color_fl), nullptr);
    };
    pv::ImageFileSpec image_desc;
    std::vector<float> data;
    std::string why;
    // The values as the file stores them: a bitmap is data to look up (a
    // false-colour bake has alpha 0 and its values in the colours), not a
    // colour to composite, so nothing is multiplied by alpha.
    std::string name = bi->Name();
    // A plain EXR (a false-colour bake) is read through OpenEXR's library,
    // so a reuse render maps and binds no OpenImageIO.
    if (pv::read_image_file(name, true, false, &image_desc, accept, &name, &data, &why) !=
        pv::ImageFileResult::ok)
        return nullptr;
    const int w = image_desc.width, h = image_desc.height, nc = image_desc.nchannels;
    Bitmap* bm = new Bitmap(w, h);
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        const float* p = &data[i * nc];
        BMM_Color_fl& c = bm->pixels_[i];
        // Grey (and grey with alpha) fills red, green and blue.
        const bool grey = nc < 3;
        c.r = p[0];
        c.g = grey ? p[0] : p[1];
        c.b = grey ? p[0] : p[2];
        c.a = nc > 3 ? p[3] : nc == 2 ? p[1] : 1.0f;
    }
    bi->SetWidth(w);
    bi->SetHeight(h);
    if (status != nullptr) *status = BMMRES_SUCCESS;
    return bm;
}

Bitmap* BitmapManager::Create(int width, int height, const BMM_Color_fl* pixels) {
    if (width <= 0 || height <= 0) return nullptr;
    Bitmap* bm = new Bitmap(width, height);
    // The caller must supply width times height entries, row after row without gaps.
    if (pixels != nullptr)
        std::copy(pixels, pixels + std::size_t(width) * height, bm->pixels_.begin());
    return bm;
}
