/*
 * Parses the head of an HTTP request, from the request line to the empty line, into an HttpHead.
 * parse_http_head first cuts the text into lines, then splits the request line, then goes through
 * the headers and keeps the few it has a field for. The token comes from a header or else from the
 * query, which query_token searches and decode_query_value decodes.
 */
#include "editor/http_head.h"

#include <vector>

#include "pv/text.h"

namespace pv::editor {

namespace {

// Longest Content-Length read: more digits than any body the server takes.
constexpr std::size_t kLengthDigits = 12;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A query value with %XX and '+' decoded, as a form encodes it.
std::string decode_query_value(std::string_view v) {
    // A '%' without two hex digits after it stays as it is: "a%2Fb+c%2" gives "a/b c%2", where 2F
    // is 2 * 16 + 15 = 47, the '/'.
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '+') {
            out += ' ';
        } else if (v[i] == '%' && i + 2 < v.size() && hex_digit(v[i + 1]) >= 0 &&
                   hex_digit(v[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(v[i + 1]) * 16 + hex_digit(v[i + 2]));
            i += 2;
        } else {
            out += v[i];
        }
    }
    return out;
}

// Returns the first token value of the query, or an empty string when there is none. For
// "/?a=1&token=x+y#top" the query is cut to "a=1&token=x+y", the pair a=1 is passed over and the
// result is "x y".
std::string query_token(std::string_view target) {
    const std::size_t q = target.find('?');
    if (q == std::string_view::npos) return std::string();
    std::string_view query = target.substr(q + 1);
    const std::size_t hash = query.find('#');
    if (hash != std::string_view::npos) query = query.substr(0, hash);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        // With no '=' in the pair, eq is npos and substr gives the whole pair, so a bare "token"
        // has to be ruled out by the second test.
        if (pair.substr(0, eq) == "token" && eq != std::string_view::npos)
            return decode_query_value(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    return std::string();
}

}  // namespace

bool parse_http_head(std::string_view text, HttpHead* head, std::string* error) {
    *head = HttpHead();
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        if (end == std::string_view::npos) return fail("the request head does not end in an empty line");
        if (end == 0) break;
        lines.push_back(text.substr(0, end));
        text = text.substr(end + 2);
    }
    if (lines.empty()) return fail("no request line");

    const std::string_view line = lines[0];
    const std::size_t sp1 = line.find(' ');
    // For "GET /a HTTP/1.1" sp1 is 3 and sp2 is 6, so the target is the 2 characters from 4. A
    // missing first space makes sp2 npos too, so one test covers both.
    const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || sp1 == 0 || sp2 == sp1 + 1 ||
        line.substr(sp2 + 1).rfind("HTTP/1.", 0) != 0)
        return fail("malformed request line");
    head->method = std::string(line.substr(0, sp1));
    head->target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    head->path = head->target.substr(0, head->target.find('?'));

    bool hasHost = false, hasLength = false;
    std::string headerToken;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t colon = lines[i].find(':');
        if (colon == std::string_view::npos || colon == 0)
            return fail("malformed header line");
        const std::string name = lower(std::string(lines[i].substr(0, colon)));
        const std::string value(trim_view(lines[i].substr(colon + 1)));
        if (name == "host" && !hasHost) {
            head->host = value;
            hasHost = true;
        } else if (name == "origin" && !head->hasOrigin) {
            head->origin = value;
            head->hasOrigin = true;
        } else if (name == "x-patinova-token" && headerToken.empty()) {
            headerToken = value;
        } else if (name == "transfer-encoding") {
            return fail("a request body must be sent with a Content-Length, not a Transfer-Encoding");
        } else if (name == "content-length") {
            // Twelve digits at most keep stoull from overflowing, and the digit test keeps it from
            // throwing or taking a sign. Repeats are accepted when the numbers agree, as with "5"
            // and "05".
            if (value.empty() || value.size() > kLengthDigits ||
                value.find_first_not_of("0123456789") != std::string::npos)
                return fail("malformed Content-Length '" + value + "'");
            const std::size_t n = std::stoull(value);
            if (hasLength && n != head->contentLength)
                return fail("two different Content-Length headers");
            head->contentLength = n;
            hasLength = true;
        }
    }
    head->token = !headerToken.empty() ? headerToken : query_token(head->target);
    return true;
}

}  // namespace pv::editor
