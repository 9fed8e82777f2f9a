// OpenEXR core library contexts as this program opens them, and the chunk
// descriptions it derives: pv/exr_image.h and the farm's tile files share
// these.
//
// OpenEXR reports an error through a callback on the thread that met it;
// exr_context_settings() installs one that keeps the message for that
// thread, and exr_error_text() hands it out (or the code's own text).
//
// Thread safety: functions may be called from any thread; the kept message
// is per thread.
#pragma once

#include <openexr.h>

#include <string>

namespace pv {

// Settings for exr_start_read / exr_start_write with the error callback.
exr_context_initializer_t exr_context_settings();

// The message OpenEXR last reported on this thread, else the text of r;
// the kept message is cleared.
std::string exr_error_text(exr_result_t r);
void clear_exr_error();

// The description of scanline chunk `index` of a file being written, from
// that of its first chunk: OpenEXR gives a chunk's description only once
// the chunk before it is written, and chunks compressed in parallel need
// theirs before. rows: rows per chunk; y1: one past the data window's last
// row.
exr_chunk_info_t later_scanline_chunk(const exr_chunk_info_t& first, int index, int rows, int y1);

}  // namespace pv
