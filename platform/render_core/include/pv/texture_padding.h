// Padding around the charts of a baked texture, so that filtering and mip
// levels do not pull in the background along chart borders.
//
// Each pass fills every empty texel that has a filled neighbour (of its
// eight) with the mean of those neighbours as they were before the pass;
// `passes` passes fill a band that wide around the charts. Texels farther
// away stay as they are. The result depends on the texture alone.
//
// Thread safety: pure function on the buffers given.
#pragma once

#include <cstdint>
#include <vector>

#include "pv/vecmath.h"

namespace pv {

// filled: one per texel, nonzero where the texture has a value; updated to
// include the padded texels. Every buffer of `buffers` (width x height
// texels, rows first) is padded alike.
void pad_texture(int width, int height, int passes, std::vector<std::uint8_t>* filled,
                 const std::vector<std::vector<Color4f>*>& buffers);

// Passes enough for the mip levels of a size x size texture down to 64 x 64
// (one texel there is size / 64 texels here), at least 2.
int default_padding(int size);

}  // namespace pv
