/*
 * Stamps rendered tiles, checks them and merges a frame's tiles into its images through
 * OpenImageIO. stamp_tile stores the inputs hash, the task index and a hash of the float pixels as
 * attributes in the tile. check_tile later compares those stamps and the pixel windows with the
 * job manifest, for tile_done as well as for merge_frame. merge_frame writes output only once
 * every tile of every buffer has passed. Each image is written under a temporary name and then
 * renamed into place.
 */
#include "tile_files.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <OpenImageIO/parallel.h>

namespace patinova_farm {

namespace fs = std::filesystem;

namespace {

// Atomic because several threads may ask for a temporary name at once; the process id in the name
// keeps processes apart.
std::atomic<unsigned> g_counter{0};

// Returns false so that callers can write "return fail(...)"; error must not be null.
bool fail(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

// For "out/a.exr" in process 123 the first name is "out/.a.tmp-123-0.exr". It stays in the same
// folder, so the rename does not cross file systems, and the leading dot keeps side_buffers from
// taking it for a buffer of the tile.
std::string temp_beside(const std::string& path) {
    const fs::path p(path);
    // The extension stays last, so OpenImageIO picks the format from it.
    return (p.parent_path() / ("." + p.stem().string() + ".tmp-" + std::to_string(::getpid()) +
                               "-" + std::to_string(g_counter++) + p.extension().string()))
        .string();
}

// Reads a file's image description and, with pixels, its pixels as float into *buf,
// directly (no image cache, so a file replaced meanwhile is read afresh).
bool read_file(const std::string& path, bool pixels, OIIO::ImageSpec* image_desc,
               OIIO::ImageBuf* buf, std::string* why) {
    auto in = OIIO::ImageInput::open(path);
    if (!in) return fail(why, OIIO::geterror());
    *image_desc = in->spec();
    // Without pixels only the header has been read and *buf is left untouched.
    if (!pixels) return true;
    OIIO::ImageSpec fs = *image_desc;
    fs.set_format(OIIO::TypeDesc::FLOAT);
    // Per-channel formats would take precedence over the single float format set above, and the
    // buffer must hold plain floats for read_image.
    fs.channelformats.clear();
    *buf = OIIO::ImageBuf(fs, OIIO::InitializePixels::No);
    if (!in->read_image(0, 0, 0, fs.nchannels, OIIO::TypeDesc::FLOAT, buf->localpixels()))
        return fail(why, in->geterror());
    return true;
}

// The block size of 64 rows is part of the result: another value gives another hash for the same
// pixels, and tiles stamped before would no longer match.
std::string pixel_hash(const OIIO::ImageBuf& buf) {
    // Blocks of scanlines are hashed in parallel, then the block hashes.
    return OIIO::ImageBufAlgo::computePixelHashSHA1(buf, "", {}, 64, 0);
}

// Pixels are stored as float, the type they were hashed in, so reading the file back gives the
// values that were stamped. A failed write or rename removes the temporary file and leaves
// whatever was at path as it was.
bool write_renamed(OIIO::ImageBuf& buf, const std::string& path, std::string* error) {
    const std::string temp = temp_beside(path);
    if (!buf.write(temp, OIIO::TypeDesc::FLOAT)) {
        std::remove(temp.c_str());
        return fail(error, "cannot write '" + path + "': " + buf.geterror());
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        std::remove(temp.c_str());
        return fail(error, "cannot write '" + path + "': " + ec.message());
    }
    return true;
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

// Opens and checks one tile file; on success the pixels are in *buf.
bool check_tile(const std::string& path, const std::string& shown, const JobManifest& m,
                const FarmTask& task, bool check_pixels, OIIO::ImageBuf* buf, std::string* why) {
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined is reported as
    // missing too.
    if (!fs::is_regular_file(path, ec)) return fail(why, shown + " is missing");
    OIIO::ImageSpec s;
    std::string reason;
    if (!read_file(path, false, &s, buf, &reason))
        return fail(why, shown + " cannot be read: " + reason);
    const std::string inputs = s.get_string_attribute(kInputsAttribute);
    if (inputs != m.inputs_sha256)
        return fail(why, shown + " was rendered from other inputs (" + short_hash(inputs) +
                             ", this job's are " + short_hash(m.inputs_sha256) + ")");
    // A file without the attribute yields -1, which matches no task index from 0 up.
    if (s.get_int_attribute(kTaskAttribute, -1) != task.index)
        return fail(why, shown + " belongs to another task (" +
                             std::to_string(s.get_int_attribute(kTaskAttribute, -1)) + ")");
    const FarmFrame& f = m.frames[std::size_t(task.frame)];
    // The full (display) window must be the whole frame with its origin at 0,0, because the merge
    // pastes tiles by their frame pixel positions.
    if (s.full_width != f.width || s.full_height != f.height || s.full_x != 0 || s.full_y != 0)
        return fail(why, shown + " has the wrong size: a frame of " + std::to_string(s.full_width) +
                             "x" + std::to_string(s.full_height) + ", the job's frame is " +
                             std::to_string(f.width) + "x" + std::to_string(f.height));
    // Turns origin and size into a half-open window: x 64 with width 32 gives 64 to 96.
    const TileWindow got{s.x, s.y, s.x + s.width, s.y + s.height};
    if (!(got == task.window))
        return fail(why, shown + " has the wrong size: it holds pixels " + region_text(got) +
                             ", its tile is " + region_text(task.window));
    // Up to here only the header was read, so damaged or altered pixels go unnoticed when
    // check_pixels is false.
    if (!check_pixels) return true;
    // Reads the header into s again, so the pixels and the checksum they are compared with come
    // from the same opening of the file.
    if (!read_file(path, true, &s, buf, &reason))
        return fail(why, shown + " cannot be read: " + reason);
    if (pixel_hash(*buf) != s.get_string_attribute(kPixelsAttribute))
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
    // If the folder cannot be opened, the loop does not run and the tile counts as having no side
    // buffers.
    for (const auto& e : fs::directory_iterator(main.parent_path(), ec)) {
        const std::string n = e.path().filename().string();
        // The strict size test demands a non-empty buffer name. For "f0001-t0000.exr" the prefix
        // has 12 characters and the extension 4; the main tile's own 15 are too few, while
        // "f0001-t0000.patinova.exr" has 24 and leaves 8 for the name.
        if (n.size() > prefix.size() + ext.size() && n.rfind(prefix, 0) == 0 &&
            n.compare(n.size() - ext.size(), ext.size(), ext) == 0)
            names.insert(n.substr(prefix.size(), n.size() - prefix.size() - ext.size()));
    }
    return {names.begin(), names.end()};
}

}  // namespace

// Reads source as float, hashes its pixels, adds the three attributes check_tile looks for and
// writes the result to dest. The source file is not removed.
bool stamp_tile(const std::string& source, const std::string& dest, const std::string& inputs_hash,
                int task, std::string* error) {
    OIIO::ImageBuf buf;
    OIIO::ImageSpec image_desc;
    std::string why;
    if (!read_file(source, true, &image_desc, &buf, &why))
        return fail(error, "cannot read the rendered tile '" + source + "': " + why);
    const std::string hash = pixel_hash(buf);
    buf.specmod().attribute(kInputsAttribute, inputs_hash);
    buf.specmod().attribute(kPixelsAttribute, hash);
    buf.specmod().attribute(kTaskAttribute, task);
    return write_renamed(buf, dest, error);
}

// True when the main tile passes check_tile; side buffers are not looked at here, only in
// merge_frame.
bool tile_done(const std::string& dir, const JobManifest& m, const FarmTask& task,
               bool check_pixels, std::string* why) {
    OIIO::ImageBuf buf;
    return check_tile(tile_path(dir, task, ""), task.tile_file, m, task, check_pixels, &buf, why);
}

bool merge_frame(const std::string& dir, const JobManifest& m, int frame,
                 std::vector<std::string>* written, std::string* error) {
    std::vector<const FarmTask*> tasks;
    for (const FarmTask& t : m.tasks)
        if (t.frame == frame) tasks.push_back(&t);
    const FarmFrame& f = m.frames[std::size_t(frame)];

    // Every problem of every tile is collected, so one run names them all.
    std::vector<std::string> problems;
    // The first task decides which buffers the frame has; a tile lacking one of them is then
    // reported as missing by check_tile.
    const std::vector<std::string> buffers = side_buffers(dir, *tasks.front());
    std::vector<std::string> kinds{""};
    kinds.insert(kinds.end(), buffers.begin(), buffers.end());

    std::map<std::string, std::unique_ptr<OIIO::ImageBuf>> merged;
    for (const std::string& kind : kinds) {
        auto shown_as = [&](const FarmTask& t) {
            return kind.empty() ? describe(t)
                                : fs::relative(tile_path(dir, t, kind), dir).string() + " (tile " +
                                      std::to_string(t.tile) + ", framebuffer \"" + kind + "\")";
        };
        // The merged image takes its channels from the first readable tile.
        std::unique_ptr<OIIO::ImageBuf> out;
        // Unreadable tiles are skipped silently here, since check_tile reports them below.
        for (const FarmTask* t : tasks) {
            OIIO::ImageSpec s;
            OIIO::ImageBuf none;
            std::string why;
            if (!read_file(tile_path(dir, *t, kind), false, &s, &none, &why)) continue;
            OIIO::ImageSpec image_desc(f.width, f.height, s.nchannels, OIIO::TypeDesc::FLOAT);
            image_desc.channelnames = s.channelnames;
            image_desc.alpha_channel = s.alpha_channel;
            image_desc.z_channel = s.z_channel;
            const std::string compression = s.get_string_attribute("compression");
            if (!compression.empty()) image_desc.attribute("compression", compression);
            out = std::make_unique<OIIO::ImageBuf>(image_desc, OIIO::InitializePixels::Yes);
            break;
        }
        // Tiles are read and checked in parallel, and pasted one at a time.
        std::vector<std::string> tile_problems(tasks.size());
        std::mutex paste_lock;
        // Each call writes only its own slot of tile_problems, so the slots need no lock and the
        // report follows task order whatever the thread timing. The lock guards the shared image.
        OIIO::parallel_for(0, int(tasks.size()), [&](int i) {
            const FarmTask& t = *tasks[std::size_t(i)];
            const std::string shown = shown_as(t);
            OIIO::ImageBuf tile;
            std::string& why = tile_problems[std::size_t(i)];
            if (!check_tile(tile_path(dir, t, kind), shown, m, t, true, &tile, &why)) return;
            std::lock_guard<std::mutex> lock(paste_lock);
            if (!out || tile.spec().channelnames != out->spec().channelnames) {
                why = shown + " has other channels than the first tile";
                return;
            }
            // The data window is in frame pixels already: no offset.
            if (!OIIO::ImageBufAlgo::paste(*out, 0, 0, 0, 0, tile, {}, 1))
                why = shown + " could not be pasted: " + out->geterror();
        });
        for (const std::string& p : tile_problems)
            if (!p.empty()) problems.push_back(p);
        // If no header was readable, out stays null, but then each tile has left a problem, so the
        // function returns before merged[kind] is dereferenced.
        if (out) merged[kind] = std::move(out);
    }
    if (!problems.empty()) {
        std::string text = "cannot merge frame " + std::to_string(frame + 1) + " (" + f.output +
                           "): " + std::to_string(problems.size()) + " problem" +
                           (problems.size() == 1 ? "" : "s");
        for (const std::string& p : problems) text += "\n  " + p;
        return fail(error, text);
    }
    // Cleared only now: when tiles have problems, the caller's list keeps its contents.
    written->clear();
    // Framebuffer images first: if the main image fails they are removed again.
    for (std::size_t i = 1; i <= kinds.size(); ++i) {
        // The modulo moves the main image, at index 0, to the end: with three kinds, i = 1, 2, 3
        // picks 1, 2, 0.
        const std::string& kind = kinds[i % kinds.size()];
        const std::string path = kind.empty() ? f.output : side_image_path(f.output, kind);
        if (!write_renamed(*merged[kind], path, error)) {
            for (const std::string& w : *written) std::remove(w.c_str());
            written->clear();
            return false;
        }
        written->push_back(path);
    }
    return true;
}

}  // namespace patinova_farm
