#include "pv/ply_header.h"
#include "pv/text.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace pv {

namespace {

// Bytes of one binary scalar of a PLY type name (0: not a type).
int scalar_bytes(const std::string& t) {
    if (t == "char" || t == "uchar" || t == "int8" || t == "uint8") return 1;
    if (t == "short" || t == "ushort" || t == "int16" || t == "uint16") return 2;
    if (t == "int" || t == "uint" || t == "float" || t == "int32" || t == "uint32" ||
        t == "float32")
        return 4;
    if (t == "double" || t == "float64") return 8;
    return 0;
}

// The least number of data bytes the header's elements need: per element, in
// binary its scalars and the count of each list (lists may be empty), in
// text a digit and a separator per value (an empty line for an element of
// no properties). False with the reason when the header cannot be read so.
bool least_data_bytes(const std::string& header, std::uint64_t* least, std::string* error) {
    constexpr std::uint64_t kMostElements = std::uint64_t(1) << 40;
    std::istringstream lines(header);
    std::string line;
    bool ascii = true;
    std::string name;
    std::uint64_t count = 0, per = 0;
    *least = 0;
    auto close = [&] {
        if (ascii && per == 0) per = 1;
        *least += count * per;
        count = per = 0;
    };
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "format") {
            std::string f;
            words >> f;
            ascii = f == "ascii";
        } else if (key == "element") {
            close();
            std::string n;
            words >> name >> n;
            if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos ||
                n.size() > 13 || std::stoull(n) > kMostElements) {
                if (error) *error = "the PLY header's element '" + name + "' has no valid count";
                return false;
            }
            count = std::stoull(n);
        } else if (key == "property") {
            std::string t;
            words >> t;
            if (t == "list") words >> t;  // the count's type; the items may be none
            const int b = scalar_bytes(t);
            per += ascii ? 2 : std::uint64_t(b > 0 ? b : 1);
        }
    }
    close();
    return true;
}

}  // namespace

bool check_ply_header(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;  // the importer reports unreadable files itself
    const std::string ext = extension_lower(path);
    // The magic line first, so that other mesh files cost a read of 4 bytes.
    std::string head(4, '\0');
    in.read(&head[0], std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    const bool magic =
        head.compare(0, 3, "ply") == 0 && (head.size() == 3 || head[3] == '\n' || head[3] == '\r');
    if (ext != ".ply" && !magic) return true;

    constexpr std::size_t kHeaderLimit = std::size_t(1) << 20;
    const std::size_t got = head.size();
    head.resize(kHeaderLimit);
    in.read(&head[got], std::streamsize(kHeaderLimit - got));
    head.resize(got + std::size_t(in.gcount()));

    // "end_header" at the start of a line.
    std::size_t end = std::string::npos;
    for (std::size_t at = head.find("end_header"); at != std::string::npos && end == std::string::npos;
         at = head.find("end_header", at + 1))
        if (at > 0 && (head[at - 1] == '\n' || head[at - 1] == '\r')) end = at;
    if (end == std::string::npos) {
        if (error) *error = "the PLY header has no end_header line";
        return false;
    }
    // The declared counts against what the rest of the file can hold.
    std::uint64_t least = 0;
    if (!least_data_bytes(head.substr(0, end), &least, error)) return false;
    in.clear();
    in.seekg(0, std::ios::end);
    const std::uint64_t size = std::uint64_t(in.tellg());
    const std::uint64_t data = size > end + 10 ? size - (end + 10) : 0;
    if (least > data) {
        if (error)
            *error = "the PLY header declares elements needing at least " +
                     std::to_string(least) + " bytes, but the file has " + std::to_string(data) +
                     " after its header";
        return false;
    }
    return true;
}

}  // namespace pv
