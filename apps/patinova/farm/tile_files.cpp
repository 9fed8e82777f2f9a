#include "tile_files.h"

#include <sys/mman.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "exr_scanline_file.h"
#include "parallel_indices.h"

#include "pv/text.h"

namespace patinova_farm {

namespace fs = std::filesystem;

namespace {

// The pixel stamp of tiles of earlier versions (OpenImageIO's SHA-1 of the
// pixels as float in its channel order), which is not checked any more.
constexpr const char* kOldPixelsAttribute = "patinova:pixels_sha1";

using pv::fail;

std::string crc_text(std::uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof(text), "%08x", unsigned(crc));
    return text;
}

// The raw rows of a merged image: mapped directly (a frame of many layers is
// hundreds of MiB) and with large pages where the system gives them, since
// faulting in 4 KiB pages costs more than filling them.
class FrameMemory {
  public:
    explicit FrameMemory(std::size_t bytes) : size_(bytes) {
        void* p =
            ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        ::madvise(p, size_, MADV_HUGEPAGE);
        data_ = static_cast<unsigned char*>(p);
    }
    ~FrameMemory() {
        if (data_) ::munmap(data_, size_);
    }
    FrameMemory(const FrameMemory&) = delete;
    FrameMemory& operator=(const FrameMemory&) = delete;
    unsigned char* data() const { return data_; }

  private:
    std::size_t size_;
    unsigned char* data_ = nullptr;
};

// The outcome of decoding a file: the CRC-32 of its raw pixel data (every
// chunk's raw rows in row order), or why a chunk could not be read.
struct Decoded {
    std::uint32_t crc = 0;
    std::string why;  // empty when every chunk was read
};

// Called for every chunk decoded, from the thread that decoded it; stored
// (the chunk as the file holds it) may be taken.
using ChunkUse = std::function<void(int file, int chunk, const std::vector<unsigned char>& raw,
                                    std::string* stored)>;

// Decodes every chunk of the files, all chunks of all files spread over the
// usable CPUs, and checksums each while its rows are in the cache.
std::vector<Decoded> decode_files(const std::vector<const ExrScanlineFile*>& files,
                                  const ChunkUse& use) {
    std::vector<std::pair<int, int>> items;
    std::vector<std::vector<std::uint32_t>> crcs(files.size());
    for (std::size_t f = 0; f < files.size(); ++f) {
        const int n = files[f]->header().chunk_count();
        crcs[f].resize(std::size_t(n));
        for (int c = 0; c < n; ++c) items.emplace_back(int(f), c);
    }
    struct Scratch {
        std::vector<unsigned char> raw;
        std::string stored;
        ExrChunkScratch exr;
    };
    const int threads = usable_cpus();
    std::vector<Scratch> scratch(static_cast<std::size_t>(threads));
    std::vector<std::string> failed(items.size());
    parallel_indices(int(items.size()), threads, [&](int k, int t) {
        const auto [f, c] = items[std::size_t(k)];
        Scratch& s = scratch[std::size_t(t)];
        if (!files[std::size_t(f)]->read_chunk(c, &s.raw, &s.stored, &s.exr, &failed[std::size_t(k)]))
            return;
        crcs[std::size_t(f)][std::size_t(c)] =
            std::uint32_t(::crc32(0, s.raw.data(), uInt(s.raw.size())));
        if (use) use(f, c, s.raw, &s.stored);
    });
    std::vector<Decoded> out(files.size());
    std::size_t k = 0;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const ExrHeader& h = files[f]->header();
        for (int c = 0; c < h.chunk_count(); ++c, ++k) {
            if (out[f].why.empty()) out[f].why = failed[k];
            const std::size_t size = std::size_t(h.chunk_rows(c)) * h.row_bytes();
            out[f].crc =
                std::uint32_t(::crc32_combine(out[f].crc, crcs[f][std::size_t(c)], z_off_t(size)));
        }
    }
    return out;
}

// The tile file of a task for a side buffer ("" is the main image).
std::string tile_path(const std::string& dir, const FarmTask& task, const std::string& buffer) {
    const std::string main = (fs::path(dir) / task.tile_file).string();
    return buffer.empty() ? main : side_image_path(main, buffer);
}

