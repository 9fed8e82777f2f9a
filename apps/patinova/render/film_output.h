// Writing what a render produced: the film's pixels (the colour or an extra
// buffer of the film) as an RGBA image of the whole frame or of the window
// that was rendered (`--region`), with that window as the file's data window.
//
// Thread safety: main thread only.
#pragma once

#include <string>
#include <vector>

#include "pv/film.h"
#include "pv/layered_image.h"
#include "pv/pixel_window.h"
#include "pv/scene_description.h"
#include "render_choices.h"

namespace patinova_cli {

// The window's pixels of a frame-sized buffer as R, G, B, A; window empty:
// the whole frame. With a camera, an EXR records it.
pv::LayeredImage crop_to_window(const pv::Film& film, const std::vector<pv::Color4f>& pixels,
                                const pv::PixelWindow& window,
                                const pv::ImageCamera* camera = nullptr);

// The scene's camera at a width x height frame as EXR headers record it;
// false when the scene's camera cannot make that frame.
bool scene_image_camera(const pv::SceneDescription& scene, int width, int height,
                        pv::ImageCamera* camera);

// "640x480", or for a window "40x30 pixels 10,10,50,40 of 640x480".
std::string describe_frame(int width, int height, const pv::PixelWindow& window);

// The transfer curve of an output image from --colorspace: PNG colour images
// are sRGB by default, PNG images of values (false colours, `data`) linear;
// EXR is always linear, and srgb with an .exr is refused with a text naming
// the file.
bool output_transfer(const std::string& path, Colorspace colorspace, bool data,
                     pv::Transfer* transfer, std::string* error);

// Checks a file the command is to write (the image, a framebuffer or render
// element beside it, the scene of --save-scene) before any work is done: a
// regular file or a new name in an existing, writable folder; a link is
// followed to its file (*resolved, if given). Refused: a folder, a device, a
// FIFO, a missing folder, with a text naming the file and the reason.
bool check_output_file(const std::string& path, std::string* resolved, std::string* error);

bool write_film_image(const std::string& path, const pv::Film& film,
                      const std::vector<pv::Color4f>& pixels, const pv::PixelWindow& window,
                      pv::Transfer transfer, std::string* error,
                      const pv::ImageCamera* camera = nullptr);

}  // namespace patinova_cli
