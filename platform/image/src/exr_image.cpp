/*
 * Reads and writes single-part scanline EXR files through OpenEXR's C interface, with the pixels
 * as interleaved floats in one buffer. Both directions group the chunks into pieces that
 * for_each_piece runs, each with its own coding pipeline and its own entry in a results vector.
 * Reading decodes straight into the caller's buffer once the accept callback has agreed to the
 * header. Writing compresses the chunks into memory first and then writes them one after another
 * from the calling thread.
 */
#include "pv/exr_image.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <openexr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "parallel_pieces.h"
#include "pv/exr_context.h"

namespace pv {

namespace {

// A context closed when it goes out of scope.
struct Context {
    // Filled by exr_start_read or exr_start_write; null means there is nothing to close.
    exr_context_t f = nullptr;
    ~Context() {
        if (f != nullptr) exr_finish(&f);
    }
};

// Accepts only what the decoding loop of read_exr_image can handle. On success the open context
// stays in *c; after a refusal it may be open as well, and the destructor of Context closes it.
bool open_plain(const std::string& path, Context* c, std::string* why) {
    // A message left by an earlier call on this thread would otherwise be reported as the reason
    // for this failure.
    clear_exr_error();
    const exr_context_initializer_t init = exr_context_settings();
    exr_result_t r = exr_start_read(&c->f, path.c_str(), &init);
    if (r != EXR_ERR_SUCCESS) {
        *why = exr_error_text(r);
        return false;
    }
    int parts = 0;
    exr_storage_t storage = EXR_STORAGE_LAST_TYPE;
    const exr_attr_chlist_t* list = nullptr;
    if (exr_get_count(c->f, &parts) != EXR_ERR_SUCCESS || parts != 1 ||
        exr_get_storage(c->f, 0, &storage) != EXR_ERR_SUCCESS || storage != EXR_STORAGE_SCANLINE ||
        exr_get_channels(c->f, 0, &list) != EXR_ERR_SUCCESS || list == nullptr) {
        *why = "not a single-part scanline EXR";
        return false;
    }
    // A subsampled channel has fewer samples than the image has pixels, while the buffer is laid
    // out for one float per pixel and channel.
    for (int i = 0; i < list->num_channels; ++i)
        if (list->entries[i].x_sampling != 1 || list->entries[i].y_sampling != 1) {
            *why = "subsampled channels";
            return false;
        }
    return true;
}

bool same_name(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// Position of a channel's name (the part after the layer, any case) among
// the names that come first in a layer; past the end for any other. X, Y, Z
// are a vector's components, before alpha, when the layer has X and Y or Z;
// otherwise X is not special and Z is a depth, after alpha.
int special_rank(const std::string& suffix, bool vector) {
    static const char* const kColour[] = {"R", "Red", "G", "Green", "B", "Blue"};
    static const char* const kAfter[] = {"real", "imag", "A",  "Alpha", "AR",    "RA",   "AG",
                                         "GA",   "AB",   "BA", "Z",     "Depth", "Zback"};
    // Colour names get ranks 0 to 5, a vector's X, Y, Z get 6 to 8, and kAfter starts at 9, so "A"
    // is 11 and a depth "Z" is 19.
    int rank = 0;
    for (const char* n : kColour) {
        if (same_name(suffix, n)) return rank;
        ++rank;
    }
    if (vector && same_name(suffix, "X")) return rank;
    // Holds without a vector too, so a lone Y still comes before alpha.
    if (same_name(suffix, "Y")) return rank + 1;
    // Has to be tested before kAfter, which also lists Z: a vector's Z gets 8, ahead of alpha, and
    // not 19.
    if (vector && same_name(suffix, "Z")) return rank + 2;
    if (same_name(suffix, "X")) return 100;
    rank += 3;
    for (const char* n : kAfter) {
        if (same_name(suffix, n)) return rank;
        ++rank;
    }
    return 100;
}

// The file's channels (sorted by name) in the order the reader gives them.
std::vector<int> reading_order(const exr_attr_chlist_t& list) {
    // The layer keeps its trailing dot and is empty for a name without one, so channels outside a
    // layer sort first.
    struct Key {
        std::string layer, suffix;
        int rank, index;
    };
    std::vector<Key> keys;
    for (int i = 0; i < list.num_channels; ++i) {
        const std::string name(list.entries[i].name.str, std::size_t(list.entries[i].name.length));
        // The last dot splits the name: "a.b.R" is R in the layer "a.b.".
        const std::size_t dot = name.rfind('.');
        if (dot == std::string::npos)
            keys.push_back({"", name, 0, i});
        else
            keys.push_back({name.substr(0, dot + 1), name.substr(dot + 1), 0, i});
    }
    // Ranks need a second pass, because whether X and Z are vector components depends on the other
    // channels of the same layer. In a layer of R, G, B, A and Z there is no X, so Z ranks as a
    // depth.
    for (Key& k : keys) {
        bool x = false, yz = false;
        for (const Key& o : keys)
            if (o.layer == k.layer) {
                x = x || same_name(o.suffix, "X");
                yz = yz || same_name(o.suffix, "Y") || same_name(o.suffix, "Z");
            }
        k.rank = special_rank(k.suffix, x && yz);
    }
    // The index settles ties, so names of rank 100, and names that differ in case only, stay in
    // the file's order and the result is the same on each run.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.rank != b.rank) return a.rank < b.rank;
        return a.index < b.index;
    });
    // For a file with A, B, G, R, Z the ranks are 11, 4, 2, 0, 19, which gives the order 3, 2, 1,
    // 0, 4.
    std::vector<int> order;
    for (const Key& k : keys) order.push_back(k.index);
    return order;
}

// Pieces of about this many chunks are decoded or encoded by one thread.
constexpr int kChunksPerPiece = 8;

}  // namespace

