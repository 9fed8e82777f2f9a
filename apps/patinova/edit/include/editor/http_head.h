// The head of an HTTP/1.1 request (request line and header lines, up to and
// including the empty line), read by the editor server's door before any
// worker thread is given to the connection: just what the door needs to
// check the session token and to know how long the request is.
//
// Header names are matched without regard to case; the first Host, Origin
// and X-Patinova-Token header counts. A request whose length would be
// ambiguous (two different Content-Length values, a Transfer-Encoding) is
// refused, so that the door and the request parser behind it always frame a
// request the same way.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pv::editor {

struct HttpHead {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;    // the target before '?'
    std::string host;
    std::string origin;
    bool hasOrigin = false;
    // The X-Patinova-Token header when it is given and not empty, else the
    // "token" query parameter with %XX and '+' decoded.
    std::string token;
    std::size_t contentLength = 0;
};

// Parses text ending in "\r\n\r\n". False with a text naming the fault.
bool parse_http_head(std::string_view text, HttpHead* head, std::string* error);

}  // namespace pv::editor
