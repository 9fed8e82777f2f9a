#include "pv/png_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parallel_pieces.h"
#include "pv/srgb_curve.h"

namespace pv {

namespace {

constexpr std::size_t kPieceBytes = std::size_t(256) << 10;
// Largest chunk written; PNG allows up to 2^31 - 1 bytes.
constexpr std::size_t kMaxChunk = std::size_t(1) << 30;
constexpr std::int64_t kMaxDimension = 0x7FFFFFFF;

// One value as a byte: see the header for the two roundings.
inline float prepared(float v) {
    if (!std::isfinite(v)) return 0.0f;
    return std::min(std::max(v, 0.0f), 1.0f);
}

inline unsigned char round_half_away(float v) {
    const float s = prepared(v) * 255.0f;
    const int t = int(s);  // s >= 0: truncation is the floor, s - t is exact
    return static_cast<unsigned char>(t + (s - float(t) >= 0.5f ? 1 : 0));
}

inline unsigned char add_half_truncate(float v) {
    return static_cast<unsigned char>(int(prepared(v) * 255.0f + 0.5f));
}

void row_to_bytes(const float* v, std::size_t n, unsigned char* out) {
    const std::size_t grouped = n & ~std::size_t(3);
    std::size_t i = 0;
#if defined(__SSE2__)
    // The same four at a time: not finite -> 0 (a value is finite when it
    // minus itself is 0), clamp, scale, floor plus 1 from a fraction of 0.5.
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    for (; i + 8 <= grouped; i += 8) {
        __m128i q[2];
        for (int k = 0; k < 2; ++k) {
            __m128 x = _mm_loadu_ps(v + i + 4 * k);
            x = _mm_and_ps(x, _mm_cmpeq_ps(_mm_sub_ps(x, x), zero));
            x = _mm_min_ps(_mm_max_ps(x, zero), one);
            const __m128 s = _mm_mul_ps(x, scale);
            const __m128i t = _mm_cvttps_epi32(s);
            const __m128 up = _mm_cmpge_ps(_mm_sub_ps(s, _mm_cvtepi32_ps(t)), half);
            q[k] = _mm_sub_epi32(t, _mm_castps_si128(up));
        }
        const __m128i words = _mm_packs_epi32(q[0], q[1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
    }
#endif
    for (; i < grouped; ++i) out[i] = round_half_away(v[i]);
    for (; i < n; ++i) out[i] = add_half_truncate(v[i]);
}

// Paeth filter of one row: filter type byte, then each byte minus the
// predictor from its left (a), upper (b) and upper-left (c) neighbours;
// `up` is a row of zeros above the first row.
void paeth_row(const unsigned char* row, const unsigned char* up, std::size_t n, int bpp,
               unsigned char* out) {
    out[0] = 4;
    ++out;
    const std::size_t first = std::min(n, std::size_t(bpp));
    for (std::size_t i = 0; i < first; ++i) out[i] = static_cast<unsigned char>(row[i] - up[i]);
    for (std::size_t i = first; i < n; ++i) {
        const int a = row[i - bpp], b = up[i], c = up[i - bpp];
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        const int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        out[i] = static_cast<unsigned char>(row[i] - pred);
    }
}

int pixel_stride(const PngImage& image) {
    return image.pixel_stride > 0 ? image.pixel_stride : image.channels;
}

// Row y as bytes, through the sRGB curve first when asked (in `scratch`,
// one row of floats).
void image_row(const PngImage& image, int y, std::vector<float>* scratch, unsigned char* out) {
    const std::size_t n = std::size_t(image.width) * std::size_t(image.channels);
    const std::size_t stride = std::size_t(pixel_stride(image));
    const float* v = image.pixels + std::size_t(y) * std::size_t(image.width) * stride;
    if (stride != std::size_t(image.channels)) {
        // The row's pixels gathered first, so they round as a packed row.
        scratch->resize(n);
        for (std::size_t x = 0; x < std::size_t(image.width); ++x)
            for (std::size_t c = 0; c < std::size_t(image.channels); ++c)
                (*scratch)[x * std::size_t(image.channels) + c] = v[x * stride + c];
        v = scratch->data();
    }
    if (image.srgb_curve) {
        if (v != scratch->data()) scratch->assign(v, v + n);
        linear_to_srgb_colours(scratch->data(), std::size_t(image.width), image.channels);
        v = scratch->data();
    }
    if (image.bits == 16) {
        // Big-endian 16-bit values, rounded to nearest.
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned q = unsigned(prepared(v[i]) * 65535.0f + 0.5f);
            out[2 * i] = static_cast<unsigned char>(q >> 8);
            out[2 * i + 1] = static_cast<unsigned char>(q & 0xffu);
        }
        return;
    }
    row_to_bytes(v, n, out);
}

// Bytes per pixel and per row of the stored image.
std::size_t pixel_bytes(const PngImage& image) {
    return std::size_t(image.channels) * std::size_t(image.bits / 8);
}

struct Piece {
    std::vector<unsigned char> deflated;
    uLong adler = 1;
    uLong length = 0;  // filtered bytes
    bool ok = false;
};

// Rows y0 <= y < y1 converted, filtered and deflated on their own: raw
// deflate fed a few rows at a time, ended by a sync flush (an empty stored
// block, so the next piece starts on a byte boundary) or, for the last
// piece, by the final block. Run-length matching only looks one byte back,
// so a piece loses nothing by not seeing the one before.
void encode_piece(const PngImage& image, int y0, int y1, bool last, Piece* piece) {
    const std::size_t n = std::size_t(image.width) * pixel_bytes(image);
    const std::size_t stride = n + 1;
    const int batch = int(std::max<std::size_t>(1, (std::size_t(32) << 10) / stride));
    std::vector<unsigned char> rows(2 * n, 0);
    unsigned char* up = rows.data();
    unsigned char* cur = rows.data() + n;
    std::vector<float> scratch;
    if (y0 > 0) image_row(image, y0 - 1, &scratch, up);
    std::vector<unsigned char> filtered(std::size_t(std::min(batch, y1 - y0)) * stride);

    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) return;
    // Room for a quarter of the rows (rendered images shrink far more); the
    // loop below grows it when a noisy piece needs more.
    piece->deflated.resize(std::size_t(y1 - y0) * stride / 4 + 1024);
    z.next_out = piece->deflated.data();
    z.avail_out = uInt(piece->deflated.size());
    bool ok = true;
    for (int y = y0; y < y1 && ok;) {
        const int end = std::min(y1, y + batch);
        unsigned char* f = filtered.data();
        for (; y < end; ++y, f += stride) {
            image_row(image, y, &scratch, cur);
            paeth_row(cur, up, n, int(pixel_bytes(image)), f);
            std::swap(up, cur);
        }
        const std::size_t size = std::size_t(f - filtered.data());
        piece->adler = adler32_z(piece->adler, filtered.data(), size);
        piece->length += uLong(size);
        z.next_in = filtered.data();
        z.avail_in = uInt(size);
        const bool final_rows = y == y1;
        const int flush = !final_rows ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
        for (;;) {
            const int r = deflate(&z, flush);
            if (r == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            // Done with these rows: all taken in (and, at the end, the final
            // block written or the flush complete with room left).
            if (flush == Z_NO_FLUSH ? z.avail_in == 0
                                    : (last ? r == Z_STREAM_END : z.avail_out > 0))
                break;
            // Out of room: grow and go on.
            const std::size_t used = piece->deflated.size() - z.avail_out;
            piece->deflated.resize(2 * piece->deflated.size());
            z.next_out = piece->deflated.data() + used;
            z.avail_out = uInt(piece->deflated.size() - used);
        }
    }
    const std::size_t used = piece->deflated.size() - z.avail_out;
    deflateEnd(&z);
    piece->deflated.resize(used);
    piece->ok = ok;
}

void put32(std::vector<unsigned char>* out, std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24),
                                static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    out->insert(out->end(), b, b + 4);
}

// A chunk: length, type, data, CRC of type and data.
void put_chunk(std::vector<unsigned char>* out, const char* type, const unsigned char* data,
               std::size_t size) {
    put32(out, std::uint32_t(size));
    const std::size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    if (size > 0) out->insert(out->end(), data, data + size);
    put32(out, std::uint32_t(crc32_z(0, out->data() + start, size + 4)));
}

void put_chunk(std::vector<unsigned char>* out, const char* type,
               const std::vector<unsigned char>& data) {
    put_chunk(out, type, data.data(), data.size());
}

std::vector<unsigned char> be32s(std::initializer_list<std::uint32_t> values) {
    std::vector<unsigned char> v;
    for (std::uint32_t x : values) put32(&v, x);
    return v;
}

void put_text(std::vector<unsigned char>* out, const char* key, const char* value) {
    std::vector<unsigned char> t(key, key + std::strlen(key) + 1);  // with its 0
    t.insert(t.end(), value, value + std::strlen(value));
    put_chunk(out, "tEXt", t);
}

// One zlib stream in IDAT chunks of at most kMaxChunk bytes.
struct IdatWriter {
    std::vector<unsigned char>* out;
    std::vector<unsigned char> pending;
    void add(const unsigned char* data, std::size_t size) {
        while (size > 0) {
            const std::size_t take = std::min(size, kMaxChunk - pending.size());
            pending.insert(pending.end(), data, data + take);
            data += take;
            size -= take;
            if (pending.size() == kMaxChunk) flush();
        }
    }
    void flush() {
        if (!pending.empty()) put_chunk(out, "IDAT", pending);
        pending.clear();
    }
};

}  // namespace

bool encode_png(const PngImage& image, const PngEncoding& encoding,
                std::vector<unsigned char>* bytes, std::string* why) {
    auto fail = [why](const char* text) {
        if (why) *why = text;
        return false;
    };
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0)
        return fail("empty image");
    if (image.bits != 8 && image.bits != 16) return fail("a PNG holds 8 or 16 bits per value");
    if (image.bits == 16 ? image.channels != 1
                         : (image.channels != 1 && image.channels != 3 && image.channels != 4))
        return fail(image.bits == 16 ? "a 16-bit PNG holds 1 (grey) channel"
                                     : "a PNG holds 1 (grey), 3 (RGB) or 4 (RGBA) channels");
    if (image.srgb_curve && image.channels < 3) return fail("the sRGB curve applies to colours");
    if (image.pixel_stride < 0 || (image.pixel_stride > 0 && image.pixel_stride < image.channels))
        return fail("a pixel stride shorter than a pixel");
    const std::int64_t row_bytes = std::int64_t(image.width) * std::int64_t(pixel_bytes(image));
    if (image.width > kMaxDimension || image.height > kMaxDimension ||
        row_bytes + 1 > std::int64_t(0x7FFFFFFF))
        return fail("the image is too large for a PNG");

