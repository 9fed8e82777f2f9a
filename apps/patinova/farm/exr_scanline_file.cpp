/*
 * Reads and writes single-part scanline OpenEXR files one chunk at a time, parsing the header
 * itself and leaving chunk lookup, inflating and deflating to OpenEXR. Opening a file checks its
 * header and chunk table, after which a chunk can be had as its stored bytes alone or together
 * with its raw rows. The encoder turns raw rows into stored bytes through a write context that
 * discards its output, and the writer joins a header with one stored chunk per table entry. Chunk
 * calls need a successful open or start first. A scratch holds pipelines bound to the context they
 * last worked for.
 */
#include "exr_scanline_file.h"

#include "pv/exr_context.h"
#include "pv/replacing_file.h"
#include "pv/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openexr.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

namespace patinova_farm {

namespace {

// Kept as bytes, so comparing it in open and writing it in write_exr_file involve no byte order.
constexpr unsigned char kMagic[4] = {0x76, 0x2f, 0x31, 0x01};
// Bits of the version field, whose low byte is the version number. Tiled, deep and multi-part
// files are refused; long names are accepted on reading and flagged on writing when a name needs
// it.
constexpr std::uint32_t kTiledFlag = 0x200, kLongNamesFlag = 0x400, kDeepFlag = 0x800,
                        kMultipartFlag = 0x1000;
// A header larger than this is not one of a rendered image.
constexpr std::size_t kMaxHeaderBytes = std::size_t(64) << 20;
// Windows up to this many pixels in a direction, and chunks that fit the
// 32-bit size field of the file.
constexpr std::int64_t kMaxSide = std::int64_t(1) << 24;

using pv::fail;

// The copy allows p to sit at an unaligned offset inside a string. The caller must already have
// checked that four bytes are there.
std::int32_t get_i32(const char* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);  // the file is little-endian, as is every target machine
    return v;
}

void put_i32(std::string* s, std::int32_t v) {
    s->append(reinterpret_cast<const char*>(&v), 4);
}

void put_u64(std::string* s, std::uint64_t v) {
    s->append(reinterpret_cast<const char*>(&v), 8);
}

// The index is the compression code stored in the file, so 2 gives "zips" and 3 gives "zip". Codes
// outside the table still get a printable name for the refusal message.
const char* compression_name(int c) {
    static const char* names[] = {"none",  "rle", "zips", "zip",  "piz",
                                  "pxr24", "b44", "b44a", "dwaa", "dwab"};
    return c >= 0 && c < 10 ? names[c] : "unknown";
}

// Succeeds only when all size bytes were read: pread may return fewer than asked, so the loop goes
// on from where it stopped. Reaching the end of the file first is a failure.
bool read_at(int fd, std::uint64_t offset, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, off_t(offset));
        // A signal interrupted the call before any byte was read, so the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += std::uint64_t(n);
        size -= std::size_t(n);
    }
    return true;
}

// A box2i attribute as a half-open window; false unless it holds at least
// one pixel within kMaxSide.
bool parse_box(const ExrAttribute& a, TileWindow* w) {
    if (a.type != "box2i" || a.value.size() != 16) return false;
    // Held in 64 bits so that the differences below cannot overflow when the corners lie at
    // opposite ends of the 32-bit range.
    const std::int64_t x0 = get_i32(&a.value[0]), y0 = get_i32(&a.value[4]),
                       x1 = get_i32(&a.value[8]), y1 = get_i32(&a.value[12]);
    // The file's corners are inclusive, so equal corners mean one pixel and x1 - x0 is the width
    // minus one. Corners 0,0 and 1919,1079 become the half-open window 0,0 to 1920,1080.
    if (x1 < x0 || y1 < y0 || x1 - x0 >= kMaxSide || y1 - y0 >= kMaxSide) return false;
    *w = TileWindow{int(x0), int(y0), int(x1 + 1), int(y1 + 1)};
    return true;
}

// The inverse of parse_box: the far corner goes back to the last pixel inside, so an x1 of 1920 is
// stored as 1919.
std::string box_value(const TileWindow& w) {
    std::string v;
    for (int n : {w.x0, w.y0, w.x1 - 1, w.y1 - 1}) put_i32(&v, n);
    return v;
}