std::string describe(const FarmTask& t) {
    return t.tile_file + " (tile " + std::to_string(t.tile) + ", pixels " + region_text(t.window) +
           ")";
}

std::string short_hash(const std::string& h) {
    return h.empty() ? "none" : h.substr(0, 12);
}

// Opens one tile file and checks its stamp, size and window.
bool check_header(const std::string& path, const std::string& shown, const JobManifest& m,
                  const FarmTask& task, ExrScanlineFile* file, std::string* why) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return fail(why, shown + " is missing");
    std::string reason;
    if (!file->open(path, &reason)) return fail(why, shown + " cannot be read: " + reason);
    const ExrHeader& h = file->header();
    const std::string inputs = h.string_attribute(kInputsAttribute);
    if (inputs != m.inputs_sha256)
        return fail(why, shown + " was rendered from other inputs (" + short_hash(inputs) +
                             ", this job's are " + short_hash(m.inputs_sha256) + ")");
    const int stamped_task = h.int_attribute(kTaskAttribute, -1);
    if (stamped_task != task.index)
        return fail(why, shown + " belongs to another task (" + std::to_string(stamped_task) + ")");
    const FarmFrame& f = m.frames[std::size_t(task.frame)];
    if (!(h.display == TileWindow{0, 0, f.width, f.height}))
        return fail(why, shown + " has the wrong size: a frame of " +
                             std::to_string(h.display.x1 - h.display.x0) + "x" +
                             std::to_string(h.display.y1 - h.display.y0) + ", the job's frame is " +
                             std::to_string(f.width) + "x" + std::to_string(f.height));
    if (!(h.data == task.window))
        return fail(why, shown + " has the wrong size: it holds pixels " + region_text(h.data) +
                             ", its tile is " + region_text(task.window));
    // (Only a hand-edited manifest names a tile outside the frame.)
    if (h.data.x0 < 0 || h.data.y0 < 0 || h.data.x1 > f.width || h.data.y1 > f.height)
        return fail(why, shown + " has the wrong size: it holds pixels " + region_text(h.data) +
                             ", outside the frame");
    if (h.string_attribute(kPixelsAttribute).empty())
        return fail(why, shown + (h.find(kOldPixelsAttribute)
                                      ? " was stamped by an older patinova, whose pixel checksum "
                                        "this version does not check: render the job again"
                                      : " has no pixel checksum"));
    return true;
}

bool stamp_matches(const Decoded& d, const ExrHeader& h) {
    return d.why.empty() && crc_text(d.crc) == h.string_attribute(kPixelsAttribute);
}

// Whether a tile's decoded pixels match its stamp.
bool check_pixels(const Decoded& d, const ExrHeader& h, const std::string& shown,
                  std::string* why) {
    if (!d.why.empty()) return fail(why, shown + " cannot be read: " + d.why);
    if (!stamp_matches(d, h))
        return fail(why, shown +
                             " was changed after it was rendered (its pixels do not match "
                             "its checksum)");
    return true;
}

// The side buffers a task wrote beside its tile: for "tiles/f0001-t0000.exr"
// and a file "tiles/f0001-t0000.patinova.exr", "patinova".
std::vector<std::string> side_buffers(const std::string& dir, const FarmTask& task) {
    const fs::path main = fs::path(dir) / task.tile_file;
    const std::string prefix = main.stem().string() + ".";
    const std::string ext = main.extension().string();
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(main.parent_path(), ec)) {
        const std::string n = e.path().filename().string();
        if (n.size() > prefix.size() + ext.size() && n.rfind(prefix, 0) == 0 &&
            n.compare(n.size() - ext.size(), ext.size(), ext) == 0)
            names.insert(n.substr(prefix.size(), n.size() - prefix.size() - ext.size()));
    }
    return {names.begin(), names.end()};
}

// A merged image ready to be written.
struct MergedImage {
    ExrHeader header;
    std::vector<std::string> chunks;
};

