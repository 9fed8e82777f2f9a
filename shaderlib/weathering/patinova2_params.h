// The parameter record of the shader Patinova2, laid out by the renderer from
// the shader's declaration (version 3): colour 16 bytes, every other type 4.
// The plug-in writes it by name, the shader reads it by position, so the
// offsets below are a file-format-like contract and are checked at compile
// time.
//
// Thread safety: the renderer owns the record; the shader only reads it.
#pragma once

#include <cstddef>

#include "mi/mi_shader.h"

extern "C" {

struct Patinova2Params {
    miColor occluded_color;             // "Occluded Color"
    miColor unoccluded_color;           // "Unoccluded Color"
    miInteger samples;                  // "Samples"
    miInteger flags;                    // "Flags" (masked)
    miInteger flags2;                   // "Flags2"
    miScalar mm_to_internal;            // "mmToInternal"
    miScalar iradius;                   // "Iradius"
    miScalar iradius_texture;           // "Iradiustexture"
    miScalar ifalloff;                  // "Ifalloff"
    miScalar ispread;                   // "Ispread"
    miScalar ispread_texture;           // "Ispreadtexture"
    miInteger reserved0;                // not written
    miInteger bias_mode;                // "biasMode"
    miScalar bias_x;                    // "biasX"
    miScalar bias_y;                    // "biasY"
    miScalar bias_z;                    // "biasZ"
    miScalar horizontal_extension;      // "Horizontal Extension"
    miScalar up_extension;              // "Up Extension"
    miScalar down_extension;            // "Down Extension"
    miScalar slope_degree_up;           // "Slope Degree Up"
    miScalar slope_degree_down;         // "Slope Degree Down"
    miInteger ignore_object_id;         // "Ignore Object ID"
    miInteger reserved1;                // not written
    miInteger reserved2;                // not written
    miInteger reserved3;                // not written
    miInteger reserved4;                // not written
    miScalar surface_offset;            // "Surface Offset" (mm)
    miInteger use_file;                 // "useFile"
    miTag values_in_file;               // "valuesInFile" (color texture)
    miScalar max_gamma;                 // "3dsmaxGamma"
    miTag streak_map;                   // "Streak Map" (shader)
    miScalar streak_size;               // "Streak Size"
    miScalar streak_ao_amount;          // "Streak Ao Amount"
    miScalar streak_io_amount;          // "Streak Io Amount"
    miScalar streak_rain_amount;        // "Streak Rain Amount" (not read)
    miScalar streak_ao_len;             // "Streak Ao Len" (cm)
    miScalar streak_io_len;             // "Streak Io Len" (cm)
    miScalar streak_rain_len;           // "Streak Rain Len" (not read)
    miScalar sill_variation;            // "Sill Variation"
    miScalar sill_width;                // "Sill Width" (cm)
    miInteger wind_direction;           // "Wind Direction" (packed)
    miScalar sill_spread;               // "Sill Spread"
    miScalar sill_length;               // "Sill Length"
    miInteger sill_edge;                // "Sill Edge"
    miInteger breakthrough;             // "Breakthrough"
    miTag wind_map;                     // "Wind Map" (shader)
    miInteger strong;                   // "Strong"
    miScalar wash;                      // "Wash"
    miInteger more_breakthrough_w;      // "More Breakthrough W"
    miInteger more_breakthrough_world;  // "More Breakthrough World"
    miInteger more_breakthrough_i;      // "More Breakthrough I"
    miScalar more_wash_w;               // "More Wash W"
    miScalar more_wash_i;               // "More Wash I"
    miScalar radius_mult_w;             // "Radius Mult W"
    miScalar radius_mult_world;         // "Radius Mult World"
    miScalar radius_mult_i;             // "Radius Mult I"
    miScalar more_falloff;              // "More Falloff"
    miScalar more_falloff_world;        // "More Falloff World"
    miScalar max_at;                    // "Max At"
    miScalar more_sill;                 // "More Sill"
};

}  // extern "C"

