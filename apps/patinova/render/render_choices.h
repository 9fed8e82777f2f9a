// The words of --renderer, --shading and --colorspace as the program keeps
// them once the command line is parsed (render_options.cpp, bake_command.cpp).
//
// Thread safety: plain enums.
#pragma once

namespace patinova_cli {

// The renderer a map is rendered with (see renderer_paths.h).
enum class RendererKind { vray, mentalray, scanline };

// --shading: lit under a sun with shadows, the flat shader colour, or lit
// except for false-colour output (automatic).
enum class Shading { automatic, lit, flat };

// --colorspace of a PNG: automatic is sRGB for colours and linear for
// false-colour values; EXR is always linear.
enum class Colorspace { automatic, srgb, linear };

// Whether a render is lit: --shading lit, or automatic unless the output is
// false colour (output modes 2 and 4 of the shader, reuse modes of the map).
inline bool lit_shading(Shading shading, int output_mode) {
    return shading == Shading::lit ||
           (shading == Shading::automatic && output_mode != 2 && output_mode != 4);
}

}  // namespace patinova_cli
