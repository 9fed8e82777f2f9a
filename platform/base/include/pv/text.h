// Small text helpers of the renderers and the command line: white space
// trimmed, ASCII case folded in the "C" locale's sense (bytes outside ASCII
// are left as they are), a file name's extension for comparing, and the
// last line of a check that fails.
//
// Thread safety: pure functions only.
#pragma once

#include <cctype>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace pv {

// text without leading and trailing white space (std::isspace), as a view
// into s.
inline std::string_view trim_view(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

inline std::string trim(const std::string& s) {
    return std::string(trim_view(s));
}

inline std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A file's extension lower-cased, with its dot (".png"); "" without one.
// As std::filesystem::path::extension: only the last part of the path
// counts, and a name that begins with its only dot (".hidden") has none.
inline std::string extension_lower(const std::string& path) {
    return lower(std::filesystem::path(path).extension().string());
}

// Sets *error (when given) to text and returns false.
inline bool fail(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
}

// Equal but for case.
inline bool iequal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace pv