// Each entry is a zero-terminated name and 16 bytes: the pixel type at 0, the x and y sampling at
// 8 and 12. Bytes 4 to 7 do not affect the layout and are skipped. The order of the list is kept,
// because the raw rows hold the channels in that order.
bool parse_channels(const ExrAttribute& a, std::vector<ExrChannel>* out, std::string* why) {
    if (a.type != "chlist") return fail(why, "its channel list has the type '" + a.type + "'");
    const std::string& v = a.value;
    std::size_t p = 0;
    out->clear();
    for (;;) {
        // Also fails when p has reached the end of the value, so a list without its closing empty
        // name is refused.
        const std::size_t end = v.find('\0', p);
        if (end == std::string::npos) return fail(why, "its channel list is damaged");
        if (end == p) break;  // the empty name ends the list
        ExrChannel c;
        c.name = v.substr(p, end - p);
        p = end + 1;
        // Here p is at most v.size(), because end was found inside the value, so the subtraction
        // cannot wrap.
        if (v.size() - p < 16) return fail(why, "its channel list is damaged");
        c.pixel_type = get_i32(&v[p]);
        const std::int32_t xs = get_i32(&v[p + 8]), ys = get_i32(&v[p + 12]);
        p += 16;
        if (c.pixel_type < 0 || c.pixel_type > 2)
            return fail(why, "channel '" + c.name + "' has an unknown pixel type");
        // row_bytes counts every channel at full width in every row, which holds only for a
        // sampling of 1.
        if (xs != 1 || ys != 1)
            return fail(why, "channel '" + c.name + "' is subsampled, which is not read here");
        // Type 1 is half, with 2 bytes a sample; types 0 (uint) and 2 (float) take 4.
        c.bytes = c.pixel_type == 1 ? 2 : 4;
        out->push_back(c);
    }
    if (out->empty()) return fail(why, "it has no channels");
    if (out->size() > 4096) return fail(why, "it has too many channels");
    return true;
}

// Parses the attributes at data[*pos...]; false with *truncated when the
// buffer ends first.
bool parse_attributes(const std::string& data, std::size_t* pos, bool* truncated, ExrHeader* h,
                      std::string* why) {
    *truncated = false;
    // Works on a copy, so *pos moves only when the whole header has parsed; it then points at the
    // chunk table, right after the header.
    std::size_t p = *pos;
    // open calls this again with a larger buffer after a truncated attempt, so attributes gathered
    // by the earlier attempt must go or they would appear twice.
    h->attributes.clear();
    for (;;) {
        std::string field[2];
        for (std::string& f : field) {
            // Without a zero byte the buffer may have ended inside the name, and a longer buffer
            // can help. A terminated name of more than 255 bytes is damage that further reading
            // cannot mend, so truncated stays false.
            const std::size_t end = data.find('\0', p);
            if (end == std::string::npos || end - p > 255) {
                *truncated = end == std::string::npos;
                return fail(why, "its header is damaged");
            }
            f = data.substr(p, end - p);
            p = end + 1;
            if (field[0].empty()) break;  // the empty name ends the header
        }
        // The break above leaves only the loop over name and type; this one ends the header, which
        // has no type after its empty name.
        if (field[0].empty()) break;
        if (data.size() - p < 4) {
            *truncated = true;
            return fail(why, "its header is damaged");
        }
        const std::int32_t size = get_i32(&data[p]);
        p += 4;
        if (size < 0) return fail(why, "its header is damaged");
        if (data.size() - p < std::size_t(size)) {
            *truncated = true;
            return fail(why, "its header is damaged");
        }
        // The value is kept as raw bytes whatever its type, so attributes not understood here can
        // still be written back unchanged by write_exr_file.
        h->attributes.push_back({field[0], field[1], data.substr(p, std::size_t(size))});
        p += std::size_t(size);
    }
    *pos = p;
    return true;
}

