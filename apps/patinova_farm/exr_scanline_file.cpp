/*
 * Reads and writes single-part scanline OpenEXR files chunk by chunk, with no compression, zips or
 * zip. Opening checks the version word, parses the attributes, decodes the ones that fix the
 * layout and validates the chunk table; chunks can then be fetched as stored bytes or decoded to
 * raw rows. Writing takes a header and chunks that are already encoded, so stored chunks can pass
 * from one file to another without being inflated. Both directions share one rule: a chunk whose
 * stored size equals its raw size is raw, whatever the header's compression says. Functions report
 * failure by returning false with a text.
 */
#include "exr_scanline_file.h"

#include "pv/replacing_file.h"
#include "pv/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

namespace patinova_farm {

namespace {

constexpr unsigned char kMagic[4] = {0x76, 0x2f, 0x31, 0x01};
// Feature bits of the version word, above the version number in its low byte. Of these, open
// accepts only the long-names bit.
constexpr std::uint32_t kTiledFlag = 0x200, kLongNamesFlag = 0x400, kDeepFlag = 0x800,
                        kMultipartFlag = 0x1000;
// A header larger than this is not one of a rendered image.
constexpr std::size_t kMaxHeaderBytes = std::size_t(64) << 20;
// Windows up to this many pixels in a direction, and chunks that fit the
// 32-bit size field of the file.
constexpr std::int64_t kMaxSide = std::int64_t(1) << 24;

using pv::fail;

// Copied with memcpy because values in the file follow strings of varying length and need not be
// aligned.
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

// The index is the byte stored in the compression attribute, so the order of the names must not
// change.
const char* compression_name(int c) {
    static const char* names[] = {"none",  "rle", "zips", "zip",  "piz",
                                  "pxr24", "b44", "b44a", "dwaa", "dwab"};
    return c >= 0 && c < 10 ? names[c] : "unknown";
}

// Reads exactly size bytes or returns false, so reaching the end of the file early is a failure.
// Interrupted calls are repeated and short reads continue where they stopped. pread takes its own
// offset, so no file position is shared between calls.
bool read_at(int fd, std::uint64_t offset, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, off_t(offset));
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
    // Widened to 64 bits so that the difference of two extreme corners cannot overflow. The file's
    // corners are inclusive and the window's end is not: 0, 0, 1919, 1079 becomes 0, 0, 1920,
    // 1080.
    const std::int64_t x0 = get_i32(&a.value[0]), y0 = get_i32(&a.value[4]),
                       x1 = get_i32(&a.value[8]), y1 = get_i32(&a.value[12]);
    if (x1 < x0 || y1 < y0 || x1 - x0 >= kMaxSide || y1 - y0 >= kMaxSide) return false;
    *w = TileWindow{int(x0), int(y0), int(x1 + 1), int(y1 + 1)};
    return true;
}

// The inverse of parse_box, so the exclusive end goes back to an inclusive corner by subtracting
// one.
std::string box_value(const TileWindow& w) {
    std::string v;
    for (int n : {w.x0, w.y0, w.x1 - 1, w.y1 - 1}) put_i32(&v, n);
    return v;
}

// Each entry is a zero-terminated name followed by 16 bytes: the pixel type at 0, the x and y
// sampling at 8 and 12. The four bytes between them are not looked at.
bool parse_channels(const ExrAttribute& a, std::vector<ExrChannel>* out, std::string* why) {
    if (a.type != "chlist") return fail(why, "its channel list has the type '" + a.type + "'");
    const std::string& v = a.value;
    std::size_t p = 0;
    out->clear();
    for (;;) {
        const std::size_t end = v.find('\0', p);
        if (end == std::string::npos) return fail(why, "its channel list is damaged");
        if (end == p) break;  // the empty name ends the list
        ExrChannel c;
        c.name = v.substr(p, end - p);
        p = end + 1;
        if (v.size() - p < 16) return fail(why, "its channel list is damaged");
        c.pixel_type = get_i32(&v[p]);
        const std::int32_t xs = get_i32(&v[p + 8]), ys = get_i32(&v[p + 12]);
        p += 16;
        if (c.pixel_type < 0 || c.pixel_type > 2)
            return fail(why, "channel '" + c.name + "' has an unknown pixel type");
        // row_bytes counts a value for each channel at each pixel, which holds only without
        // subsampling.
        if (xs != 1 || ys != 1)
            return fail(why, "channel '" + c.name + "' is subsampled, which is not read here");
        // Type 1 is a 2-byte half; types 0 and 2 are 4-byte integers and floats. That keeps the
        // byte count of a chunk even, which splitting it into two halves depends on.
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
    std::size_t p = *pos;
    // open calls this again with a longer buffer after a truncated try, so attributes from the
    // earlier try must go.
    h->attributes.clear();
    for (;;) {
        std::string field[2];
        for (std::string& f : field) {
            const std::size_t end = data.find('\0', p);
            // A missing terminator may only mean that the buffer is too short, so it counts as
            // truncated. A terminator found after more than 255 bytes is real damage, which more
            // data would not mend.
            if (end == std::string::npos || end - p > 255) {
                *truncated = end == std::string::npos;
                return fail(why, "its header is damaged");
            }
            f = data.substr(p, end - p);
            p = end + 1;
            if (field[0].empty()) break;  // the empty name ends the header
        }
        if (field[0].empty()) break;
        if (data.size() - p < 4) {
            *truncated = true;
            return fail(why, "its header is damaged");
        }
        const std::int32_t size = get_i32(&data[p]);
        p += 4;
        // Tested before the conversion to an unsigned size: a negative value would turn into a
        // huge one, look like a truncated buffer and make open go on reading.
        if (size < 0) return fail(why, "its header is damaged");
        if (data.size() - p < std::size_t(size)) {
            *truncated = true;
            return fail(why, "its header is damaged");
        }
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
    if (!parse_channels(*channels, &h->channels, why)) return false;
    if (compression->value.size() != 1) return fail(why, "its compression attribute is damaged");
    // Taken as unsigned so that a byte of 128 or more does not become negative.
    const int c = static_cast<unsigned char>(compression->value[0]);
    if (c != 0 && c != 2 && c != 3)
        return fail(why, std::string("it is compressed with ") + compression_name(c) +
                             ", which is not read here (only none, zips and zip)");
    h->compression = ExrCompression(c);
    if (!parse_box(*data, &h->data)) return fail(why, "its data window is damaged");
    if (!parse_box(*display, &h->display)) return fail(why, "its display window is damaged");
    // Comes last because row_bytes needs the channels and the data window. The 64-bit product has
    // room: 4096 channels of 4 bytes over 2^24 pixels make 2^38 bytes a row.
    if (std::uint64_t(h->row_bytes()) * std::uint64_t(h->rows_per_chunk()) > INT_MAX)
        return fail(why, "its rows are too large");
    return true;
}

// Undoes the byte differences of a zip chunk in place: each byte was
// stored as its difference to the one before plus 128 (mod 256), which makes
// the bytes a running sum. The SSE2 path sums 16 bytes at a time in four
// shifted adds and carries the last sum into the next 16.
void undo_differences(unsigned char* t, std::size_t n) {
    // For example, the stored bytes 10, 130, 127 become 10, then 10 + 130 - 128 = 12, then 12 +
    // 127 - 128 = 11. Encoding must keep to the same bias and order.
    std::size_t k = 0;
    unsigned char sum = 128;  // so that the first byte stays as it is
#if defined(__SSE2__)
    const __m128i bias = _mm_set1_epi8(char(0x80));
    __m128i carry = bias;
    for (; k + 16 <= n; k += 16) {
        // Flipping the top bit equals subtracting 128 modulo 256. The shifted adds by 1, 2, 4 and
        // 8 then leave in each lane the sum of itself and the lanes before it. The first carry of
        // 128 cancels the bias of the very first byte.
        __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + k)), bias);
        v = _mm_add_epi8(v, _mm_slli_si128(v, 1));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 2));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi8(v, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t + k), v);
        // The last byte in every lane.
        __m128i last = _mm_srli_si128(v, 15);
        last = _mm_unpacklo_epi8(last, last);
        last = _mm_unpacklo_epi16(last, last);
        carry = _mm_shuffle_epi32(last, 0);
    }
    // The scalar loop goes on from the last byte the vector loop wrote; with fewer than 16 bytes
    // it starts from 128 and does all the work.
    if (k > 0) sum = t[k - 1];
