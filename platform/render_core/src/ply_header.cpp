#include "pv/ply_header.h"

#include <cctype>
#include <cstddef>
#include <fstream>
#include <string>

namespace pv {

bool check_ply_header(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;  // the importer reports unreadable files itself
    std::string ext;
    const std::size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos)
        for (char c : path.substr(dot)) ext += char(std::tolower(static_cast<unsigned char>(c)));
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
    for (std::size_t at = head.find("end_header"); at != std::string::npos;
         at = head.find("end_header", at + 1))
        if (at > 0 && (head[at - 1] == '\n' || head[at - 1] == '\r')) return true;
    if (error) *error = "the PLY header has no end_header line";
    return false;
}

}  // namespace pv
