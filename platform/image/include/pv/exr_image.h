// Reading and writing EXR images through OpenEXR's own library (its core C
// API), so that writing or reading an EXR maps no image library beyond it:
// OpenImageIO (pv/image_file.h) stays for the other formats and for the
// kinds of EXR read here only through it.
//
// Written: one scanline part of 32-bit float channels, zip-compressed (16
// rows a chunk), with the data window and display window of the
// description, pixel aspect 1, screen window (0, 0) and width 1, the
// channel names as given (the file stores them sorted by name) and, when
// asked, the camera as the attributes worldToCamera and worldToNDC. The
// chunks are compressed on all cores and written in row order.
//
// Read: single-part scanline images with channels of any pixel type, none
// subsampled (is_plain_exr_file says which). Values as stored (not
// premultiplied), as float; channels in the order OpenImageIO gives them
// for the same file: grouped by layer (the name before the last '.'; the
// unnamed layer first, the others in name order), within a layer R, G, B,
// a vector's X, Y, Z, then A, a depth Z and a few more (any case) first,
// the rest in file order.
//
// Thread safety: functions may be called from any thread at once.
#pragma once

#include <string>
#include <vector>

#include "pv/image_file.h"

namespace pv {

// Whether path starts with the EXR magic number.
bool is_exr_file(const std::string& path);

// Whether path is an EXR that read_exr_image reads (false for other files,
// and for tiled, deep, multi-part or subsampled EXRs).
bool is_plain_exr_file(const std::string& path);

// As ImageFileBackend::read for a plain EXR (the values are always as
// stored). cannot_open and failed come with OpenEXR's message in *why,
// rejected with accept's.
ImageFileResult read_exr_image(const std::string& path, bool names, ImageFileSpec* image_desc,
                               ImageFileAccept accept, void* user, std::vector<float>* pixels,
                               std::string* why);

// Writes how.image_desc.nchannels float channels per pixel (interleaved, top
// row first, the data window's pixels) to `file`. failed with OpenEXR's
// message in *why.
ImageFileResult write_exr_image(const std::string& file, const ImageFileWrite& how,
                                const float* pixels, std::string* why);

}  // namespace pv