#endif
    for (; k < n; ++k) t[k] = sum = static_cast<unsigned char>(sum + t[k] - 128);
}

}  // namespace

// Rounds up so that a short last chunk counts: 100 rows at 16 per chunk give 115 / 16 = 7 chunks.
int ExrHeader::chunk_count() const {
    const int rows = data.y1 - data.y0, per = rows_per_chunk();
    return (rows + per - 1) / per;
}

std::size_t ExrHeader::row_bytes() const {
    std::size_t bytes = 0;
    for (const ExrChannel& c : channels) bytes += std::size_t(c.bytes);
    return bytes * std::size_t(data.x1 - data.x0);
}

// The last chunk may hold fewer rows: with 100 rows at 16 per chunk, chunk 6 starts at row 96 and
// has 4. Needs i below chunk_count, or the result is zero or negative.
int ExrHeader::chunk_rows(int i) const {
    const int y = data.y0 + i * rows_per_chunk();
    return std::min(rows_per_chunk(), data.y1 - y);
}

// Returns the first match, or null. The pointer leads into the attributes vector, so adding or
// removing attributes can invalidate it.
const ExrAttribute* ExrHeader::find(const std::string& name) const {
    for (const ExrAttribute& a : attributes)
        if (a.name == name) return &a;
    return nullptr;
}