bool is_exr_file(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    unsigned char magic[4] = {};
    // These four bytes begin every OpenEXR file. A shorter file, or a folder, fails the length
    // test and counts as no EXR.
    const bool exr = ::read(fd, magic, 4) == 4 && magic[0] == 0x76 && magic[1] == 0x2f &&
                     magic[2] == 0x31 && magic[3] == 0x01;
    ::close(fd);
    return exr;
}

bool is_plain_exr_file(const std::string& path) {
    // Checked first so that files of other formats are turned away without starting OpenEXR on
    // them.
    if (!is_exr_file(path)) return false;
    Context c;
    std::string why;
    return open_plain(path, &c, &why);
}

// The result tells the stages apart: cannot_open when open_plain refuses the file, rejected when
// accept does, failed for a bad header or a decoding error. After a decoding error *pixels already
// has its full size and may be partly filled, so its content counts only with ok.
ImageFileResult read_exr_image(const std::string& path, bool names, ImageFileSpec* image_desc,
                               ImageFileAccept accept, void* user, std::vector<float>* pixels,
                               std::string* why) {
    Context c;
    if (!open_plain(path, &c, why)) return ImageFileResult::cannot_open;
    exr_attr_box2i_t data{}, display{};
    const exr_attr_chlist_t* list = nullptr;
    int lines = 0, chunks = 0;
    if (exr_get_data_window(c.f, 0, &data) != EXR_ERR_SUCCESS ||
        exr_get_display_window(c.f, 0, &display) != EXR_ERR_SUCCESS ||
        exr_get_channels(c.f, 0, &list) != EXR_ERR_SUCCESS ||
        exr_get_scanlines_per_chunk(c.f, 0, &lines) != EXR_ERR_SUCCESS ||
        exr_get_chunk_count(c.f, 0, &chunks) != EXR_ERR_SUCCESS || lines <= 0) {
        *why = exr_error_text(EXR_ERR_FILE_BAD_HEADER);
        return ImageFileResult::failed;
    }
    const std::vector<int> order = reading_order(*list);
    *image_desc = ImageFileSpec{};
    image_desc->x = data.min.x;
    image_desc->y = data.min.y;
    // The corners of an EXR window are inclusive, hence the + 1: min.x -10 and max.x 9 make a
    // width of 20. The subtraction is done in 64 bits because corners far apart would overflow an
    // int.
    image_desc->width = int(std::int64_t(data.max.x) - data.min.x + 1);
    image_desc->height = int(std::int64_t(data.max.y) - data.min.y + 1);
    image_desc->full_x = display.min.x;
    image_desc->full_y = display.min.y;
    image_desc->full_width = int(std::int64_t(display.max.x) - display.min.x + 1);
    image_desc->full_height = int(std::int64_t(display.max.y) - display.min.y + 1);
    image_desc->nchannels = list->num_channels;
    if (names)
        for (int i : order)
            image_desc->channels.emplace_back(list->entries[i].name.str,
                                              std::size_t(list->entries[i].name.length));
    // Has to stay ahead of the allocation below: the size is only what the header claims so far,
    // and this is the caller's chance to refuse it.
    if (accept != nullptr && !accept(*image_desc, user, why)) return ImageFileResult::rejected;
    const int w = image_desc->width, h = image_desc->height, nc = image_desc->nchannels;
    pixels->assign(std::size_t(w) * std::size_t(h) * std::size_t(nc), 0.0f);
    // Where each of the file's channels goes in a pixel.
    std::vector<int> slot(static_cast<std::size_t>(nc));
    // The inverse of order. With order 3, 2, 1, 0 (a file of A, B, G, R) channel 0, which is A,
    // goes to float 3 of a pixel and channel 3, which is R, to float 0.
    for (int k = 0; k < nc; ++k) slot[std::size_t(order[std::size_t(k)])] = k;

    // Rounded up, so 17 chunks make 3 pieces, the last with one chunk.
    const std::size_t pieces = (std::size_t(chunks) + kChunksPerPiece - 1) / kChunksPerPiece;
    std::vector<exr_result_t> results(pieces, EXR_ERR_SUCCESS);
    // Each piece fills its own rows and its own entry of results, so the pieces need no lock for
    // either.
    for_each_piece(pieces, [&](std::size_t p) {
        exr_decode_pipeline_t decoder = EXR_DECODE_PIPELINE_INITIALIZER;
        bool started = false;
        exr_result_t r = EXR_ERR_SUCCESS;
        const int first = int(p) * kChunksPerPiece;
        for (int chunk = first; chunk < std::min(chunks, first + kChunksPerPiece); ++chunk) {
            exr_chunk_info_t info{};
            // Chunks are asked for by row, counted from the top of the data window: with min.y 5
            // and 16 lines, chunk 2 begins at row 37.
            r = exr_read_scanline_chunk_info(c.f, 0, data.min.y + chunk * lines, &info);
            if (r != EXR_ERR_SUCCESS) break;
            // One pipeline serves the whole piece: set up for its first chunk and updated for the
            // later ones, so it can keep its buffers.
            r = started ? exr_decoding_update(c.f, 0, &info, &decoder)
                        : exr_decoding_initialize(c.f, 0, &info, &decoder);
            if (r != EXR_ERR_SUCCESS) break;
            started = true;
            // The window's top need not be 0, so it is subtracted to get the row within the
            // buffer.
            float* row = pixels->data() + std::size_t(info.start_y - data.min.y) * w * nc;
            for (int k = 0; k < decoder.channel_count; ++k) {
                exr_coding_channel_info_t& ch = decoder.channels[k];
                // Channel k lands on every nc-th float from its slot on, so OpenEXR interleaves
                // the channels, and turns half values into floats, while it unpacks.
                ch.decode_to_ptr = reinterpret_cast<std::uint8_t*>(row + slot[std::size_t(k)]);
                ch.user_pixel_stride = nc * int(sizeof(float));
                ch.user_line_stride = w * nc * int(sizeof(float));
                ch.user_data_type = EXR_PIXEL_FLOAT;
                ch.user_bytes_per_element = sizeof(float);
            }
            // Chosen after the pointers, strides and types above are set, because the choice
            // depends on them.
            r = exr_decoding_choose_default_routines(c.f, 0, &decoder);
            if (r == EXR_ERR_SUCCESS) r = exr_decoding_run(c.f, 0, &decoder);
            if (r != EXR_ERR_SUCCESS) break;
        }
        if (started) exr_decoding_destroy(c.f, &decoder);
        results[p] = r;
    });
    // Looked at in piece order, so the earliest failing piece is reported whatever the timing of
    // the threads. The text comes from the code alone, since the message kept by the error handler
    // belongs to the thread that failed.
    for (exr_result_t r : results)
        if (r != EXR_ERR_SUCCESS) {
            *why = exr_get_default_error_message(r);
            return ImageFileResult::failed;
        }
    return ImageFileResult::ok;
}

