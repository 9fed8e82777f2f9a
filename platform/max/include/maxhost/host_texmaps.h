// The host's own texture maps, usable as sub-maps of any map:
//   "Bitmap"   an image file with UVW mapping (map channel, tiling, offset),
//              read with OpenImageIO, bilinear lookup, repeated
//   "Noise"    3D noise at the object-space point between two colours
//   "Color"    one constant colour
// Each keeps its settings in a parameter block (so scenes save them like any
// block) and names the renderer's built-in shader that stands for it under
// mental ray: "image" (Texture, Repeat U, Repeat V), "noise3d" (Size,
// Color A, Color B), "constant" (Color).
//
// Thread safety: Update and parameter writes on the main thread; EvalColor
// and EvalMono from render threads while nobody writes.
#pragma once

#include "max/class_desc2.h"
#include "max/texmap.h"

namespace maxhost {

constexpr Class_ID kBitmapTexClassID(0x00000240, 0);
constexpr Class_ID kNoiseTexClassID(0x00000234, 0);
constexpr Class_ID kColorTexClassID(0x139F22C5, 0x43F8E6B2);

// Parameter ids of the host maps.
namespace bitmap_param {
constexpr ParamID kFilename = 0;    // TYPE_FILENAME
constexpr ParamID kMapChannel = 1;  // int, 1 .. 99
constexpr ParamID kUTiling = 2;     // float
constexpr ParamID kVTiling = 3;     // float
constexpr ParamID kUOffset = 4;     // float
constexpr ParamID kVOffset = 5;     // float
}  // namespace bitmap_param
namespace noise_param {
constexpr ParamID kSize = 0;    // float, system units
constexpr ParamID kColor1 = 1;  // TYPE_FRGBA
constexpr ParamID kColor2 = 2;  // TYPE_FRGBA
}  // namespace noise_param
namespace color_param {
constexpr ParamID kColor = 0;  // TYPE_FRGBA
}  // namespace color_param

ClassDesc2* GetBitmapTexDesc();
ClassDesc2* GetNoiseTexDesc();
ClassDesc2* GetColorTexDesc();

// Value of the host noise at p (0 .. 1): the noise map's pattern, evaluated
// at the shading point in object space.
float HostNoise3D(float x, float y, float z);

}  // namespace maxhost