// An attribute of another type is treated like a missing one, so a caller cannot tell either from
// an empty string.
std::string ExrHeader::string_attribute(const std::string& name) const {
    const ExrAttribute* a = find(name);
    return a && a->type == "string" ? a->value : std::string();
}

int ExrHeader::int_attribute(const std::string& name, int fallback) const {
    const ExrAttribute* a = find(name);
    return a && a->type == "int" && a->value.size() == 4 ? get_i32(a->value.data()) : fallback;
}

void ExrHeader::remove(const std::string& name) {
    attributes.erase(std::remove_if(attributes.begin(), attributes.end(),
                                    [&](const ExrAttribute& a) { return a.name == name; }),
                     attributes.end());
}

// Removing first keeps the name unique; the new attribute goes to the end, which does not matter
// for the file because write_exr_file sorts.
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

// The window exists twice, as an attribute that is written out and as the data field from which
// chunk counts and rows are computed. Both must change together, or the written chunks would not
// match the header.
void ExrHeader::set_data_window(const TileWindow& w) {
    remove("dataWindow");
    attributes.push_back({"dataWindow", "box2i", box_value(w)});
    data = w;
}

ExrScanlineFile::~ExrScanlineFile() {
    if (fd_ >= 0) ::close(fd_);
}

// Can be called again on the same object: the old descriptor is closed first, and a failed open
// leaves -1, which the destructor skips. After a later failure the descriptor stays open until the
// next open or destruction, and the header may be half filled, so chunks may be read only after
// true.
bool ExrScanlineFile::open(const std::string& path, std::string* why) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return fail(why, std::strerror(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fail(why, std::strerror(errno));
    size_ = std::uint64_t(st.st_size);
    char start[8];
    if (size_ < 8 || !read_at(fd_, 0, start, 8) || std::memcmp(start, kMagic, 4) != 0)
        return fail(why, "not an OpenEXR file");
    const std::uint32_t version = std::uint32_t(get_i32(start + 4));
    if ((version & 0xff) != 2) return fail(why, "an OpenEXR file of an unknown version");
    if (version & kMultipartFlag) return fail(why, "a multi-part OpenEXR file, not read here");
    if (version & kDeepFlag) return fail(why, "a deep OpenEXR file, not read here");
    if (version & kTiledFlag) return fail(why, "a tiled OpenEXR file, not read here");
    // Long names need no special handling, since the parser takes names of up to 255 bytes either
    // way. Other unknown bits could change the layout, so they are refused.
    if (version & ~(0xffu | kLongNamesFlag))
        return fail(why, "an OpenEXR file with unknown features");

    // The header is read in growing pieces until its end is in the buffer.
    std::string data;
    std::size_t pos = 8;
    bool truncated = true;
    // Pieces grow from 64 KiB by a factor of four, and each try rereads from the start of the file
    // and parses again from byte 8, after magic and version. The sixth try reaches the 64 MiB
    // limit and is the last.
    for (std::size_t want = 1 << 16; truncated; want *= 4) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(size_, want));
        data.resize(n);
        if (!read_at(fd_, 0, &data[0], n)) return fail(why, std::strerror(errno));
        pos = 8;
        const bool ok = parse_attributes(data, &pos, &truncated, &header_, why);
        if (ok) break;
        // Damage that more data cannot mend; parse_attributes has already set the text.
        if (!truncated) return false;
        if (n == size_) return fail(why, "its header is cut short");
        if (n >= kMaxHeaderBytes) return fail(why, "its header is too large");
    }
    if (!decode_layout(&header_, why)) return false;

    const std::size_t count = std::size_t(header_.chunk_count());
    // The subtraction cannot wrap, because pos lies within bytes that were read. Testing before
    // the resize keeps a damaged header from allocating a table larger than the file could hold.
    if (size_ - pos < 8 * std::uint64_t(count)) return fail(why, "its chunk table is cut short");
    offsets_.resize(count);
    if (!read_at(fd_, pos, offsets_.data(), 8 * count)) return fail(why, std::strerror(errno));
    const std::uint64_t first = pos + 8 * std::uint64_t(count);
    for (std::uint64_t o : offsets_) {
        // No chunk may start inside the header or the table. The upper limit leaves room for the
        // chunk's 8-byte head, and read_stored_chunk relies on it when it subtracts the offset and
        // 8 from the file size.
        if (o < first) return fail(why, "its chunk table is damaged");
        if (o > size_ - 8) return fail(why, "it is cut short (a chunk lies beyond its end)");
    }
    return true;
}

