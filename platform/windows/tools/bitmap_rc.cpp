// pv_bitmap_rc: the resource compiler's part for bitmap resources, as the
// build of a plug-in needs it on this platform.
//
//   pv_bitmap_rc OUTPUT.inc NAME_141.bmp NAME_143.bmp ...
//
// Each input is a bitmap file (BITMAPFILEHEADER, 40-byte BITMAPINFOHEADER,
// pixel rows; 24 or 32 bits per pixel, uncompressed). Its resource id is the
// number at the end of its file name. Like the resource compiler, the tool
// keeps what a bitmap resource holds: the info header and the rows, without
// the 14-byte file header. The output is C++ source to be included inside a
// namespace: one byte array per bitmap and
//
//   kDibResources      the PvDibResource entries, ordered by id
//   kDibResourceCount  their number
//
// Every fault (unreadable file, wrong header, size that does not match its
// rows, a name without id, an id given twice) is reported with the file's
// name, exit status 1, and the output is left as it was.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pv/write_target.h"

namespace {

std::uint32_t u32(const std::vector<unsigned char>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t u16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// The resource id from the digits that end the file's stem ("picture_141.bmp").
bool id_of(const std::string& path, unsigned* id) {
    std::string stem = path.substr(path.find_last_of('/') + 1);
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos) stem.resize(dot);
    std::size_t start = stem.size();
    while (start > 0 && stem[start - 1] >= '0' && stem[start - 1] <= '9') --start;
    if (start == stem.size() || stem.size() - start > 5) return false;
    *id = static_cast<unsigned>(std::stoul(stem.substr(start)));
    return *id > 0 && *id < 65536;
}

// The resource bytes of a bitmap file, or false with the reason.
bool read_dib(const std::string& path, std::vector<unsigned char>* dib, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = "cannot be read";
        return false;
    }
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        *why = "is not a bitmap file (no \"BM\" file header)";
        return false;
    }
    if (u32(b, 2) != b.size()) {
        *why = "has a file header size of " + std::to_string(u32(b, 2)) + " bytes, but " +
               std::to_string(b.size()) + " bytes";
        return false;
    }
    if (u32(b, 10) != 54 || u32(b, 14) != 40) {
        *why = "does not have a 40-byte info header right after the file header";
        return false;
    }
    const std::int32_t width = static_cast<std::int32_t>(u32(b, 18));
    const std::int32_t height = static_cast<std::int32_t>(u32(b, 22));
    const unsigned planes = u16(b, 26), bits = u16(b, 28), compression = u32(b, 30);
    if (planes != 1 || (bits != 24 && bits != 32) || compression != 0) {
        *why = "is not an uncompressed 24- or 32-bit bitmap";
        return false;
    }
    if (width <= 0 || width > 65536 || height == 0 || height < -65536 || height > 65536) {
        *why = "has a width or height out of range";
        return false;
    }
    const std::size_t stride = (static_cast<std::size_t>(width) * bits / 8 + 3) / 4 * 4;
    const std::size_t rows = stride * static_cast<std::size_t>(height < 0 ? -height : height);
    if (b.size() != 54 + rows) {
        *why = "holds " + std::to_string(b.size() - 54) + " bytes of pixels where its " +
               std::to_string(width) + " x " + std::to_string(height) + " rows need " +
               std::to_string(rows);
        return false;
    }
    dib->assign(b.begin() + 14, b.end());
    return true;
}

void write_bytes(std::ostringstream& out, const std::vector<unsigned char>& bytes) {
    std::size_t column = 0;
    out << "    \"";
    for (unsigned char c : bytes) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out << c;
            column += 1;
        } else {
            // Always three digits, so that a digit after it stays a digit.
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out << esc;
            column += 4;
        }
        if (column >= 96) {
            out << "\"\n    \"";
            column = 0;
        }
    }
    out << "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pv_bitmap_rc OUTPUT.inc BITMAP_ID.bmp ...\n");
        return 2;
    }
    const std::string output = argv[1];
    std::map<unsigned, std::vector<unsigned char>> dibs;
    for (int i = 2; i < argc; ++i) {
        const std::string path = argv[i];
        unsigned id = 0;
        if (!id_of(path, &id)) {
            std::fprintf(stderr, "pv_bitmap_rc: %s: the file name does not end in a resource id\n",
                         path.c_str());
            return 1;
        }
        if (dibs.count(id) != 0) {
            std::fprintf(stderr, "pv_bitmap_rc: %s: resource id %u is given twice\n", path.c_str(),
                         id);
            return 1;
        }
        std::string why;
        if (!read_dib(path, &dibs[id], &why)) {
            std::fprintf(stderr, "pv_bitmap_rc: %s %s\n", path.c_str(), why.c_str());
            return 1;
        }
    }

    std::ostringstream out;
    out << "// Generated by pv_bitmap_rc from " << dibs.size() << " bitmap files; do not edit.\n";
    for (const auto& d : dibs) {
        out << "const unsigned char kDib" << d.first << "[] =\n";
        write_bytes(out, d.second);
        out << ";\n";
    }
    if (dibs.empty()) {
        out << "const PvDibResource* const kDibResources = nullptr;\n";
    } else {
        out << "const PvDibResource kDibResources[] = {\n";
        for (const auto& d : dibs)
            out << "    {" << d.first << ", kDib" << d.first << ", " << d.second.size() << "},\n";
        out << "};\n";
    }
    out << "const int kDibResourceCount = " << dibs.size() << ";\n";

    // Written under a temporary name beside the file that is replaced and
    // renamed: a failed run leaves the old output, a link stays a link, and a
    // folder, a device or a FIFO under the name is refused.
    std::string target, why;
    if (!pv::check_write_target(output, &target, &why)) {
        std::fprintf(stderr, "pv_bitmap_rc: %s: cannot be written (%s)\n", output.c_str(),
                     why.c_str());
        return 1;
    }
    const std::string temp = target + ".tmp";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f << out.str();
        if (!f.flush()) {
            std::fprintf(stderr, "pv_bitmap_rc: %s: cannot be written\n", temp.c_str());
            std::remove(temp.c_str());
            return 1;
        }
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "pv_bitmap_rc: %s: cannot be written\n", output.c_str());
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
