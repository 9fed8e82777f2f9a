/*
 * Judges whether an image of a given size is plausible before anyone relies on it. One check
 * compares the size with the length of the PNG file said to hold it, the other with a fixed pixel
 * limit and then with the memory the system and the process limits leave. Both return false to
 * refuse, with a text when error is not null.
 */
#include "pv/pixel_budget.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include <sys/resource.h>

namespace pv {

std::uint64_t available_memory_bytes() {
    // Starting from the largest value means that a source which cannot be read sets no bound; each
    // one that can be read may only lower the result.
    std::uint64_t avail = std::numeric_limits<std::uint64_t>::max();
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit) {
        if (key == "MemAvailable:") {
            avail = kib * 1024;
            break;
        }
    }
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit rl {};
        if (::getrlimit(resource, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY &&
            std::uint64_t(rl.rlim_cur) < avail)
            avail = std::uint64_t(rl.rlim_cur);
    }
    return avail;
}

namespace {

// One decimal is kept: 1610612736 bytes reads "1.5 GiB".
std::string gib_text(std::uint64_t bytes) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f GiB", double(bytes) / double(std::uint64_t(1) << 30));
    return buf;
}

}  // namespace

bool check_file_holds_pixels(const std::string& path, std::int64_t width, std::int64_t height,
                             int channels, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    char magic[8] = {};
    in.read(magic, 8);
    static const char kPng[8] = {char(0x89), 'P', 'N', 'G', '\r', '\n', char(0x1A), '\n'};
    // True here means "no objection", not "a valid PNG": a file that is unreadable, shorter than 8
    // bytes or of another format cannot be judged by this rule.
    if (!in || std::memcmp(magic, kPng, 8) != 0 || width <= 0 || height <= 0 || channels <= 0)
        return true;
    in.seekg(0, std::ios::end);
    const std::uint64_t file_bytes = std::uint64_t(in.tellg());
    // Rows: a filter byte and at least a bit per sample; deflate's largest
    // expansion is 1032 to 1 (258-byte matches in 2 bits each), plus room
    // for the last block.
    const long double least =
        (1.0L + std::ceil(static_cast<long double>(width) * channels / 8.0L)) * height;
    // Example: 1000 x 1000 with 3 channels needs at least (1 + 375) * 1000 = 376000 bytes
    // unpacked. A 300-byte file can give at most 310624, so it is refused; a 400-byte file can
    // give 413824 and passes.
    const long double most = 1032.0L * static_cast<long double>(file_bytes) + 1024.0L;
    if (least <= most) return true;
    if (error)
        *error = std::to_string(width) + " x " + std::to_string(height) +
                 " pixels cannot be in a " + std::to_string(file_bytes) + "-byte PNG file";
    return false;
}

bool check_pixel_budget(std::int64_t width, std::int64_t height, std::uint64_t bytes_per_pixel,
                        std::string* error) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // Must come before the casts to unsigned below, which would turn a negative size into a huge
    // one and give the wrong message.
    if (width <= 0 || height <= 0) {
        if (error) *error = size + " is not an image size";
        return false;
    }
    // Both are below 2^63, so the product of two values at or below the
    // limit cannot overflow; larger ones are refused before multiplying.
    if (std::uint64_t(width) > kMaxImagePixels || std::uint64_t(height) > kMaxImagePixels ||
        std::uint64_t(width) * std::uint64_t(height) > kMaxImagePixels) {
        if (error)
            *error =
                size + " is more than the limit of " + std::to_string(kMaxImagePixels) + " pixels";
        return false;
    }
    const std::uint64_t need = std::uint64_t(width) * std::uint64_t(height) * bytes_per_pixel;
    const std::uint64_t avail = available_memory_bytes();
    if (need > avail) {
        if (error)
            *error = size + " needs " + gib_text(need) + " of memory, more than the " +
                     gib_text(avail) + " available";
        return false;
    }
    return true;
}

}  // namespace pv