// Gives the chunk's bytes as they are in the file, without inflating them. Needs a successful open
// and an i from 0 to chunk_count - 1, which is not checked here.
bool ExrScanlineFile::read_stored_chunk(int i, std::string* stored, std::string* why) const {
    const std::string chunk = "chunk " + std::to_string(i) + " ";
    char head[8];
    const std::uint64_t at = offsets_[std::size_t(i)];
    if (!read_at(fd_, at, head, 8)) return fail(why, chunk + "cannot be read");
    const std::int32_t y = get_i32(head), size = get_i32(head + 4);
    // A chunk names its own first row, so a table entry that leads to a different chunk is noticed
    // here.
    if (y != header_.data.y0 + i * header_.rows_per_chunk())
        return fail(why, chunk + "is damaged (it names other rows)");
    const std::size_t raw = std::size_t(header_.chunk_rows(i)) * header_.row_bytes();
    // More bytes than the raw rows is damage, since a chunk that does not shrink is stored raw.
    // The sign is tested first because the other two comparisons convert to unsigned.
    if (size < 0 || std::size_t(size) > raw || std::uint64_t(size) > size_ - at - 8)
        return fail(why, chunk + "is damaged (its size)");
    stored->resize(std::size_t(size));
    if (size > 0 && !read_at(fd_, at + 8, &(*stored)[0], std::size_t(size)))
        return fail(why, chunk + "cannot be read");
    return true;
}

// The stored and scratch buffers belong to the caller, so a loop over chunks can reuse their
// memory.
bool ExrScanlineFile::read_chunk(int i, std::vector<unsigned char>* raw, std::string* stored,
                                 std::vector<unsigned char>* scratch, std::string* why) const {
    return read_stored_chunk(i, stored, why) &&
           decode_exr_chunk(header_, i, *stored, raw, scratch, why);
}

bool decode_exr_chunk(const ExrHeader& h, int i, const std::string& stored,
                      std::vector<unsigned char>* raw, std::vector<unsigned char>* scratch,
                      std::string* why) {
    const std::size_t n = std::size_t(h.chunk_rows(i)) * h.row_bytes();
    // Deflate expands at most 1032 times (plus the stream's few bytes of
    // framing): a chunk whose header promises more rows than its bytes can
    // hold is damaged, and refusing it here keeps a damaged header from
    // costing a large allocation per chunk.
    if (stored.size() != n && n > stored.size() * 1032 + 64)
        return fail(why, "chunk " + std::to_string(i) + " is damaged (it does not inflate)");
    raw->resize(n);
    if (stored.size() == n) {  // stored raw
        std::memcpy(raw->data(), stored.data(), n);
        return true;
    }
    // Chunks of raw size have already returned, so what is left must be shorter and the file
    // compressed.
    if (h.compression == ExrCompression::none || stored.size() > n)
        return fail(why, "chunk " + std::to_string(i) + " is damaged (its size)");
    scratch->resize(n);
    unsigned char* t = scratch->data();
    // Goes in as the room available and comes out as the bytes produced. A stream that ends early
    // succeeds with fewer bytes, hence the comparison with n.
    uLongf got = uLongf(n);
    if (::uncompress(t, &got, reinterpret_cast<const Bytef*>(stored.data()),
                     uLong(stored.size())) != Z_OK ||
        got != n)
        return fail(why, "chunk " + std::to_string(i) + " is damaged (it does not inflate)");
    undo_differences(t, n);
    // The first half holds the even bytes, the second half the odd ones (n
    // is even: every value has 2 or 4 bytes).
    const std::size_t half = n / 2;
    unsigned char* out = raw->data();
    const unsigned char* odd = t + half;
    // Interleaves the halves again: 10 13 | 20 25 becomes 10 20 13 25.
    for (std::size_t k = 0; k < half; ++k) {
        out[2 * k] = t[k];
        out[2 * k + 1] = odd[k];
    }
    return true;
}