// Writes an image whose first row is d.y and whose channels are interleaved in the order of
// d.channels. Samples are stored as 32-bit floats with ZIP compression.
ImageFileResult write_exr_image(const std::string& file, const ImageFileWrite& how,
                                const float* pixels, std::string* why) {
    const ImageFileSpec& d = how.image_desc;
    const int w = d.width, h = d.height, nc = d.nchannels;
    // One name per channel is required because the encoding loop finds each channel's floats by
    // name.
    if (w <= 0 || h <= 0 || nc <= 0 || int(d.channels.size()) != nc) {
        *why = "an empty image or unnamed channels";
        return ImageFileResult::failed;
    }
    clear_exr_error();
    Context c;
    const exr_context_initializer_t init = exr_context_settings();
    // OpenEXR is told to use no temporary file of its own: the callers in image_io.cpp and
    // layered_image.cpp already pass the temporary path of a ReplacingFile.
    exr_result_t r = exr_start_write(&c.f, file.c_str(), EXR_WRITE_FILE_DIRECTLY, &init);
    int part = 0;
    // Inclusive corners again: x 10 with width 20 spans 10 to 29.
    const exr_attr_box2i_t data{{{d.x, d.y}}, {{d.x + w - 1, d.y + h - 1}}};
    // A full size that is not above 0 gives the display window the image's own size, still placed
    // at full_x, full_y.
    const int fw = d.full_width > 0 ? d.full_width : w, fh = d.full_height > 0 ? d.full_height : h;
    const exr_attr_box2i_t display{{{d.full_x, d.full_y}},
                                   {{d.full_x + fw - 1, d.full_y + fh - 1}}};
    const exr_attr_v2f_t centre{{{0.0f, 0.0f}}};
    // From here each step runs only while r is a success, so the first failure is the one that
    // gets reported.
    if (r == EXR_ERR_SUCCESS) r = exr_add_part(c.f, nullptr, EXR_STORAGE_SCANLINE, &part);
    if (r == EXR_ERR_SUCCESS)
        r = exr_initialize_required_attr(c.f, part, &display, &data, 1.0f, &centre, 1.0f,
                                         EXR_LINEORDER_INCREASING_Y, EXR_COMPRESSION_ZIP);
    for (int k = 0; k < nc && r == EXR_ERR_SUCCESS; ++k)
        r = exr_add_channel(c.f, part, d.channels[std::size_t(k)].c_str(), EXR_PIXEL_FLOAT,
                            EXR_PERCEPTUALLY_LOGARITHMIC, 1, 1);
    if (how.has_camera && r == EXR_ERR_SUCCESS) {
        exr_attr_m44f_t m{};
        std::memcpy(m.m, how.camera.world_to_camera, sizeof(m.m));
        r = exr_attr_set_m44f(c.f, part, "worldToCamera", &m);
        std::memcpy(m.m, how.camera.world_to_ndc, sizeof(m.m));
        if (r == EXR_ERR_SUCCESS) r = exr_attr_set_m44f(c.f, part, "worldToNDC", &m);
    }
    // Channels and attributes have to be set before this call, chunks can be written only after
    // it.
    if (r == EXR_ERR_SUCCESS) r = exr_write_header(c.f);
    int lines = 0, chunks = 0;
    if (r == EXR_ERR_SUCCESS) r = exr_get_scanlines_per_chunk(c.f, part, &lines);
    if (r == EXR_ERR_SUCCESS) r = exr_get_chunk_count(c.f, part, &chunks);
    if (r != EXR_ERR_SUCCESS) {
        *why = exr_error_text(r);
        return ImageFileResult::failed;
    }
    // Each piece compresses its chunks into `stored`; the chunks are then
    // written in row order, as the file's line order asks. OpenEXR hands out
    // a chunk's description only once the chunk before it is written, so the
    // others are derived from the first: the same but for their rows.
    exr_chunk_info_t first_info{};
    if (r == EXR_ERR_SUCCESS) r = exr_write_scanline_chunk_info(c.f, part, d.y, &first_info);
    if (r != EXR_ERR_SUCCESS) {
        *why = exr_error_text(r);
        return ImageFileResult::failed;
    }
    // Sized before the pieces start, so each thread assigns only to its own elements and the
    // vector never reallocates under another.
    std::vector<std::string> stored(static_cast<std::size_t>(chunks));
    const std::size_t pieces = (std::size_t(chunks) + kChunksPerPiece - 1) / kChunksPerPiece;
    std::vector<exr_result_t> results(pieces, EXR_ERR_SUCCESS);
    for_each_piece(pieces, [&](std::size_t p) {
        exr_encode_pipeline_t encoder = EXR_ENCODE_PIPELINE_INITIALIZER;
        bool started = false;
        exr_result_t e = EXR_ERR_SUCCESS;
        const int first = int(p) * kChunksPerPiece;
        for (int chunk = first; chunk < std::min(chunks, first + kChunksPerPiece); ++chunk) {
            // d.y + h is the row after the last one, which cuts the last chunk to the rows that
            // are left.
            const exr_chunk_info_t info = later_scanline_chunk(first_info, chunk, lines, d.y + h);
            e = started ? exr_encoding_update(c.f, part, &info, &encoder)
                        : exr_encoding_initialize(c.f, part, &info, &encoder);
            if (e != EXR_ERR_SUCCESS) break;
            started = true;
            const float* row = pixels + std::size_t(info.start_y - d.y) * w * nc;
            for (int k = 0; k < encoder.channel_count; ++k) {
                exr_coding_channel_info_t& ch = encoder.channels[k];
                // The encoder lists the channels sorted by name (A, B, G, R), not as d.channels
                // has them. For B among R, G, B, A this search stops at 2, the third float of the
                // pixel.
                int at = 0;
                while (at < nc && d.channels[std::size_t(at)] != ch.channel_name) ++at;
                ch.encode_from_ptr = reinterpret_cast<const std::uint8_t*>(row + at);
                ch.user_pixel_stride = nc * int(sizeof(float));
                ch.user_line_stride = w * nc * int(sizeof(float));
                ch.user_data_type = EXR_PIXEL_FLOAT;
                ch.user_bytes_per_element = sizeof(float);
            }
            e = exr_encoding_choose_default_routines(c.f, part, &encoder);
            if (e != EXR_ERR_SUCCESS) break;
            // Packed and compressed here, written below: exr_encoding_run
            // would insist on writing each chunk right after the one before.
            if (encoder.packed_alloc_size < info.unpacked_size) {
                // The packing step needs a buffer for the whole unpacked chunk. It is replaced
                // only when too small, and its old content is of no use, so nothing is copied.
                // malloc and free match OpenEXR's default allocator, with which
                // exr_encoding_destroy later releases the buffer.
                std::free(encoder.packed_buffer);
                encoder.packed_buffer = std::malloc(info.unpacked_size);
                encoder.packed_alloc_size = encoder.packed_buffer ? info.unpacked_size : 0;
                if (encoder.packed_buffer == nullptr) e = EXR_ERR_OUT_OF_MEMORY;
            }
            if (e == EXR_ERR_SUCCESS) e = encoder.convert_and_pack_fn(&encoder);
            if (e == EXR_ERR_SUCCESS && encoder.compress_fn != nullptr)
                e = encoder.compress_fn(&encoder);
            if (e == EXR_ERR_SUCCESS) {
                // The packed bytes are stored as they are when there is no compressor or it gave
                // no output.
                const bool packed = encoder.compress_fn == nullptr || encoder.compressed_bytes == 0;
                stored[std::size_t(chunk)].assign(
                    static_cast<const char*>(packed ? encoder.packed_buffer
                                                    : encoder.compressed_buffer),
                    packed ? encoder.packed_bytes : encoder.compressed_bytes);
            }
            if (e != EXR_ERR_SUCCESS) break;
        }
        // Skipped when initialize failed on the piece's first chunk, as the pipeline was then
        // never set up.
        if (started) exr_encoding_destroy(c.f, &encoder);
        results[p] = e;
    });
    // A failure in one piece is enough to keep the loop below from writing any chunk.
    for (exr_result_t e : results)
        if (e != EXR_ERR_SUCCESS) r = e;
    for (int chunk = 0; chunk < chunks && r == EXR_ERR_SUCCESS; ++chunk) {
        const std::string& s = stored[std::size_t(chunk)];
        r = exr_write_scanline_chunk(c.f, part, d.y + chunk * lines, s.data(), s.size());
    }
    if (r == EXR_ERR_SUCCESS) {
        // Finished here and not in the destructor, which drops the result, so that an error while
        // closing the file still fails the write. The null keeps the destructor from finishing it
        // again.
        r = exr_finish(&c.f);
        c.f = nullptr;
    }
    if (r != EXR_ERR_SUCCESS) {
        *why = exr_error_text(r);
        return ImageFileResult::failed;
    }
    return ImageFileResult::ok;
}

}  // namespace pv
