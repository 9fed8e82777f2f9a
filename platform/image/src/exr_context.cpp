/*
 * Settings, error text and chunk arithmetic shared by the code that drives OpenEXR's C interface.
 * The handler installed by exr_context_settings keeps the latest message per thread;
 * exr_error_text hands it out once and clears it.
 */
#include "pv/exr_context.h"

#include <algorithm>

namespace pv {

namespace {

thread_local std::string last_message;

void keep_message(exr_const_context_t, exr_result_t, const char* msg) {
    last_message = msg != nullptr ? msg : "";
}

}  // namespace

exr_context_initializer_t exr_context_settings() {
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.error_handler_fn = keep_message;
    return init;
}

std::string exr_error_text(exr_result_t r) {
    std::string m = last_message.empty() ? exr_get_default_error_message(r) : last_message;
    last_message.clear();
    return m;
}

void clear_exr_error() {
    last_message.clear();
}

exr_chunk_info_t later_scanline_chunk(const exr_chunk_info_t& first, int index, int rows, int y1) {
    const std::uint64_t row_bytes = first.unpacked_size / std::uint64_t(first.height);
    exr_chunk_info_t info = first;
    info.idx = index;
    // The last chunk may be short: from start_y 0 with 16 rows and y1 40, index 2 starts at 32 and
    // gets 8 rows.
    info.start_y = first.start_y + index * rows;
    info.height = std::min(rows, y1 - info.start_y);
    info.unpacked_size = row_bytes * std::uint64_t(info.height);
    return info;
}

}  // namespace pv