// Reads the attributes the layout depends on into the header's fields.
bool decode_layout(ExrHeader* h, std::string* why) {
    const ExrAttribute* channels = h->find("channels");
    const ExrAttribute* compression = h->find("compression");
    const ExrAttribute* data = h->find("dataWindow");
    const ExrAttribute* display = h->find("displayWindow");
    if (!channels || !compression || !data || !display)
        return fail(why, "its header lacks the channels, compression or windows");
    // Channels, compression and data window must all be decoded before the size check at the end,
    // which computes from them.
    if (!parse_channels(*channels, &h->channels, why)) return false;
    if (compression->value.size() != 1) return fail(why, "its compression attribute is damaged");
    // Read as unsigned, so a byte of 128 or more stays a positive, unknown code.
    const int c = static_cast<unsigned char>(compression->value[0]);
    if (c != 0 && c != 2 && c != 3)
        return fail(why, std::string("it is compressed with ") + compression_name(c) +
                             ", which is not read here (only none, zips and zip)");
    // The cast relies on the enumerators having the same values as the codes in the file.
    h->compression = ExrCompression(c);
    if (!parse_box(*data, &h->data)) return fail(why, "its data window is damaged");
    if (!parse_box(*display, &h->display)) return fail(why, "its display window is damaged");
    // With at most 4096 channels of 4 bytes and 2^24 pixels, a row is at most 2^38 bytes, so the
    // 64-bit product cannot wrap. The limit also keeps row_bytes within the int32_t line stride
    // that encode sets.
    if (std::uint64_t(h->row_bytes()) * std::uint64_t(h->rows_per_chunk()) > INT_MAX)
        return fail(why, "its rows are too large");
    return true;
}

exr_context_initializer_t exr_initializer() {
    exr_context_initializer_t init = pv::exr_context_settings();
    init.zip_level = kExrZipLevel;
    return init;
}

exr_pixel_type_t exr_type(const ExrChannel& c) {
    return c.pixel_type == 0   ? EXR_PIXEL_UINT
           : c.pixel_type == 1 ? EXR_PIXEL_HALF
                               : EXR_PIXEL_FLOAT;
}

}  // namespace

// Rounds up, so a partly filled last chunk counts: 1080 rows at 16 per chunk give (1080 + 15) / 16
// = 68.
int ExrHeader::chunk_count() const {
    const int rows = data.y1 - data.y0, per = rows_per_chunk();
    return (rows + per - 1) / per;
}

// Rows have no padding: four half channels over 1920 pixels make 8 * 1920 = 15360 bytes.
std::size_t ExrHeader::row_bytes() const {
    std::size_t bytes = 0;
    for (const ExrChannel& c : channels) bytes += std::size_t(c.bytes);
    return bytes * std::size_t(data.x1 - data.x0);
}

// Only the last chunk can be short: with 1080 rows at 16 per chunk, chunk 67 starts at row 1072
// and has 8. An index at or past chunk_count gives zero or a negative number.
int ExrHeader::chunk_rows(int i) const {
    const int y = data.y0 + i * rows_per_chunk();
    return std::min(rows_per_chunk(), data.y1 - y);
}

// Returns the first match, or null. The pointer goes into the attributes vector, so it must not be
// used after an attribute is added or removed.
const ExrAttribute* ExrHeader::find(const std::string& name) const {
    for (const ExrAttribute& a : attributes)
        if (a.name == name) return &a;
    return nullptr;
}

// An attribute that is absent, of another type or empty gives the same empty string; callers that
// must tell them apart need find.
std::string ExrHeader::string_attribute(const std::string& name) const {
    const ExrAttribute* a = find(name);
    return a && a->type == "string" ? a->value : std::string();
}

// The size is checked as well as the type, since get_i32 reads four bytes unconditionally.
int ExrHeader::int_attribute(const std::string& name, int fallback) const {
    const ExrAttribute* a = find(name);
    return a && a->type == "int" && a->value.size() == 4 ? get_i32(a->value.data()) : fallback;
}

// Drops every attribute of that name, duplicates included, and does nothing when there is none.
void ExrHeader::remove(const std::string& name) {
    attributes.erase(std::remove_if(attributes.begin(), attributes.end(),
                                    [&](const ExrAttribute& a) { return a.name == name; }),
                     attributes.end());
}

// The new value goes to the end of the list; the position does not matter for writing, as
// write_exr_file sorts by name.
void ExrHeader::set_string(const std::string& name, const std::string& value) {
    remove(name);
    attributes.push_back({name, "string", value});
}

