// Images for the page as BMP files, which every browser shows: float RGBA
// pictures (rows top-down, such as the custom image controls) and
// device-independent bitmaps of the
// plug-in's resources (a 40-byte header and the pixel rows, as a resource
// stores them), to which only the 14-byte file header is added.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pv::editor {

// width x height pixels of four floats (r, g, b, a), first row at the top;
// colours are clamped to 0..1 and written as 8 bits without a gamma curve,
// alpha is dropped. Empty for a size of 0.
std::string encode_bmp(int width, int height, const float* rgba);

// The file for a device-independent bitmap (header and rows). Empty when
// the header is not a 40-byte one or the size does not hold its rows.
std::string dib_to_bmp(const std::uint8_t* dib, std::size_t size);

}  // namespace pv::editor
