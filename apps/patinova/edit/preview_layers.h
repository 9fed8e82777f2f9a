// The values behind the editor's preview, per pixel of the full image: the
// weathering's outer and inner occlusion and sill values (the false colours
// of `patinova render --layers ao,io,sill`), the coverage (mask) and the
// object each pixel's eye ray hits. The page shows a layer as a grey image,
// outlines an object in the preview and names what a click on the preview
// hits.
//
// Thread safety: a PreviewLayers is a value; the functions are pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace patinova_cli {

struct PreviewLayers {
    int width = 0, height = 0;
    // Empty when the map traces no weathering values (an occlusion image
    // read back, colours in the framebuffer).
    std::vector<float> ao, io, sill;
    std::vector<float> mask;
    std::vector<std::int32_t> object;  // index into the scene's objects; -1: no hit
};

// "ao", "io", "sill", "mask": the values as a grey PNG (linear, 0 to 1).
// False with a text for another name or a layer the map does not trace.
bool encode_layer_png(const PreviewLayers& layers, const std::string& name, std::string* png,
                      std::string* error);

// The pixels of object `index` in a translucent highlight colour, the rest
// transparent: a PNG to lay over the preview.
bool encode_object_png(const PreviewLayers& layers, int index, std::string* png,
                       std::string* error);

struct LayerProbe {
    int object = -1;  // -1: the background
    float ao = 0, io = 0, sill = 0, mask = 0;
    bool weathering = false;  // ao, io and sill are known
};

// The values at pixel (x, y), top-left origin. False with a text when the
// position lies outside the image.
bool probe_layers(const PreviewLayers& layers, int x, int y, LayerProbe* out, std::string* error);

}  // namespace patinova_cli
