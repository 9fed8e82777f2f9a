// The declaration of the shader Patinova2: its parameters in the order of
// its record (patinova2_params.h), each with the offset of its field there,
// and the defaults that give a hand-made render a plausible look (dirt
// collected below sills, ledges and the balcony by upward probes, with
// built-in streaks). The renderer builds its declaration of the shader from
// this table.
//
// Thread safety: constant data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/option_flags.h"
#include "mi/mi_declaration.h"
#include "weathering/patinova2_params.h"

constexpr int kPatinova2Version = 3;

constexpr std::int32_t kPatinova2DefaultFlags =
    patinova::mask_flags(patinova::flags::kAmbientOcclusion | patinova::flags::kStreakForAO |
                         patinova::flags::kStreakUseBuiltin);

inline constexpr miParamDeclaration kPatinova2Params[] = {
    {"Occluded Color", miPARAM_COLOR, offsetof(Patinova2Params, occluded_color), {0.3f, 0.26f, 0.22f, 1.0f}, 0},
    {"Unoccluded Color", miPARAM_COLOR, offsetof(Patinova2Params, unoccluded_color), {0.86f, 0.82f, 0.75f, 1.0f}, 0},
    {"Samples", miPARAM_INTEGER, offsetof(Patinova2Params, samples), {0, 0, 0, 0}, 32},
    {"Flags", miPARAM_INTEGER, offsetof(Patinova2Params, flags), {0, 0, 0, 0}, kPatinova2DefaultFlags},
    {"Flags2", miPARAM_INTEGER, offsetof(Patinova2Params, flags2), {0, 0, 0, 0}, 0},
    {"mmToInternal", miPARAM_SCALAR, offsetof(Patinova2Params, mm_to_internal), {0.1f, 0, 0, 0}, 0},
    {"Iradius", miPARAM_SCALAR, offsetof(Patinova2Params, iradius), {150.0f, 0, 0, 0}, 0},
    {"Iradiustexture", miPARAM_SCALAR, offsetof(Patinova2Params, iradius_texture), {1.0f, 0, 0, 0}, 0},
    {"Ifalloff", miPARAM_SCALAR, offsetof(Patinova2Params, ifalloff), {1.0f, 0, 0, 0}, 0},
    {"Ispread", miPARAM_SCALAR, offsetof(Patinova2Params, ispread), {10.0f, 0, 0, 0}, 0},
    {"Ispreadtexture", miPARAM_SCALAR, offsetof(Patinova2Params, ispread_texture), {1.0f, 0, 0, 0}, 0},
    {"", miPARAM_RESERVED, offsetof(Patinova2Params, reserved0), {0, 0, 0, 0}, 0},
    {"biasMode", miPARAM_INTEGER, offsetof(Patinova2Params, bias_mode), {0, 0, 0, 0}, patinova::bias_mode::kIgnoreBump},
    {"biasX", miPARAM_SCALAR, offsetof(Patinova2Params, bias_x), {0, 0, 0, 0}, 0},
    {"biasY", miPARAM_SCALAR, offsetof(Patinova2Params, bias_y), {0, 0, 0, 0}, 0},
    {"biasZ", miPARAM_SCALAR, offsetof(Patinova2Params, bias_z), {-50.0f, 0, 0, 0}, 0},
    {"Horizontal Extension", miPARAM_SCALAR, offsetof(Patinova2Params, horizontal_extension), {1.0f, 0, 0, 0}, 0},
    {"Up Extension", miPARAM_SCALAR, offsetof(Patinova2Params, up_extension), {1.0f, 0, 0, 0}, 0},
    {"Down Extension", miPARAM_SCALAR, offsetof(Patinova2Params, down_extension), {1.0f, 0, 0, 0}, 0},
    {"Slope Degree Up", miPARAM_SCALAR, offsetof(Patinova2Params, slope_degree_up), {0, 0, 0, 0}, 0},
    {"Slope Degree Down", miPARAM_SCALAR, offsetof(Patinova2Params, slope_degree_down), {0, 0, 0, 0}, 0},
    {"Ignore Object ID", miPARAM_INTEGER, offsetof(Patinova2Params, ignore_object_id), {0, 0, 0, 0}, 0},
    {"", miPARAM_RESERVED, offsetof(Patinova2Params, reserved1), {0, 0, 0, 0}, 0},
    {"", miPARAM_RESERVED, offsetof(Patinova2Params, reserved2), {0, 0, 0, 0}, 0},
    {"", miPARAM_RESERVED, offsetof(Patinova2Params, reserved3), {0, 0, 0, 0}, 0},
    {"", miPARAM_RESERVED, offsetof(Patinova2Params, reserved4), {0, 0, 0, 0}, 0},
    {"Surface Offset", miPARAM_SCALAR, offsetof(Patinova2Params, surface_offset), {1.0f, 0, 0, 0}, 0},
    {"useFile", miPARAM_INTEGER, offsetof(Patinova2Params, use_file), {0, 0, 0, 0}, 0},
    {"valuesInFile", miPARAM_COLOR_TEXTURE, offsetof(Patinova2Params, values_in_file), {0, 0, 0, 0}, 0},
    {"3dsmaxGamma", miPARAM_SCALAR, offsetof(Patinova2Params, max_gamma), {1.0f, 0, 0, 0}, 0},
    {"Streak Map", miPARAM_SHADER, offsetof(Patinova2Params, streak_map), {0, 0, 0, 0}, 0},
    {"Streak Size", miPARAM_SCALAR, offsetof(Patinova2Params, streak_size), {10.0f, 0, 0, 0}, 0},
    {"Streak Ao Amount", miPARAM_SCALAR, offsetof(Patinova2Params, streak_ao_amount), {0.6f, 0, 0, 0}, 0},
    {"Streak Io Amount", miPARAM_SCALAR, offsetof(Patinova2Params, streak_io_amount), {0.5f, 0, 0, 0}, 0},
    {"Streak Rain Amount", miPARAM_SCALAR, offsetof(Patinova2Params, streak_rain_amount), {0, 0, 0, 0}, 0},
    {"Streak Ao Len", miPARAM_SCALAR, offsetof(Patinova2Params, streak_ao_len), {120.0f, 0, 0, 0}, 0},
    {"Streak Io Len", miPARAM_SCALAR, offsetof(Patinova2Params, streak_io_len), {0, 0, 0, 0}, 0},
    {"Streak Rain Len", miPARAM_SCALAR, offsetof(Patinova2Params, streak_rain_len), {0, 0, 0, 0}, 0},
    {"Sill Variation", miPARAM_SCALAR, offsetof(Patinova2Params, sill_variation), {0.5f, 0, 0, 0}, 0},
    {"Sill Width", miPARAM_SCALAR, offsetof(Patinova2Params, sill_width), {5.0f, 0, 0, 0}, 0},
    {"Wind Direction", miPARAM_INTEGER, offsetof(Patinova2Params, wind_direction), {0, 0, 0, 0}, 0},
    {"Sill Spread", miPARAM_SCALAR, offsetof(Patinova2Params, sill_spread), {10.0f, 0, 0, 0}, 0},
    {"Sill Length", miPARAM_SCALAR, offsetof(Patinova2Params, sill_length), {20.0f, 0, 0, 0}, 0},
    {"Sill Edge", miPARAM_INTEGER, offsetof(Patinova2Params, sill_edge), {0, 0, 0, 0}, 0},
    {"Breakthrough", miPARAM_INTEGER, offsetof(Patinova2Params, breakthrough), {0, 0, 0, 0}, 20},
    {"Wind Map", miPARAM_SHADER, offsetof(Patinova2Params, wind_map), {0, 0, 0, 0}, 0},
    {"Strong", miPARAM_INTEGER, offsetof(Patinova2Params, strong), {0, 0, 0, 0}, 10},
    {"Wash", miPARAM_SCALAR, offsetof(Patinova2Params, wash), {0.3f, 0, 0, 0}, 0},
    {"More Breakthrough W", miPARAM_INTEGER, offsetof(Patinova2Params, more_breakthrough_w), {0, 0, 0, 0}, 0},
    {"More Breakthrough World", miPARAM_INTEGER, offsetof(Patinova2Params, more_breakthrough_world), {0, 0, 0, 0}, 0},
    {"More Breakthrough I", miPARAM_INTEGER, offsetof(Patinova2Params, more_breakthrough_i), {0, 0, 0, 0}, 0},
    {"More Wash W", miPARAM_SCALAR, offsetof(Patinova2Params, more_wash_w), {0, 0, 0, 0}, 0},
    {"More Wash I", miPARAM_SCALAR, offsetof(Patinova2Params, more_wash_i), {0, 0, 0, 0}, 0},
    {"Radius Mult W", miPARAM_SCALAR, offsetof(Patinova2Params, radius_mult_w), {1.0f, 0, 0, 0}, 0},
    {"Radius Mult World", miPARAM_SCALAR, offsetof(Patinova2Params, radius_mult_world), {0, 0, 0, 0}, 0},
    {"Radius Mult I", miPARAM_SCALAR, offsetof(Patinova2Params, radius_mult_i), {1.0f, 0, 0, 0}, 0},
    {"More Falloff", miPARAM_SCALAR, offsetof(Patinova2Params, more_falloff), {0, 0, 0, 0}, 0},
    {"More Falloff World", miPARAM_SCALAR, offsetof(Patinova2Params, more_falloff_world), {0, 0, 0, 0}, 0},
    {"Max At", miPARAM_SCALAR, offsetof(Patinova2Params, max_at), {2000.0f, 0, 0, 0}, 0},
    {"More Sill", miPARAM_SCALAR, offsetof(Patinova2Params, more_sill), {0, 0, 0, 0}, 0},
};

inline constexpr miShaderDeclaration kPatinova2Declaration = {
    "Patinova2", kPatinova2Version, kPatinova2Params,
    sizeof kPatinova2Params / sizeof kPatinova2Params[0], sizeof(Patinova2Params)};

// The record type and the renderer's layout of this table agree, field by
// field.
static_assert(miDeclarationLaidOut(kPatinova2Declaration.params, kPatinova2Declaration.count,
                                   kPatinova2Declaration.size),
              "Patinova2's declaration and its record disagree");
