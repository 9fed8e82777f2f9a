// The false-colour image a reuse render (ReuseMode 1) blends by, checked
// against the frame it was used for. The map takes an image it cannot read
// for none and traces rays, and an image of zeros for no occlusion at all:
// both give a plausible picture, so the command says what happened.
//
// Thread safety: read_reuse_image may run on any thread (it reads the file);
// the others are pure functions.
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

// The reuse image as the command reads it for the check: with
// pv::read_image, the values as stored (as the map reads them).
struct ReuseImageRead {
    std::string path;
    bool ok = false;
    std::string error;  // when !ok
    pv::Image image;
};
ReuseImageRead read_reuse_image(const std::string& path);

// The warning for a mode-1 render of film with the reuse image read
// ("" when there is nothing to say): the image cannot be read (the map
// traced rays instead, probeRays of them), or it is blank on the frame's
// geometry.
std::string reuse_image_warning(const ReuseImageRead& read, const pv::Film& film,
                                std::uint64_t probeRays);

}  // namespace patinova_cli