void ExrHeader::set_int(const std::string& name, int value) {
    remove(name);
    std::string v;
    put_i32(&v, value);
    attributes.push_back({name, "int", v});
}

// Changes the attribute and the decoded field together: write_exr_file stores the attribute but
// takes the chunk count and row numbers from the field, so the two must agree.
void ExrHeader::set_data_window(const TileWindow& w) {
    remove("dataWindow");
    attributes.push_back({"dataWindow", "box2i", box_value(w)});
    data = w;
}

// Each pipeline is destroyed with the context it was made on, so a scratch must go before the file
// or encoder it last served is closed or destroyed. A null context means there is no pipeline to
// release.
ExrChunkScratch::~ExrChunkScratch() {
    if (decoding_ != nullptr) exr_decoding_destroy(decoding_, &decoder_);
    if (encoding_ != nullptr) exr_encoding_destroy(encoding_, &encoder_);
}

ExrScanlineFile::~ExrScanlineFile() {
    close();
}

// Resetting both handles lets this run repeatedly, or on a file that was never opened. The parsed
// header is left in place.
void ExrScanlineFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (exr_ != nullptr) exr_finish(&exr_);
    exr_ = nullptr;
}

// The file is opened twice: fd_ serves the checks made here, and OpenEXR opens the path for
// itself. After a failure, whatever was opened stays held until the next open, close or
// destruction.
bool ExrScanlineFile::open(const std::string& path, std::string* why) {
    close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return fail(why, std::strerror(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fail(why, std::strerror(errno));
    size_ = std::uint64_t(st.st_size);
    char start[8];
    // The eight bytes are the magic and the version field. Refusing shorter files also keeps size_
    // - 8 from wrapping in the chunk table check.
    if (size_ < 8 || !read_at(fd_, 0, start, 8) || std::memcmp(start, kMagic, 4) != 0)
        return fail(why, "not an OpenEXR file");
    const std::uint32_t version = std::uint32_t(get_i32(start + 4));
    if ((version & 0xff) != 2) return fail(why, "an OpenEXR file of an unknown version");
    if (version & kMultipartFlag) return fail(why, "a multi-part OpenEXR file, not read here");
    if (version & kDeepFlag) return fail(why, "a deep OpenEXR file, not read here");
    if (version & kTiledFlag) return fail(why, "a tiled OpenEXR file, not read here");
    if (version & ~(0xffu | kLongNamesFlag))
        return fail(why, "an OpenEXR file with unknown features");

    // The header is read in growing pieces until its end is in the buffer.
    std::string data;
    std::size_t pos = 8;
    bool truncated = true;
    // Tries 64 KiB, then 256 KiB, 1 MiB and so on up to 64 MiB, each time reading and parsing from
    // the start of the file.
    for (std::size_t want = 1 << 16; truncated; want *= 4) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(size_, want));
        data.resize(n);
        if (!read_at(fd_, 0, &data[0], n)) return fail(why, std::strerror(errno));
        pos = 8;
        const bool ok = parse_attributes(data, &pos, &truncated, &header_, why);
        if (ok) break;
        // The header is damaged rather than incomplete, so more bytes would not help; why already
        // holds the reason.
        if (!truncated) return false;
        if (n == size_) return fail(why, "its header is cut short");
        if (n >= kMaxHeaderBytes) return fail(why, "its header is too large");
    }
    if (!decode_layout(&header_, why)) return false;
    const std::size_t count = std::size_t(header_.chunk_count());
    // Checked before the table is allocated, so a damaged window cannot ask for more entries than
    // the file has bytes for. pos lies within the bytes read, so the subtraction cannot wrap.
    if (size_ - pos < 8 * std::uint64_t(count)) return fail(why, "its chunk table is cut short");
    // A file cut short is named so before any chunk is read.
    std::vector<std::uint64_t> offsets(count);
    if (!read_at(fd_, pos, offsets.data(), 8 * count)) return fail(why, std::strerror(errno));
    const std::uint64_t first = pos + 8 * std::uint64_t(count);
    for (std::uint64_t o : offsets) {
        if (o < first) return fail(why, "its chunk table is damaged");
        // Every chunk starts with eight bytes, its row number and its size, which must lie inside
        // the file. Subtracting from size_ avoids the overflow that o + 8 could have with a
        // damaged offset.
        if (o > size_ - 8) return fail(why, "it is cut short (a chunk lies beyond its end)");
    }

    // The chunks are found, read and decoded by OpenEXR.
    pv::clear_exr_error();
    const exr_context_initializer_t init = exr_initializer();
    const exr_result_t r = exr_start_read(&exr_, path.c_str(), &init);
    if (r != EXR_ERR_SUCCESS) {
        // Cleared so that close does not try to finish a context that never started.
        exr_ = nullptr;
        return fail(why, "OpenEXR cannot read it: " + pv::exr_error_text(r));
    }
    // All chunk arithmetic here uses rows_per_chunk, so OpenEXR must have arrived at the same
    // number from the same header.
    int lines = 0;
    if (exr_get_scanlines_per_chunk(exr_, 0, &lines) != EXR_ERR_SUCCESS ||
        lines != header_.rows_per_chunk())
        return fail(why, "its header is damaged");
    return true;
}

