#include "pv/ply_header.h"

#include <cctype>
#include <cstddef>
#include <fstream>
#include <string>

namespace pv {

bool check_ply_header(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;  // the importer reports unreadable files itself
    constexpr std::size_t kHeaderLimit = std::size_t(1) << 20;
    std::string head(kHeaderLimit, '\0');
    in.read(&head[0], std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));

    std::string ext;
    const std::size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos)
        for (char c : path.substr(dot)) ext += char(std::tolower(static_cast<unsigned char>(c)));
    const bool magic =
        head.compare(0, 3, "ply") == 0 && (head.size() == 3 || head[3] == '\n' || head[3] == '\r');
    if (ext != ".ply" && !magic) return true;

    // "end_header" at the start of a line.
    for (std::size_t at = head.find("end_header"); at != std::string::npos;
         at = head.find("end_header", at + 1))
        if (at > 0 && (head[at - 1] == '\n' || head[at - 1] == '\r')) return true;
    if (error) *error = "the PLY header has no end_header line";
    return false;
}

}  // namespace pv
