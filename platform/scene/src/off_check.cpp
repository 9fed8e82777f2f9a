/*
 * Checks the text of an OFF mesh before the importer sees it, so that a bad count or index is
 * reported with its line. check_off_file() picks the files to check by extension or by leading
 * keyword, reads the whole text and walks it once through Lines: counts first, then vertices, then
 * faces. The order matters, since the counts set how many lines follow and bound the face indices.
 * Files that are not OFF or cannot be read pass with true.
 */
#include "pv/off_check.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pv/regular_file.h"
#include "pv/text.h"

namespace pv {

namespace {

// The next line with something on it (comments removed), split at blanks.
struct Lines {
    const std::string& text;
    std::size_t pos = 0;
    // Counts blank and comment lines too, so an error names the line as an editor shows it.
    int number = 0;

    bool next(std::vector<std::string>* tokens) {
        tokens->clear();
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(pos, end - pos);
            // For a last line without a newline this is one past size(), which still ends the
            // loop.
            pos = end + 1;
            ++number;
            const std::size_t hash = line.find('#');
            if (hash != std::string::npos) line.resize(hash);
            std::size_t i = 0;
            while (i < line.size()) {
                while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
                std::size_t j = i;
                while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
                if (j > i) tokens->push_back(line.substr(i, j - i));
                i = j;
            }
            if (!tokens->empty()) return true;
        }
        return false;
    }
};

// The first character must be a digit because strtoull alone would take leading blanks and a sign,
// and would wrap "-1" to a huge value. *out is written only on success.
bool whole_number(const std::string& t, unsigned long long limit, unsigned long long* out) {
    if (t.empty() || !std::isdigit(static_cast<unsigned char>(t[0]))) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(t.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v > limit) return false;
    *out = v;
    return true;
}

// The whole token has to be used up: "1e-3" passes, "1.5x" and an empty token do not.
bool real_number(const std::string& t) {
    errno = 0;
    char* end = nullptr;
    std::strtod(t.c_str(), &end);
    return end != t.c_str() && *end == '\0';
}

// True when the regular file at path begins, after white space, with the
// keyword "OFF" standing alone. Reads only as far as that takes, so other
// mesh files are not read through here.
bool begins_with_off_keyword(const std::string& path) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the S_ISREG test below then
    // turns it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    std::string head;  // from the first byte that is not white space
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            std::size_t i = 0;
            // A block of nothing but white space leaves head empty, so the next block is trimmed
            // as well.
            if (head.empty())
                while (i < std::size_t(n) && std::isspace(static_cast<unsigned char>(buf[i]))) ++i;
            head.append(buf + i, std::size_t(n) - i);
            // Four bytes settle it: the keyword and the character after it.
            if (head.size() >= 4) break;
        }
    }
    ::close(fd);
    return head.compare(0, 3, "OFF") == 0 &&
           (head.size() == 3 || std::isspace(static_cast<unsigned char>(head[3])));
}

}  // namespace

bool check_off_file(const std::string& path, std::string* error) {
    const std::string ext = extension_lower(path);
    // The importer also takes files of any name that begin with the keyword.
    if (ext != ".off" && !begins_with_off_keyword(path)) return true;
    std::string text;
    if (!read_regular_file(path, 0, &text, nullptr)) return true;  // reported by the importer

    Lines lines{text};
    std::vector<std::string> tok;
    auto fail = [&](const std::string& why) {
        if (error) *error = "malformed OFF file, line " + std::to_string(lines.number) + ": " + why;
        return false;
    };
    if (!lines.next(&tok)) return fail("no vertex and face counts");
    // An optional keyword line: OFF, COFF, NOFF, STOFF, 4OFF and the like.
    const std::string& first = tok[0];
    if (first.size() >= 3 && first.compare(first.size() - 3, 3, "OFF") == 0) {
        // The counts may share the keyword's line: "OFF 8 6 12" leaves "8 6 12". `first` refers
        // into tok and must not be used after this erase.
        tok.erase(tok.begin());
        if (tok.empty() && !lines.next(&tok)) return fail("no vertex and face counts");
    }
    constexpr unsigned long long kLimit = 100000000ULL;
    unsigned long long nv = 0, nf = 0, ne = 0;
    // The edge count may be missing, but must be a valid number when present.
    if (tok.size() < 2 || !whole_number(tok[0], kLimit, &nv) ||
        !whole_number(tok[1], kLimit, &nf) ||
        (tok.size() > 2 && !whole_number(tok[2], kLimit, &ne)))
        return fail("expected the vertex, face and edge counts");
    for (unsigned long long v = 0; v < nv; ++v) {
        if (!lines.next(&tok)) return fail("the file ends before vertex " + std::to_string(v));
        // Values after the third are ignored, which leaves room for normals or colours.
        if (tok.size() < 3 || !real_number(tok[0]) || !real_number(tok[1]) || !real_number(tok[2]))
            return fail("expected three coordinates");
    }
    for (unsigned long long f = 0; f < nf; ++f) {
        if (!lines.next(&tok)) return fail("the file ends before face " + std::to_string(f));
        unsigned long long n = 0;
        if (!whole_number(tok[0], 9, &n) || n < 3) return fail("expected a corner count of 3 to 9");
        if (tok.size() < n + 1) return fail("fewer vertex indices than corners");
        for (unsigned long long k = 1; k <= n; ++k) {
            unsigned long long idx = 0;
            // Indices start at 0: with 8 vertices, 0 to 7 pass and 8 fails.
            if (!whole_number(tok[k], kLimit, &idx) || idx >= nv)
                return fail("vertex index '" + tok[k].substr(0, 20) + "' is not below " +
                            std::to_string(nv));
        }
    }
    return true;
}

}  // namespace pv
