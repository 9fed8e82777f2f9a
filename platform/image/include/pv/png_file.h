// 8-bit PNG files (and 16-bit grey ones) from float pixels, written with zlib alone (no image
// library is loaded to write one).
//
// Values: with srgb_curve the colour channels (not alpha) first go through
// the linear-to-sRGB curve of pv/srgb_curve.h as given (a NaN or +inf colour
// comes out of it large, so 255; callers that want such values 0 replace
// them before). Then a value that is not finite becomes 0, the rest are
// clamped to 0..1 and scaled by 255. In each row, the first
// (width x channels) rounded down to a multiple of 4 values are rounded to
// the nearest integer with halves away from zero, the last
// (width x channels) mod 4 by adding 0.5 and truncating: that is how
// OpenImageIO, which wrote every PNG before, turned a row of floats into
// bytes (four values at a time, the rest one by one), so the bytes of an
// image stay what they were. The two roundings differ for a few values
// only, such as 0.5 / 255. Colours are stored unassociated, also where
// alpha is 0.
//
// The file: IHDR (8 bits, RGB or RGBA), the colour space when stated (sRGB:
// gAMA 1/2.2, sRGB, cHRM of the sRGB primaries; linear: gAMA 1.0; both also
// as a text "oiio:ColorSpace"), oFFs with the pixel offset, the pixels,
// IEND: the chunks OpenImageIO wrote, in its order, with the same contents.
// Every row uses the Paeth filter. The rows are compressed in pieces of
// about 256 KiB on all cores, each piece its own run-length deflate ending
// on a byte boundary, so the pieces join into one zlib stream (one IDAT
// chunk per piece) that any PNG reader decodes. The bytes of the file
// depend on the image and PngEncoding only, never on the number of threads.
//
// Thread safety: functions may be called from any thread; they use TBB's
// workers for the pieces.
#pragma once

#include <string>
#include <vector>

namespace pv {

enum class PngColorSpace { unstated, srgb, linear };

struct PngImage {
    int width = 0, height = 0;
    int channels = 4;               // 1: grey, 3: RGB, 4: RGBA
    // 8, or 16 for grey: values 0..1 scaled by 65535 and rounded to the
    // nearest integer, stored big-endian (16-bit grey holds mask values
    // finer than a byte). The sRGB curve applies to 8-bit colour only.
    int bits = 8;
    const float* pixels = nullptr;  // width x height x channels floats, top row first
    // Floats from one pixel to the next in `pixels` (0: channels), so the
    // first channels of a wider buffer (RGB of RGBA, one channel of four)
    // are written without copying it.
    int pixel_stride = 0;
    int x = 0, y = 0;               // pixel offset of the image in its frame (oFFs)
    bool srgb_curve = false;        // colours through the linear-to-sRGB curve first
    PngColorSpace color_space = PngColorSpace::unstated;  // what the file states
};

struct PngEncoding {
    // Rows per compressed piece; 0: as many as make about 256 KiB.
    int piece_rows = 0;
};

// The whole file in *bytes. False with a reason for a malformed image (no
// pixels, a size of 0 or above PNG's limit, channels other than 1, 3 or 4,
// 16 bits with other than 1 channel, a pixel stride shorter than a pixel) or
// when zlib fails.
bool encode_png(const PngImage& image, const PngEncoding& encoding,
                std::vector<unsigned char>* bytes, std::string* why);

// Encodes image and writes it to `file`, created or replaced. On failure
// the file is removed again and *why holds the reason (the system's text for
// a file that cannot be created or written).
bool write_png_file(const std::string& file, const PngImage& image, std::string* why);

}  // namespace pv