    const std::size_t stride = std::size_t(row_bytes) + 1;
    // zlib counts its output room in 32 bits: at most 1 GiB of rows per
    // piece (or one row).
    const std::size_t most = std::max<std::size_t>(1, kMaxChunk / stride);
    const std::size_t wanted = encoding.piece_rows > 0
                                   ? std::size_t(encoding.piece_rows)
                                   : std::max<std::size_t>(1, kPieceBytes / stride);
    const int rows = int(std::min({wanted, most, std::size_t(image.height)}));
    const std::size_t count = (std::size_t(image.height) + rows - 1) / std::size_t(rows);
    std::vector<Piece> pieces(count);
    for_each_piece(count, [&](std::size_t i) {
        const int y0 = int(i) * rows;
        const int y1 = int(std::min<std::int64_t>(image.height, std::int64_t(y0) + rows));
        encode_piece(image, y0, y1, i + 1 == count, &pieces[i]);
    });
    uLong adler = 1;
    std::size_t deflated = 0;
    for (const Piece& p : pieces) {
        if (!p.ok) return fail("compression failed");
        adler = adler32_combine(adler, p.adler, z_off_t(p.length));
        deflated += p.deflated.size();
    }

    std::vector<unsigned char>& out = *bytes;
    out.clear();
    out.reserve(deflated + deflated / kMaxChunk * 12 + 256);
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), kSignature, kSignature + 8);
    std::vector<unsigned char> ihdr =
        be32s({std::uint32_t(image.width), std::uint32_t(image.height)});
    const unsigned char colour_type = image.channels == 4 ? 6 : (image.channels == 3 ? 2 : 0);
    ihdr.insert(ihdr.end(), {static_cast<unsigned char>(image.bits), colour_type, 0, 0, 0});
    put_chunk(&out, "IHDR", ihdr);
    if (image.color_space == PngColorSpace::srgb) {
        put_chunk(&out, "gAMA", be32s({45455}));
        const unsigned char intent = 3;  // absolute colorimetric
        put_chunk(&out, "sRGB", &intent, 1);
        put_chunk(&out, "cHRM", be32s({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000}));
    } else if (image.color_space == PngColorSpace::linear) {
        put_chunk(&out, "gAMA", be32s({100000}));
    }
    std::vector<unsigned char> offs = be32s({std::uint32_t(image.x), std::uint32_t(image.y)});
    offs.push_back(0);  // unit: pixels
    put_chunk(&out, "oFFs", offs);
    if (image.color_space != PngColorSpace::unstated)
        put_text(&out, "oiio:ColorSpace",
                 image.color_space == PngColorSpace::srgb ? "sRGB" : "linear");

    IdatWriter idat{&out, {}};
    const unsigned char header[2] = {0x78, 0x01};  // deflate, 32 KiB window, fastest
    idat.add(header, 2);
    for (Piece& p : pieces) {
        idat.add(p.deflated.data(), p.deflated.size());
        std::vector<unsigned char>().swap(p.deflated);
    }
    const std::vector<unsigned char> check = be32s({std::uint32_t(adler)});
    idat.add(check.data(), check.size());
    idat.flush();
    put_chunk(&out, "IEND", nullptr, 0);
    return true;
}

bool write_png_file(const std::string& file, const PngImage& image, std::string* why) {
    std::vector<unsigned char> bytes;
    if (!encode_png(image, PngEncoding{}, &bytes, why)) return false;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (why) *why = std::string("cannot create the file: ") + std::strerror(errno);
        return false;
    }
    const unsigned char* p = bytes.data();
    std::size_t left = bytes.size();
    int error = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        p += n;
        left -= std::size_t(n);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(file.c_str());
        if (why) *why = std::string("cannot write the file: ") + std::strerror(error);
        return false;
    }
    return true;
}

}  // namespace pv