// OpenEXR finds a chunk by a row it covers, so the index is turned into the chunk's first row,
// counted from the top of the data window. The index must be below chunk_count.
bool ExrScanlineFile::chunk_info(int i, exr_chunk_info_t* info, std::string* why) const {
    const std::string chunk = "chunk " + std::to_string(i) + " ";
    const exr_result_t r =
        exr_read_scanline_chunk_info(exr_, 0, header_.data.y0 + i * header_.rows_per_chunk(), info);
    if (r != EXR_ERR_SUCCESS) {
        const std::string text = pv::exr_error_text(r);
        if (r == EXR_ERR_BAD_CHUNK_LEADER)
            return fail(why, chunk + "is damaged (it names other rows)");
        return fail(why, chunk + "is damaged (" + text + ")");
    }
    // The unpacked size must be exactly what the layout gives, as callers size their rows by it. A
    // packed size equal to it is valid and means stored raw; a larger one is damage.
    const std::size_t raw = std::size_t(header_.chunk_rows(i)) * header_.row_bytes();
    if (info->unpacked_size != raw || info->packed_size > raw ||
        info->data_offset + info->packed_size > size_)
        return fail(why, chunk + "is damaged (its size)");
    return true;
}

// Gives the bytes as they lie in the file without inflating them, so damage inside the compressed
// stream is not noticed here; read_chunk does notice it.
bool ExrScanlineFile::read_stored_chunk(int i, std::string* stored, std::string* why) const {
    exr_chunk_info_t info{};
    if (!chunk_info(i, &info, why)) return false;
    stored->resize(std::size_t(info.packed_size));
    if (info.packed_size > 0 && exr_read_chunk(exr_, 0, &info, &(*stored)[0]) != EXR_ERR_SUCCESS)
        return fail(why, "chunk " + std::to_string(i) + " cannot be read");
    return true;
}

