// Compositing layers of `patinova render -o out.exr --layers ...`: one EXR
// with the beauty (R, G, B, A) and, in the order asked for, these channels:
//
//   ao        ao.R ao.G ao.B           outer-pass occlusion (grey)
//   io        io.R io.G io.B           inner-pass occlusion (grey)
//   sill      sill.R sill.G sill.B     sill-edge value (grey)
//   mask      mask.R mask.G mask.B     coverage: the part of the pixel's eye
//                                      samples that hit geometry (grey)
//   depth     Z                        distance in front of the camera, scene
//                                      units; 0 where nothing is hit
//   normal    N.X N.Y N.Z              shading normal, world space, facing
//                                      the camera; 0 where nothing is hit
//   objectid  objectid.R .G .B         the object's label (grey)
//   rain      rain.R rain.G rain.B rain.A
//                                      the drop marks alone, as rain_out
//                                      paints them on black; A 1 where marked
//   crypto_object    CryptoObject00.R .G .B .A, 01, 02
//   crypto_material  CryptoMaterial00.R .G .B .A, 01, 02
//                                      ID mattes of the objects' and the
//                                      materials' names (cryptomatte.h):
//                                      six ranks of (id, coverage), the
//                                      manifest in the header. "cryptomatte"
//                                      asks for both.
//
// The channel names are fixed: tools that merge tiles or read the layers rely
// on them. ao, io and sill are the weathering's own values (traced on the
// mentalray and vray paths; the scanline fallback has none); depth, normal,
// mask and objectid come from the eye rays (first sample that hits), the ID
// mattes from all of a pixel's eye samples; rain
// needs --rain on the mentalray path.
//
// Thread safety: pure functions.
#pragma once

#include <string>
#include <vector>

#include "pv/film.h"
#include "pv/layered_image.h"
#include "pv/pixel_window.h"
#include "pv/scene_description.h"

namespace patinova_cli {

enum class Layer {
    ao,
    io,
    sill,
    mask,
    depth,
    normal,
    objectid,
    rain,
    crypto_object,
    crypto_material
};

const char* layer_name(Layer layer);
std::vector<std::string> layer_channels(Layer layer);
bool is_weathering_layer(Layer layer);  // ao, io, sill
bool is_eye_layer(Layer layer);         // mask, depth, normal, objectid, crypto_*

// ", layers ao, depth" for the "wrote ..." line; "" without layers.
std::string describe_layers(const std::vector<Layer>& layers);

// "ao,io,depth": names separated by commas (blanks and case ignored), each
// once; "cryptomatte" stands for crypto_object,crypto_material. False with a text naming an unknown
// or repeated layer otherwise.
bool parse_layers(const std::string& text, std::vector<Layer>* layers, std::string* error);

// The names the ID mattes hash, one per scene object in scene order: the
// object's name, and its material's. Every object renders with the one
// weathering map, so every material name is kWeatheringMaterial.
struct SceneNames {
    std::vector<std::string> objects, materials;
};
constexpr const char* kWeatheringMaterial = "weathering";
SceneNames scene_names(const pv::SceneDescription& scene);

// Where the render left the layers' values (frame-sized buffers).
struct LayerSources {
    // Per pixel (ao, io, sill, -): the false-colour values.
    const std::vector<pv::Color4f>* weathering = nullptr;
    // Per pixel the film colour before and after the output shaders.
    const std::vector<pv::Color4f>* before_rain = nullptr;
    const std::vector<pv::Color4f>* after_rain = nullptr;
    // Per scene object (Hit::geom) its name and its material's name, for
    // the ID mattes.
    const std::vector<std::string>* object_names = nullptr;
    const std::vector<std::string>* material_names = nullptr;
};

// The beauty (film colour) and the layers, cut to window (empty: whole frame).
// False with a text when a layer's values are missing.
bool compose_layers(const pv::Film& film, const pv::PixelWindow& window,
                    const std::vector<Layer>& layers, const LayerSources& sources,
                    pv::LayeredImage* image, std::string* error);

}  // namespace patinova_cli