// The inverse of decode_exr_chunk. For the raw bytes 10 20 13 25 the even half becomes 10, 13 - 10
// + 128 = 131, and the odd half 20 - 13 + 128 = 135, 25 - 20 + 128 = 133. The running sum turns
// these back into 10 13 20 25.
void encode_exr_chunk(ExrCompression c, const unsigned char* raw, std::size_t n,
                      std::vector<unsigned char>* scratch, std::string* stored) {
    // An empty chunk must leave here, because the code below reads raw[0] and raw[1].
    if (c == ExrCompression::none || n == 0) {
        stored->assign(reinterpret_cast<const char*>(raw), n);
        return;
    }
    // The split bytes and their differences in one pass: the even bytes
    // first, each minus the even byte before it, then the odd ones, the
    // first of them minus the last even byte (n is even: every value has 2
    // or 4 bytes).
    const std::size_t half = n / 2;
    const std::size_t bound = ::compressBound(uLong(n));
    // One buffer serves both steps: the first n bytes hold the differences, and the rest is room
    // for the worst case of the compressed stream.
    scratch->resize(n + bound);
    unsigned char* e = scratch->data();
    unsigned char* o = e + half;
    e[0] = raw[0];
    o[0] = static_cast<unsigned char>(raw[1] - raw[n - 2] + 128);
    for (std::size_t k = 1; k < half; ++k) {
        e[k] = static_cast<unsigned char>(raw[2 * k] - raw[2 * k - 2] + 128);
        o[k] = static_cast<unsigned char>(raw[2 * k + 1] - raw[2 * k - 1] + 128);
    }
    unsigned char* packed = e + n;
    uLongf size = uLongf(bound);
    // The comparison must stay strict: a compressed chunk of exactly n bytes would be taken for
    // raw rows when read.
    if (::compress2(packed, &size, e, uLong(n), kExrZipLevel) == Z_OK && size < n)
        stored->assign(reinterpret_cast<const char*>(packed), size);
    else
        stored->assign(reinterpret_cast<const char*>(raw), n);  // raw is no larger
}

// The chunks must already be encoded for the header's compression, one per chunk in row order.
// Only their number is checked, not their content.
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
    // A line order from a source file is dropped and replaced by increasing, which is the order
    // the chunks are written in below.
    for (const ExrAttribute& a : header.attributes)
        if (a.name != "lineOrder") sorted.push_back(&a);
    // sorted keeps only pointers, so this local and the header's attributes must live until the
    // head has been built.
    const ExrAttribute increasing{"lineOrder", "lineOrder", std::string(1, '\0')};
    sorted.push_back(&increasing);
    std::sort(sorted.begin(), sorted.end(),
              [](const ExrAttribute* a, const ExrAttribute* b) { return a->name < b->name; });
    bool long_names = false;
    std::string head(reinterpret_cast<const char*>(kMagic), 4);
    // A plain version 2 for now; the long-names bit is patched in at byte 4 once all names have
    // been seen.
    put_i32(&head, 2);
    for (const ExrAttribute* a : sorted) {
        long_names = long_names || a->name.size() > 31 || a->type.size() > 31;
        head += a->name;
        head += '\0';
        head += a->type;
        head += '\0';
        put_i32(&head, std::int32_t(a->value.size()));
        head += a->value;
    }
    // Channel names sit inside the value of the channels attribute, so the loop above does not see
    // their length.
    for (const ExrChannel& c : header.channels) long_names = long_names || c.name.size() > 31;
    head += '\0';
    if (long_names) {
        const std::int32_t version = std::int32_t(2 | kLongNamesFlag);
        std::memcpy(&head[4], &version, 4);
    }
    // Offsets count from the start of the file, so the head must be complete except for the table
    // itself. With a 400-byte head and 3 chunks the first offset is 424; if that chunk has 100
    // bytes, the next is 424 + 8 + 100 = 532.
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
        // The same first row that read_stored_chunk expects for this index, followed by the stored
        // size; together they are the 8 bytes counted in the offsets.
        put_i32(&prefix, header.data.y0 + int(i) * header.rows_per_chunk());
        put_i32(&prefix, std::int32_t(chunks[i].size()));
        ok = pv::write_all(file.fd(), prefix.data(), 8, &why) &&
             pv::write_all(file.fd(), chunks[i].data(), chunks[i].size(), &why);
    }
    // The commit is reached only when all writes succeeded, so an incomplete file is not renamed
    // over an existing one.
    if (!ok || !file.commit(pv::Durability::unsynced, &why))
        return fail(error, "cannot write '" + path + "': " + why);
    return true;
}

}  // namespace patinova_farm