// Gives both forms of a chunk: the raw rows and the bytes as stored. Both buffers are resized, so
// a caller can reuse them from chunk to chunk.
bool ExrScanlineFile::read_chunk(int i, std::vector<unsigned char>* raw, std::string* stored,
                                 ExrChunkScratch* scratch, std::string* why) const {
    exr_chunk_info_t info{};
    if (!chunk_info(i, &info, why)) return false;
    const std::string chunk = "chunk " + std::to_string(i) + " ";
    const std::size_t n = std::size_t(info.unpacked_size), size = std::size_t(info.packed_size);
    // Deflate expands at most 1032 times (plus the stream's few bytes of
    // framing): a chunk whose header promises more rows than its bytes can
    // hold is damaged, and refusing it here keeps a damaged header from
    // costing a large allocation per chunk.
    if (size != n && n > size * 1032 + 64)
        return fail(why, chunk + "is damaged (it does not inflate)");
    // Without compression the stored bytes are the rows themselves, so the two sizes must be
    // equal.
    if (size != n && header_.compression == ExrCompression::none)
        return fail(why, chunk + "is damaged (its size)");
    stored->resize(size);
    raw->resize(n);
    if (n == 0) return true;
    // Equal sizes are the format's only sign that a chunk was left uncompressed; inflating such
    // bytes would fail.
    if (size == n) {  // stored raw
        if (exr_read_chunk(exr_, 0, &info, &(*stored)[0]) != EXR_ERR_SUCCESS)
            return fail(why, chunk + "cannot be read");
        std::memcpy(raw->data(), stored->data(), n);
        return true;
    }
    // OpenEXR reads and inflates the chunk into buffers of its own: the raw
    // rows as the file lays them out, unconverted (no channel has a
    // destination).
    // The thread's pipeline is kept while it reads chunks of this file.
    exr_decode_pipeline_t& decoder = scratch->decoder_;
    exr_result_t r = EXR_ERR_SUCCESS;
    // A pipeline made for the same context is only pointed at the new chunk, which keeps its
    // buffers. For another context it is released with its old one and built afresh.
    if (scratch->decoding_ == exr_) {
        r = exr_decoding_update(exr_, 0, &info, &decoder);
    } else {
        if (scratch->decoding_ != nullptr) exr_decoding_destroy(scratch->decoding_, &decoder);
        decoder = EXR_DECODE_PIPELINE_INITIALIZER;
        // Cleared before initializing, so that after a failure the destructor does not release a
        // pipeline that was never set up.
        scratch->decoding_ = nullptr;
        r = exr_decoding_initialize(exr_, 0, &info, &decoder);
        if (r == EXR_ERR_SUCCESS) {
            // Recorded before the routines are chosen: from here on the pipeline must be
            // destroyed, even if the next call fails.
            scratch->decoding_ = exr_;
            r = exr_decoding_choose_default_routines(exr_, 0, &decoder);
        }
    }
    if (r == EXR_ERR_SUCCESS) r = exr_decoding_run(exr_, 0, &decoder);
    if (r == EXR_ERR_SUCCESS &&
        (decoder.unpacked_buffer == nullptr || decoder.packed_buffer == nullptr))
        r = EXR_ERR_CORRUPT_CHUNK;
    // Copied out because both buffers belong to the pipeline, which reuses them for its next
    // chunk.
    if (r == EXR_ERR_SUCCESS) {
        std::memcpy(raw->data(), decoder.unpacked_buffer, n);
        std::memcpy(&(*stored)[0], decoder.packed_buffer, size);
    }
    if (r != EXR_ERR_SUCCESS) {
        pv::clear_exr_error();
        return fail(why, chunk + "is damaged (it does not inflate)");
    }
    return true;
}

ExrChunkEncoder::~ExrChunkEncoder() {
    if (exr_ != nullptr) exr_finish(&exr_);
}

bool ExrChunkEncoder::start(const ExrHeader& h, std::string* why) {
    header_ = h;
    // A context of the image's layout whose file is never written: only its
    // chunks' compression is used.
    pv::clear_exr_error();
    exr_context_initializer_t init = exr_initializer();
    // Reports every write as complete, so OpenEXR goes on as if the bytes had reached a file.
    init.write_fn = [](exr_const_context_t, void*, const void*, uint64_t size, uint64_t,
                       exr_stream_error_func_ptr_t) { return int64_t(size); };
    exr_result_t r = exr_start_write(&exr_, "encoded chunks", EXR_WRITE_FILE_DIRECTLY, &init);
    int part = 0;
    // The windows here are half-open and OpenEXR's boxes inclusive, hence the - 1 on the far
    // corner.
    const exr_attr_box2i_t data{{{h.data.x0, h.data.y0}}, {{h.data.x1 - 1, h.data.y1 - 1}}};
    const exr_attr_box2i_t display{{{h.display.x0, h.display.y0}},
                                   {{h.display.x1 - 1, h.display.y1 - 1}}};
    const exr_attr_v2f_t centre{{{0.0f, 0.0f}}};
    if (r == EXR_ERR_SUCCESS) r = exr_add_part(exr_, nullptr, EXR_STORAGE_SCANLINE, &part);
    if (r == EXR_ERR_SUCCESS)
        r = exr_initialize_required_attr(exr_, part, &display, &data, 1.0f, &centre, 1.0f,
                                         EXR_LINEORDER_INCREASING_Y,
                                         exr_compression_t(int(h.compression)));
    // Once a call has failed, r skips the remaining steps, so the first error is the one reported
    // below.
    for (const ExrChannel& c : h.channels)
        if (r == EXR_ERR_SUCCESS)
            r = exr_add_channel(exr_, part, c.name.c_str(), exr_type(c),
                                EXR_PERCEPTUALLY_LOGARITHMIC, 1, 1);
    // The header must be written before OpenEXR will give out chunk information. The first chunk's
    // record is then the pattern from which encode derives the later ones.
    if (r == EXR_ERR_SUCCESS) r = exr_write_header(exr_);
    if (r == EXR_ERR_SUCCESS) r = exr_write_scanline_chunk_info(exr_, part, h.data.y0, &first_);
    if (r != EXR_ERR_SUCCESS) return fail(why, "cannot encode the image: " + pv::exr_error_text(r));
    return true;
}