#define PATINOVA2_OFFSET(field, off) \
    static_assert(offsetof(Patinova2Params, field) == (off), #field " offset")
PATINOVA2_OFFSET(occluded_color, 0);
PATINOVA2_OFFSET(unoccluded_color, 16);
PATINOVA2_OFFSET(samples, 32);
PATINOVA2_OFFSET(flags, 36);
PATINOVA2_OFFSET(flags2, 40);
PATINOVA2_OFFSET(mm_to_internal, 44);
PATINOVA2_OFFSET(iradius, 48);
PATINOVA2_OFFSET(iradius_texture, 52);
PATINOVA2_OFFSET(ifalloff, 56);
PATINOVA2_OFFSET(ispread, 60);
PATINOVA2_OFFSET(ispread_texture, 64);
PATINOVA2_OFFSET(reserved0, 68);
PATINOVA2_OFFSET(bias_mode, 72);
PATINOVA2_OFFSET(bias_x, 76);
PATINOVA2_OFFSET(bias_y, 80);
PATINOVA2_OFFSET(bias_z, 84);
PATINOVA2_OFFSET(horizontal_extension, 88);
PATINOVA2_OFFSET(up_extension, 92);
PATINOVA2_OFFSET(down_extension, 96);
PATINOVA2_OFFSET(slope_degree_up, 100);
PATINOVA2_OFFSET(slope_degree_down, 104);
PATINOVA2_OFFSET(ignore_object_id, 108);
PATINOVA2_OFFSET(reserved1, 112);
PATINOVA2_OFFSET(reserved2, 116);
PATINOVA2_OFFSET(reserved3, 120);
PATINOVA2_OFFSET(reserved4, 124);
PATINOVA2_OFFSET(surface_offset, 128);
PATINOVA2_OFFSET(use_file, 132);
PATINOVA2_OFFSET(values_in_file, 136);
PATINOVA2_OFFSET(max_gamma, 140);
PATINOVA2_OFFSET(streak_map, 144);
PATINOVA2_OFFSET(streak_size, 148);
PATINOVA2_OFFSET(streak_ao_amount, 152);
PATINOVA2_OFFSET(streak_io_amount, 156);
PATINOVA2_OFFSET(streak_rain_amount, 160);
PATINOVA2_OFFSET(streak_ao_len, 164);
PATINOVA2_OFFSET(streak_io_len, 168);
PATINOVA2_OFFSET(streak_rain_len, 172);
PATINOVA2_OFFSET(sill_variation, 176);
PATINOVA2_OFFSET(sill_width, 180);
PATINOVA2_OFFSET(wind_direction, 184);
PATINOVA2_OFFSET(sill_spread, 188);
PATINOVA2_OFFSET(sill_length, 192);
PATINOVA2_OFFSET(sill_edge, 196);
PATINOVA2_OFFSET(breakthrough, 200);
PATINOVA2_OFFSET(wind_map, 204);
PATINOVA2_OFFSET(strong, 208);
PATINOVA2_OFFSET(wash, 212);
PATINOVA2_OFFSET(more_breakthrough_w, 216);
PATINOVA2_OFFSET(more_breakthrough_world, 220);
PATINOVA2_OFFSET(more_breakthrough_i, 224);
PATINOVA2_OFFSET(more_wash_w, 228);
PATINOVA2_OFFSET(more_wash_i, 232);
PATINOVA2_OFFSET(radius_mult_w, 236);
PATINOVA2_OFFSET(radius_mult_world, 240);
PATINOVA2_OFFSET(radius_mult_i, 244);
PATINOVA2_OFFSET(more_falloff, 248);
PATINOVA2_OFFSET(more_falloff_world, 252);
PATINOVA2_OFFSET(max_at, 256);
PATINOVA2_OFFSET(more_sill, 260);
#undef PATINOVA2_OFFSET
static_assert(sizeof(Patinova2Params) == 264, "Patinova2Params is 264 bytes");
