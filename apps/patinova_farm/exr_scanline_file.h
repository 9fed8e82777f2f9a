// Scanline OpenEXR files as the farm reads and writes them: the tiles the
// renders write and the merged images, read and written chunk by chunk so
// that many threads can decode and encode the chunks of one file at once.
//
// A file is a header (named, typed attributes: the channel list, the data
// and display windows, the compression, ...), a table of chunk offsets and
// the chunks; a chunk holds a block of rows (16 with zip, 1 with zips or no
// compression), each row every channel in the file's channel order (sorted
// by name) with all its values of the row, little-endian, in the channel's
// own type. The raw bytes of a chunk are that layout; with zip and zips they
// are stored deflated (zlib) after two reversible steps that make float rows
// compress better: the bytes are split into even and odd positions, then
// each byte is replaced by its difference to the one before. A chunk whose
// deflated form would not be smaller is stored raw.
//
// Read: single-part scanline images with compression none, zips or zip and
// channels of any pixel type, not subsampled. Anything else (tiled, deep,
// multi-part files, other compressions) is refused with a text saying what
// the file is. Written: the same kind of file; at the same zlib level
// (kExrZipLevel, OpenEXR's default) the chunks are the bytes OpenEXR writes
// for the same pixels.
//
// Thread safety: ExrHeader is a value type. An open ExrScanlineFile may be
// read from any number of threads at once (read_chunk reads with pread and
// writes only into the caller's buffers). Functions may be called from any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
    // Chunk i's raw rows into raw (resized to chunk_rows(i) * row_bytes());
    // scratch is the caller's, reused between calls.
    bool read_chunk(int i, std::vector<unsigned char>* raw, std::string* stored,
                    std::vector<unsigned char>* scratch, std::string* why) const;

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    ExrHeader header_;
    std::vector<std::uint64_t> offsets_;
};

// Chunk i's raw rows from its stored bytes (raw resized to the raw size).
bool decode_exr_chunk(const ExrHeader& h, int i, const std::string& stored,
                      std::vector<unsigned char>* raw, std::vector<unsigned char>* scratch,
                      std::string* why);

// The stored bytes of a chunk of `size` raw bytes.
void encode_exr_chunk(ExrCompression c, const unsigned char* raw, std::size_t size,
                      std::vector<unsigned char>* scratch, std::string* stored);

// Writes header, chunk table and the stored chunks (header.chunk_count() of
// them, in row order) to a temporary file beside the file path resolves to
// (pv::check_write_target: a link is followed to its file; a folder, device
// or FIFO is refused before anything is written) and renames it over that
// file. False with a text on failure, and nothing is left behind.
bool write_exr_file(const std::string& path, const ExrHeader& header,
                    const std::vector<std::string>& chunks, std::string* error);

}  // namespace patinova_farm