// raw must hold all rows of chunk i, chunk_rows(i) * row_bytes() bytes in the file's layout. The
// changing state lives in the scratch, so threads sharing an encoder each need their own.
bool ExrChunkEncoder::encode(int i, const unsigned char* raw, ExrChunkScratch* scratch,
                             std::string* stored, std::string* why) const {
    const ExrHeader& h = header_;
    const exr_chunk_info_t info =
        pv::later_scanline_chunk(first_, i, h.rows_per_chunk(), h.data.y1);
    const std::size_t n = std::size_t(info.unpacked_size);
    if (h.compression == ExrCompression::none || n == 0) {
        stored->assign(reinterpret_cast<const char*>(raw), n);
        return true;
    }
    exr_encode_pipeline_t& encoder = scratch->encoder_;
    exr_result_t r = EXR_ERR_SUCCESS;
    if (scratch->encoding_ == exr_) {
        r = exr_encoding_update(exr_, 0, &info, &encoder);
    } else {
        if (scratch->encoding_ != nullptr) exr_encoding_destroy(scratch->encoding_, &encoder);
        encoder = EXR_ENCODE_PIPELINE_INITIALIZER;
        scratch->encoding_ = nullptr;
        r = exr_encoding_initialize(exr_, 0, &info, &encoder);
        if (r == EXR_ERR_SUCCESS) scratch->encoding_ = exr_;
    }
    if (r == EXR_ERR_SUCCESS) {
        // The raw rows are already the packed layout: compressed as they are.
        encoder.packed_buffer = const_cast<unsigned char*>(raw);
        encoder.packed_bytes = n;
        encoder.packed_alloc_size = n;
        // Each row holds the whole run of one channel, then the next. With four half channels and
        // a width of 1920 they start at 0, 3840, 7680 and 11520, and the line stride is 15360.
        std::size_t at = 0;
        for (int k = 0; k < encoder.channel_count; ++k) {
            exr_coding_channel_info_t& c = encoder.channels[k];
            c.encode_from_ptr = raw + at;
            c.user_pixel_stride = c.bytes_per_element;
            c.user_line_stride = int32_t(h.row_bytes());
            // The same type on both sides means that no conversion is asked for.
            c.user_data_type = c.data_type;
            c.user_bytes_per_element = c.bytes_per_element;
            at += std::size_t(c.width) * std::size_t(c.bytes_per_element);
        }
        // Comes after the channels are described, because the choice depends on their types and
        // strides. Only the compression step is then called, not the whole pipeline, so nothing is
        // packed again or written.
        r = exr_encoding_choose_default_routines(exr_, 0, &encoder);
        if (r == EXR_ERR_SUCCESS && encoder.compress_fn != nullptr)
            r = encoder.compress_fn(&encoder);
        if (r == EXR_ERR_SUCCESS) {
            // A chunk that does not shrink is stored raw.
            if (encoder.compress_fn != nullptr && encoder.compressed_bytes > 0 &&
                encoder.compressed_bytes < n && encoder.compressed_buffer != encoder.packed_buffer)
                stored->assign(static_cast<const char*>(encoder.compressed_buffer),
                               encoder.compressed_bytes);
            else
                stored->assign(reinterpret_cast<const char*>(raw), n);
        }
        // The compressed buffer may be left pointing at the caller's rows; it is detached so that
        // the pipeline does not later reuse or free them.
        if (encoder.compressed_buffer == encoder.packed_buffer) {
            encoder.compressed_buffer = nullptr;
            encoder.compressed_alloc_size = 0;
        }
        // The packed buffer was only lent by the caller. It is taken back after a failure too,
        // before the pipeline is updated or destroyed.
        encoder.packed_buffer = nullptr;
        encoder.packed_alloc_size = 0;
    }
    if (r != EXR_ERR_SUCCESS)
        return fail(why, "cannot encode chunk " + std::to_string(i) + ": " + pv::exr_error_text(r));
    return true;
}

