// Scanline OpenEXR files as the farm reads and writes them: the tiles the
// renders write and the merged images, read and written chunk by chunk so
// that many threads can decode and encode the chunks of one file at once.
//
// A file is a header (named, typed attributes: the channel list, the data
// and display windows, the compression, ...), a table of chunk offsets and
// the chunks; a chunk holds a block of rows (16 with zip, 1 with zips or no
// compression), each row every channel in the file's channel order (sorted
// by name) with all its values of the row, little-endian, in the channel's
// own type: the chunk's raw bytes. The header is read and written here,
// attribute by attribute as stored, so that a tile's stamp can be added and
// removed while every other attribute stays as the render wrote it. The
// chunks are OpenEXR's work (its core library): it finds them through the
// chunk table, reads them, inflates them to their raw rows and compresses
// the merged image's rows, each chunk on its own, from any thread.
//
// Read: single-part scanline images with compression none, zips or zip and
// channels of any pixel type, not subsampled. Anything else (tiled, deep,
// multi-part files, other compressions) is refused with a text saying what
// the file is. Written: the same kind of file, zip chunks at OpenEXR's
// default level (kExrZipLevel), as the single-machine render writes them.
//
// Thread safety: ExrHeader is a value type. An open ExrScanlineFile may be
// read from any number of threads at once (OpenEXR's reads are positioned
// reads and the chunk functions write only into the caller's buffers); a
// started ExrChunkEncoder may encode from any number of threads at once.
// Functions may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <openexr.h>

#include "tile_grid.h"

namespace patinova_farm {

// zlib level of zip and zips chunks: OpenEXR's default (its 3.1 library
// writes the chunks of the single-machine render at this level).
constexpr int kExrZipLevel = 4;

enum class ExrCompression : std::uint8_t { none = 0, zips = 2, zip = 3 };

struct ExrChannel {
    std::string name;
    int pixel_type = 2;  // 0 uint, 1 half, 2 float
    int bytes = 4;       // of one value: 4, 2, 4
    bool operator==(const ExrChannel& o) const {
        return name == o.name && pixel_type == o.pixel_type;
    }
};

// One header attribute as the file stores it.
struct ExrAttribute {
    std::string name, type, value;
};

struct ExrHeader {
    // Every attribute, the ones below included, in the order read or set.
    std::vector<ExrAttribute> attributes;
    // Decoded from the attributes (set_* keep both in step).
    std::vector<ExrChannel> channels;  // in file order
    ExrCompression compression = ExrCompression::zip;
    TileWindow data, display;  // half-open pixel windows

    // Rows per chunk, chunks of the data window, bytes of one raw row.
    int rows_per_chunk() const { return compression == ExrCompression::zip ? 16 : 1; }
    int chunk_count() const;
    std::size_t row_bytes() const;
    // Rows of chunk i (the last one may be shorter).
    int chunk_rows(int i) const;

    const ExrAttribute* find(const std::string& name) const;
    // The value of a "string" / "int" attribute; "" / fallback when there is none.
    std::string string_attribute(const std::string& name) const;
    int int_attribute(const std::string& name, int fallback) const;
    void set_string(const std::string& name, const std::string& value);
    void set_int(const std::string& name, int value);
    void set_data_window(const TileWindow& w);
    void remove(const std::string& name);
};

// One thread's OpenEXR pipelines and their buffers, reused from chunk to
// chunk (fresh buffers per chunk cost more in page faults than the chunk's
// inflating). Used by one thread at a time; it must not outlive the files
// and encoders it was used with.
class ExrChunkScratch {
  public:
    ExrChunkScratch() = default;
    ~ExrChunkScratch();
    ExrChunkScratch(const ExrChunkScratch&) = delete;
    ExrChunkScratch& operator=(const ExrChunkScratch&) = delete;

  private:
    friend class ExrScanlineFile;
    friend class ExrChunkEncoder;
    exr_const_context_t decoding_ = nullptr, encoding_ = nullptr;
    exr_decode_pipeline_t decoder_{};
    exr_encode_pipeline_t encoder_{};
};

// Reads the header and chunk table of a file, then any of its chunks.
class ExrScanlineFile {
  public:
    ExrScanlineFile() = default;
    ~ExrScanlineFile();
    ExrScanlineFile(const ExrScanlineFile&) = delete;
    ExrScanlineFile& operator=(const ExrScanlineFile&) = delete;

    // False with a text (not an EXR file, a kind of file not read here, a
    // damaged header or chunk table).
    bool open(const std::string& path, std::string* why);
    const ExrHeader& header() const { return header_; }

    // Chunk i as stored (without its row number and size).
    bool read_stored_chunk(int i, std::string* stored, std::string* why) const;
    // Chunk i's raw rows into raw (resized to chunk_rows(i) * row_bytes()),
    // its stored bytes into stored; a chunk whose stored bytes cannot hold
    // the rows its header promises is refused before the rows are allocated.
    bool read_chunk(int i, std::vector<unsigned char>* raw, std::string* stored,
                    ExrChunkScratch* scratch, std::string* why) const;

  private:
    void close();
    bool chunk_info(int i, exr_chunk_info_t* info, std::string* why) const;

    int fd_ = -1;
    std::uint64_t size_ = 0;
    ExrHeader header_;
    exr_context_t exr_ = nullptr;
};

// Compresses raw chunks of an image of a header's layout (channels, data
// window, compression) as OpenEXR stores them.
class ExrChunkEncoder {
  public:
    ExrChunkEncoder() = default;
    ~ExrChunkEncoder();
    ExrChunkEncoder(const ExrChunkEncoder&) = delete;
    ExrChunkEncoder& operator=(const ExrChunkEncoder&) = delete;

    bool start(const ExrHeader& h, std::string* why);
    // The stored bytes of chunk i from its raw rows (chunk_rows(i) *
    // row_bytes() bytes): compressed, or raw when that is no larger.
    bool encode(int i, const unsigned char* raw, ExrChunkScratch* scratch, std::string* stored,
                std::string* why) const;

  private:
    ExrHeader header_;
    exr_context_t exr_ = nullptr;
    exr_chunk_info_t first_{};
};

// Writes header, chunk table and the stored chunks (header.chunk_count() of
// them, in row order) to a temporary file beside the file path resolves to
// (pv::check_write_target: a link is followed to its file; a folder, device
// or FIFO is refused before anything is written) and renames it over that
// file. False with a text on failure, and nothing is left behind.
bool write_exr_file(const std::string& path, const ExrHeader& header,
                    const std::vector<std::string>& chunks, std::string* error);

}  // namespace patinova_farm
