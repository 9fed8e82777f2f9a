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

// Returned by Patinova2_version and stored in kPatinova2Declaration, so the two cannot report
// different numbers.
constexpr int kPatinova2Version = 3;

// The record holds its flags masked, so the default passes through mask_flags as well instead of
// being the plain OR of the three bits. It has to stay a constant expression because the constexpr
// table below takes it as the default of "Flags".
constexpr std::int32_t kPatinova2DefaultFlags =
    patinova::mask_flags(patinova::flags::kAmbientOcclusion | patinova::flags::kStreakForAO |
                         patinova::flags::kStreakUseBuiltin);

// Takes the offset from the record type itself: a misspelt field does not compile, and a field
// that moves takes its offset along. The order of the entries is not covered by this; the layout
// assertion at the end of the file checks the table against the record.
#define PATINOVA2_AT(field) offsetof(Patinova2Params, field)

namespace patinova2_declaration {

// The helpers fill miParamDeclaration by position: name, kind, offset, four floats, one integer. A
// colour uses all four floats and leaves the integer 0. They are constexpr so that the table can
// be checked at compile time.
constexpr miParamDeclaration color(const char* name, std::size_t at, float r, float g, float b,
                                   float a) {
    return {name, miPARAM_COLOR, at, {r, g, b, a}, 0};
}
// The default goes into the first of the four floats: "Iradius" becomes {150, 0, 0, 0} at offset
// 48, with the integer slot 0.
constexpr miParamDeclaration scalar(const char* name, std::size_t at, float v) {
    return {name, miPARAM_SCALAR, at, {v, 0, 0, 0}, 0};
}
// The default goes into the integer slot, not the floats, since a 32-bit float cannot hold every
// integer above 2^24 exactly and a flag word has to keep each bit.
constexpr miParamDeclaration integer(const char* name, std::size_t at, miInteger v) {
    return {name, miPARAM_INTEGER, at, {0, 0, 0, 0}, v};
}
// The caller passes the kind because the table has two sorts of tag: a colour texture for
// "valuesInFile" and shaders for "Streak Map" and "Wind Map". There is no default argument; the
// integer stays 0, the null tag.
constexpr miParamDeclaration tag(const char* name, miParamKind kind, std::size_t at) {
    return {name, kind, at, {0, 0, 0, 0}, 0};
}
// Holds the place of a record field that is not written. The entry is still needed, because the
// record is laid out from the declaration: without the one for reserved0 at 68, "biasMode" would
// follow "Ispreadtexture" directly and land at 68 instead of 72, shifting what the shader reads by
// position.
constexpr miParamDeclaration reserved(std::size_t at) {
    return {"", miPARAM_RESERVED, at, {0, 0, 0, 0}, 0};
}

// clang-format off
inline constexpr miParamDeclaration kParams[] = {
    color("Occluded Color", PATINOVA2_AT(occluded_color), 0.3f, 0.26f, 0.22f, 1.0f),
    color("Unoccluded Color", PATINOVA2_AT(unoccluded_color), 0.86f, 0.82f, 0.75f, 1.0f),
    integer("Samples", PATINOVA2_AT(samples), 32),
    integer("Flags", PATINOVA2_AT(flags), kPatinova2DefaultFlags),
    integer("Flags2", PATINOVA2_AT(flags2), 0),
    scalar("mmToInternal", PATINOVA2_AT(mm_to_internal), 0.1f),
    scalar("Iradius", PATINOVA2_AT(iradius), 150.0f),
    scalar("Iradiustexture", PATINOVA2_AT(iradius_texture), 1.0f),
    scalar("Ifalloff", PATINOVA2_AT(ifalloff), 1.0f),
    scalar("Ispread", PATINOVA2_AT(ispread), 10.0f),
    scalar("Ispreadtexture", PATINOVA2_AT(ispread_texture), 1.0f),
    reserved(PATINOVA2_AT(reserved0)),
    integer("biasMode", PATINOVA2_AT(bias_mode), patinova::bias_mode::kIgnoreBump),
    scalar("biasX", PATINOVA2_AT(bias_x), 0),
    scalar("biasY", PATINOVA2_AT(bias_y), 0),
    scalar("biasZ", PATINOVA2_AT(bias_z), -50.0f),
    scalar("Horizontal Extension", PATINOVA2_AT(horizontal_extension), 1.0f),
    scalar("Up Extension", PATINOVA2_AT(up_extension), 1.0f),
    scalar("Down Extension", PATINOVA2_AT(down_extension), 1.0f),
    scalar("Slope Degree Up", PATINOVA2_AT(slope_degree_up), 0),
    scalar("Slope Degree Down", PATINOVA2_AT(slope_degree_down), 0),
    integer("Ignore Object ID", PATINOVA2_AT(ignore_object_id), 0),
    reserved(PATINOVA2_AT(reserved1)),
    reserved(PATINOVA2_AT(reserved2)),
    reserved(PATINOVA2_AT(reserved3)),
    reserved(PATINOVA2_AT(reserved4)),
    scalar("Surface Offset", PATINOVA2_AT(surface_offset), 1.0f),
    integer("useFile", PATINOVA2_AT(use_file), 0),
    tag("valuesInFile", miPARAM_COLOR_TEXTURE, PATINOVA2_AT(values_in_file)),
    scalar("3dsmaxGamma", PATINOVA2_AT(max_gamma), 1.0f),
    tag("Streak Map", miPARAM_SHADER, PATINOVA2_AT(streak_map)),
    scalar("Streak Size", PATINOVA2_AT(streak_size), 10.0f),
    scalar("Streak Ao Amount", PATINOVA2_AT(streak_ao_amount), 0.6f),
    scalar("Streak Io Amount", PATINOVA2_AT(streak_io_amount), 0.5f),
    scalar("Streak Rain Amount", PATINOVA2_AT(streak_rain_amount), 0),
    scalar("Streak Ao Len", PATINOVA2_AT(streak_ao_len), 120.0f),
    scalar("Streak Io Len", PATINOVA2_AT(streak_io_len), 0),
    scalar("Streak Rain Len", PATINOVA2_AT(streak_rain_len), 0),
    scalar("Sill Variation", PATINOVA2_AT(sill_variation), 0.5f),
    scalar("Sill Width", PATINOVA2_AT(sill_width), 5.0f),
    integer("Wind Direction", PATINOVA2_AT(wind_direction), 0),
    scalar("Sill Spread", PATINOVA2_AT(sill_spread), 10.0f),
    scalar("Sill Length", PATINOVA2_AT(sill_length), 20.0f),
    integer("Sill Edge", PATINOVA2_AT(sill_edge), 0),
    integer("Breakthrough", PATINOVA2_AT(breakthrough), 20),
    tag("Wind Map", miPARAM_SHADER, PATINOVA2_AT(wind_map)),
    integer("Strong", PATINOVA2_AT(strong), 10),
    scalar("Wash", PATINOVA2_AT(wash), 0.3f),
    integer("More Breakthrough W", PATINOVA2_AT(more_breakthrough_w), 0),
    integer("More Breakthrough World", PATINOVA2_AT(more_breakthrough_world), 0),
    integer("More Breakthrough I", PATINOVA2_AT(more_breakthrough_i), 0),
    scalar("More Wash W", PATINOVA2_AT(more_wash_w), 0),
    scalar("More Wash I", PATINOVA2_AT(more_wash_i), 0),
    scalar("Radius Mult W", PATINOVA2_AT(radius_mult_w), 1.0f),
    scalar("Radius Mult World", PATINOVA2_AT(radius_mult_world), 0),
    scalar("Radius Mult I", PATINOVA2_AT(radius_mult_i), 1.0f),
    scalar("More Falloff", PATINOVA2_AT(more_falloff), 0),
    scalar("More Falloff World", PATINOVA2_AT(more_falloff_world), 0),
    scalar("Max At", PATINOVA2_AT(max_at), 2000.0f),
    scalar("More Sill", PATINOVA2_AT(more_sill), 0),
};
// clang-format on

}  // namespace patinova2_declaration

#undef PATINOVA2_AT

// Patinova2's parameters in record order.
inline constexpr const miParamDeclaration* kPatinova2Params = patinova2_declaration::kParams;

// The count is derived from the array, so it follows when an entry is added: 2 colours of 16 bytes
// and 58 other entries of 4 give 60 entries and the 264 bytes of the record. The sizeof has to
// name kParams, because kPatinova2Params is only a pointer and has lost the array's length. A new
// parameter needs both a field in the record and an entry at the same position in the table.
inline constexpr miShaderDeclaration kPatinova2Declaration = {
    "Patinova2", kPatinova2Version, patinova2_declaration::kParams,
    sizeof patinova2_declaration::kParams / sizeof patinova2_declaration::kParams[0],
    sizeof(Patinova2Params)};

// The record type and the renderer's layout of this table agree, field by
// field.
static_assert(miDeclarationLaidOut(kPatinova2Declaration.params, kPatinova2Declaration.count,
                                   kPatinova2Declaration.size),
              "Patinova2's declaration and its record disagree");