// Decodes the tiles, which cover the frame, into the frame's rows; *decoded
// gets each tile's outcome. With encode, and when every tile matches its
// stamp, encodes the merged image (the first tile's header without the
// stamp, the frame as its data window) into *out. False with a text only
// when there is no memory for the frame.
bool merge_tiles(const std::vector<const ExrScanlineFile*>& tiles, const ExrHeader& first,
                 int width, int height, bool encode, std::vector<Decoded>* decoded,
                 MergedImage* out, std::string* error) {
    out->header = first;
    for (const char* stamp :
         {kInputsAttribute, kPixelsAttribute, kTaskAttribute, kOldPixelsAttribute})
        out->header.remove(stamp);
    out->header.set_data_window({0, 0, width, height});
    const ExrHeader& h = out->header;
    // A row holds each channel's values of the row in turn.
    std::vector<std::size_t> before;  // bytes per pixel of the channels before each
    std::size_t pixel_bytes = 0;
    for (const ExrChannel& c : h.channels) {
        before.push_back(pixel_bytes);
        pixel_bytes += std::size_t(c.bytes);
    }
    const std::size_t row_bytes = h.row_bytes();
    FrameMemory frame(row_bytes * std::size_t(height));
    if (!frame.data())
        return fail(error, "no memory for a merged image of " + std::to_string(width) + "x" +
                               std::to_string(height) + " pixels of " +
                               std::to_string(h.channels.size()) + " channels");
    unsigned char* rows = frame.data();
    *decoded =
        decode_files(tiles, [&](int t, int c, const std::vector<unsigned char>& raw, std::string*) {
            const ExrHeader& th = tiles[std::size_t(t)]->header();
            const std::size_t tw = std::size_t(th.data.x1 - th.data.x0),
                              x = std::size_t(th.data.x0);
            const int y = th.data.y0 + c * th.rows_per_chunk();
            for (int r = 0; r < th.chunk_rows(c); ++r) {
                const unsigned char* src = raw.data() + std::size_t(r) * th.row_bytes();
                unsigned char* dst = rows + std::size_t(y + r) * row_bytes;
                for (std::size_t k = 0; k < before.size(); ++k) {
                    const std::size_t b = std::size_t(h.channels[k].bytes);
                    std::memcpy(dst + std::size_t(width) * before[k] + x * b, src + tw * before[k],
                                tw * b);
                }
            }
        });
    for (std::size_t t = 0; t < tiles.size(); ++t)
        if (!stamp_matches((*decoded)[t], tiles[t]->header())) encode = false;
    if (!encode) return true;
    ExrChunkEncoder encoder;
    if (!encoder.start(h, error)) return false;
    out->chunks.resize(std::size_t(h.chunk_count()));
    std::vector<std::string> failed(out->chunks.size());
    const int threads = usable_cpus();
    std::vector<ExrChunkScratch> scratch(static_cast<std::size_t>(threads));
    parallel_indices(h.chunk_count(), threads, [&](int c, int t) {
        encoder.encode(c, rows + std::size_t(c) * std::size_t(h.rows_per_chunk()) * row_bytes,
                       &scratch[std::size_t(t)], &out->chunks[std::size_t(c)],
                       &failed[std::size_t(c)]);
    });
    for (const std::string& why : failed)
        if (!why.empty()) return fail(error, why);
    return true;
}

}  // namespace

bool stamp_tile(const std::string& source, const std::string& dest, const std::string& inputs_hash,
                int task, std::string* error) {
    ExrScanlineFile in;
    std::string why;
    if (!in.open(source, &why))
        return fail(error, "cannot read the rendered tile '" + source + "': " + why);
    // The chunks are copied as stored; decoding them gives the checksum.
    std::vector<std::string> chunks(std::size_t(in.header().chunk_count()));
    const Decoded d = decode_files(
        {&in}, [&](int, int c, const std::vector<unsigned char>&, std::string* stored) {
            chunks[std::size_t(c)] = std::move(*stored);
        })[0];
    if (!d.why.empty())
        return fail(error, "cannot read the rendered tile '" + source + "': " + d.why);
    ExrHeader h = in.header();
    h.remove(kOldPixelsAttribute);
    h.set_string(kInputsAttribute, inputs_hash);
    h.set_string(kPixelsAttribute, crc_text(d.crc));
    h.set_int(kTaskAttribute, task);
    return write_exr_file(dest, h, chunks, error);
}