// Takes chunks already in stored form, one for each chunk of the header's data window and in that
// order, and does not check that they match the header's compression.
bool write_exr_file(const std::string& path, const ExrHeader& header,
                    const std::vector<std::string>& chunks, std::string* error) {
    namespace fs = std::filesystem;
    const std::size_t count = std::size_t(header.chunk_count());
    if (chunks.size() != count)
        return fail(error, "cannot write '" + path + "': " + std::to_string(chunks.size()) +
                               " chunks for an image of " + std::to_string(count));
    // Attributes sorted by name, as OpenEXR writes them; the chunks go in
    // row order.
    std::vector<const ExrAttribute*> sorted;
    // The header's own line order is dropped, since the chunks are written from the top row down
    // whatever order the source file had. Pointers are sorted, so the header itself is not
    // changed.
    for (const ExrAttribute& a : header.attributes)
        if (a.name != "lineOrder") sorted.push_back(&a);
    const ExrAttribute increasing{"lineOrder", "lineOrder", std::string(1, '\0')};
    sorted.push_back(&increasing);
    std::sort(sorted.begin(), sorted.end(),
              [](const ExrAttribute* a, const ExrAttribute* b) { return a->name < b->name; });
    bool long_names = false;
    std::string head(reinterpret_cast<const char*>(kMagic), 4);
    put_i32(&head, 2);
    for (const ExrAttribute* a : sorted) {
        // Names and types above 31 bytes are valid only with the long-names flag. Channel names
        // sit inside an attribute's value, so they are checked separately below.
        long_names = long_names || a->name.size() > 31 || a->type.size() > 31;
        head += a->name;
        head += '\0';
        head += a->type;
        head += '\0';
        put_i32(&head, std::int32_t(a->value.size()));
        head += a->value;
    }
    for (const ExrChannel& c : header.channels) long_names = long_names || c.name.size() > 31;
    head += '\0';
    if (long_names) {
        const std::int32_t version = std::int32_t(2 | kLongNamesFlag);
        // Overwrites the version put after the magic earlier, since the need for the flag is known
        // only once all names have been seen.
        std::memcpy(&head[4], &version, 4);
    }
    // Offsets count from the start of the file, and the first chunk follows the table. With a head
    // of 400 bytes and 3 chunks it lies at 424; if it has 100 bytes, the next is at 424 + 8 + 100
    // = 532.
    std::uint64_t offset = head.size() + 8 * count;
    for (std::size_t i = 0; i < count; ++i) {
        put_u64(&head, offset);
        offset += 8 + chunks[i].size();
    }

    // Under a temporary name beside the file the name resolves to, then
    // renamed over it.
    pv::ReplacingFile file;
    std::string why;
    bool ok = file.create(path, &why) && pv::write_all(file.fd(), head.data(), head.size(), &why);
    for (std::size_t i = 0; ok && i < count; ++i) {
        std::string prefix;
        // The row number is a coordinate of the data window, not a count from zero: a window
        // starting at row -16 has a first chunk that names -16.
        put_i32(&prefix, header.data.y0 + int(i) * header.rows_per_chunk());
        put_i32(&prefix, std::int32_t(chunks[i].size()));
        ok = pv::write_all(file.fd(), prefix.data(), 8, &why) &&
             pv::write_all(file.fd(), chunks[i].data(), chunks[i].size(), &why);
    }
    if (!ok || !file.commit(pv::Durability::unsynced, &why))
        return fail(error, "cannot write '" + path + "': " + why);
    return true;
}

}  // namespace patinova_farm
