/*
 * Turns the per-pixel arrays of a PreviewLayers into PNG bytes and reads single pixels out of
 * them. Both image functions fill a float RGBA buffer of the full image size and hand it to one
 * shared encoding step. Array sizes are checked before anything is read: a missing layer is an
 * error when asked for by name, gives a blank overlay for an object, and leaves the defaults in a
 * probe.
 */
#include "preview_layers.h"

#include <algorithm>

#include "pv/png_file.h"

namespace patinova_cli {

namespace {

// rgba must hold width * height * 4 floats; the PngImage only points at them, so the vector has to
// outlive the encode call. *png is written only on success.
bool encode(const PreviewLayers& layers, const std::vector<float>& rgba, std::string* png,
            std::string* error) {
    pv::PngImage p;
    p.width = layers.width;
    p.height = layers.height;
    p.channels = 4;
    p.pixels = rgba.data();
    p.color_space = pv::PngColorSpace::linear;
    std::vector<unsigned char> bytes;
    if (!pv::encode_png(p, pv::PngEncoding(), &bytes, error)) return false;
    png->assign(bytes.begin(), bytes.end());
    return true;
}

// The pointer leads into l and lives only as long as it does. nullptr means an unknown name, while
// a known layer that was not traced comes back as an empty vector, so the caller can word the two
// errors differently.
const std::vector<float>* layer_values(const PreviewLayers& l, const std::string& name) {
    if (name == "ao") return &l.ao;
    if (name == "io") return &l.io;
    if (name == "sill") return &l.sill;
    if (name == "mask") return &l.mask;
    return nullptr;
}

}  // namespace

bool encode_layer_png(const PreviewLayers& layers, const std::string& name, std::string* png,
                      std::string* error) {
    const std::vector<float>* v = layer_values(layers, name);
    if (v == nullptr) {
        *error = "no layer '" + name + "' (ao, io, sill or mask)";
        return false;
    }
    const std::size_t n = std::size_t(layers.width) * std::size_t(layers.height);
    if (v->size() != n) {
        *error = "the map traces no " + name +
                 " values (it reads its occlusion from an image or puts colours in the "
                 "framebuffer)";
        return false;
    }
    // Filling with 1 sets alpha once; the loop then overwrites only the three colour channels.
    std::vector<float> rgba(n * 4, 1.0f);
    for (std::size_t i = 0; i < n; ++i) {
        const float g = std::clamp((*v)[i], 0.0f, 1.0f);
        rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = g;
    }
    return encode(layers, rgba, png, error);
}

bool encode_object_png(const PreviewLayers& layers, int index, std::string* png,
                       std::string* error) {
    // A light blue tint over the object and an opaque line along its edge
    // (its pixels next to a pixel of something else), which no weathering
    // colour resembles.
    const int w = layers.width, h = layers.height;
    std::vector<float> rgba(std::size_t(w) * std::size_t(h) * 4, 0.0f);
    // Without one object index per pixel the overlay stays fully transparent, which is not an
    // error.
    if (layers.object.size() != rgba.size() / 4) return encode(layers, rgba, png, error);
    // Positions outside the image count as not the object. This keeps the neighbour lookups below
    // within the array and draws the edge line where the image border cuts the object.
    auto is = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h &&
               layers.object[std::size_t(y) * std::size_t(w) + std::size_t(x)] == index;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!is(x, y)) continue;
            const bool edge = !is(x - 1, y) || !is(x + 1, y) || !is(x, y - 1) || !is(x, y + 1);
            float* px = &rgba[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            const float a = edge ? 1.0f : 0.35f;
            // The colour is multiplied by its alpha: an inner pixel becomes (0.035, 0.21, 0.35,
            // 0.35), an edge pixel (0.1, 0.6, 1, 1).
            px[0] = 0.1f * a;
            px[1] = 0.6f * a;
            px[2] = 1.0f * a;
            px[3] = a;
        }
    return encode(layers, rgba, png, error);
}

bool probe_layers(const PreviewLayers& layers, int x, int y, LayerProbe* out, std::string* error) {
    if (x < 0 || y < 0 || x >= layers.width || y >= layers.height) {
        *error = "the position " + std::to_string(x) + ", " + std::to_string(y) +
                 " lies outside the " + std::to_string(layers.width) + " x " +
                 std::to_string(layers.height) + " image";
        return false;
    }
    // Rows lie one after the other from the top: in an image 10 wide, pixel (3, 2) is entry 23.
    const std::size_t i = std::size_t(y) * std::size_t(layers.width) + std::size_t(x);
    *out = LayerProbe();
    if (i < layers.object.size()) out->object = layers.object[i];
    if (i < layers.mask.size()) out->mask = layers.mask[i];
    // The three values count as known only together; otherwise they all stay 0 and the flag tells
    // that apart from a traced 0.
    out->weathering = i < layers.ao.size() && i < layers.io.size() && i < layers.sill.size();
    if (out->weathering) {
        out->ao = layers.ao[i];
        out->io = layers.io[i];
        out->sill = layers.sill[i];
    }
    return true;
}

}  // namespace patinova_cli