bool tile_done(const std::string& dir, const JobManifest& m, const FarmTask& task, bool pixels,
               std::string* why) {
    ExrScanlineFile file;
    if (!check_header(tile_path(dir, task, ""), task.tile_file, m, task, &file, why)) return false;
    return !pixels ||
           check_pixels(decode_files({&file}, nullptr)[0], file.header(), task.tile_file, why);
}

bool merge_frame(const std::string& dir, const JobManifest& m, int frame,
                 std::vector<std::string>* written, std::string* error) {
    std::vector<const FarmTask*> tasks;
    for (const FarmTask& t : m.tasks)
        if (t.frame == frame) tasks.push_back(&t);
    const FarmFrame& f = m.frames[std::size_t(frame)];
    const std::string output = frame_output_path(dir, f);

    // Every problem of every tile is collected, so one run names them all.
    std::vector<std::string> problems;
    const std::vector<std::string> buffers = side_buffers(dir, *tasks.front());
    std::vector<std::string> kinds{""};
    kinds.insert(kinds.end(), buffers.begin(), buffers.end());

    std::map<std::string, MergedImage> merged;
    for (const std::string& kind : kinds) {
        auto shown_as = [&](const FarmTask& t) {
            return kind.empty() ? describe(t)
                                : fs::relative(tile_path(dir, t, kind), dir).string() + " (tile " +
                                      std::to_string(t.tile) + ", framebuffer \"" + kind + "\")";
        };
        // The tiles whose stamp, size and window are right; the merged image
        // takes its channels from the first of them.
        std::vector<std::string> tile_problems(tasks.size());
        std::vector<std::unique_ptr<ExrScanlineFile>> files;
        std::vector<std::size_t> task_of;
        const ExrHeader* first = nullptr;
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            const FarmTask& t = *tasks[i];
            auto file = std::make_unique<ExrScanlineFile>();
            if (!check_header(tile_path(dir, t, kind), shown_as(t), m, t, file.get(),
                              &tile_problems[i]))
                continue;
            if (first && !(file->header().channels == first->channels)) {
                tile_problems[i] = shown_as(t) + " has other channels than the first tile";
                continue;
            }
            files.push_back(std::move(file));
            task_of.push_back(i);
            if (!first) first = &files.back()->header();
        }
        if (first) {
            std::vector<const ExrScanlineFile*> tiles;
            for (const auto& file : files) tiles.push_back(file.get());
            std::vector<Decoded> decoded;
            MergedImage out;
            std::string why;
            // Encoded only when nothing so far stands in the way of writing it.
            bool encode = problems.empty();
            for (const std::string& p : tile_problems) encode = encode && p.empty();
            if (!merge_tiles(tiles, *first, f.width, f.height, encode, &decoded, &out, &why))
                return fail(error, "cannot merge frame " + std::to_string(frame + 1) + " (" +
                                       output + "): " + why);
            for (std::size_t j = 0; j < tiles.size(); ++j)
                check_pixels(decoded[j], tiles[j]->header(), shown_as(*tasks[task_of[j]]),
                             &tile_problems[task_of[j]]);
            if (!out.chunks.empty()) merged[kind] = std::move(out);
        }
        for (const std::string& p : tile_problems)
            if (!p.empty()) problems.push_back(p);
    }
    if (!problems.empty()) {
        std::string text = "cannot merge frame " + std::to_string(frame + 1) + " (" + output +
                           "): " + std::to_string(problems.size()) + " problem" +
                           (problems.size() == 1 ? "" : "s");
        for (const std::string& p : problems) text += "\n  " + p;
        return fail(error, text);
    }
    written->clear();
    // Framebuffer images first: if the main image fails they are removed again.
    for (std::size_t i = 1; i <= kinds.size(); ++i) {
        const std::string& kind = kinds[i % kinds.size()];
        const std::string path = kind.empty() ? output : side_image_path(output, kind);
        const MergedImage& image = merged[kind];
        if (!write_exr_file(path, image.header, image.chunks, error)) {
            for (const std::string& w : *written) std::remove(w.c_str());
            written->clear();
            return false;
        }
        written->push_back(path);
    }
    return true;
}

}  // namespace patinova_farm
