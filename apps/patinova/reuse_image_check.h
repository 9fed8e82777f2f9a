// The false-colour image a reuse render (ReuseMode 1) blends by, checked
// against the frame it was used for. The map takes an image it cannot read
// for none and traces rays, and an image of zeros for no occlusion at all:
// both give a plausible picture, so the command says what happened.
//
// Thread safety: pure functions; reuse_image_warning reads the file.
#pragma once

#include <cstdint>
#include <string>

#include "pv/film.h"
#include "pv/image_io.h"

namespace patinova_cli {

// True when image has only zeros in red, green and blue at every pixel
// where film (the rendered frame) has geometry (alpha > 0); the image is
// sampled at the same relative position, whatever its size. False when the
// frame shows no geometry.
bool reuse_image_blank_on_geometry(const pv::Film& film, const pv::Image& image);

// The warning for a mode-1 render of film with the reuse image at path
// ("" when there is nothing to say): the image cannot be read (the map
// traced rays instead, probeRays of them), or it is blank on the frame's
// geometry.
std::string reuse_image_warning(const std::string& path, const pv::Film& film,
                                std::uint64_t probeRays);

}  // namespace patinova_cli
