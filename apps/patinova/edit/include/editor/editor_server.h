// The editor's HTTP server: serves one page and a small JSON API on the
// loopback interface only, to the browser of the user who started it.
//
// Every request must
//   - name this server in its Host header ("127.0.0.1:PORT" or
//     "localhost:PORT"), so a page of another site that re-points its own
//     name at 127.0.0.1 is refused;
//   - carry no Origin header, or this server's own origin;
//   - carry the session token, as the query parameter "token" or the header
//     "X-Patinova-Token".
// Otherwise it is refused with 403 before any handler runs. Paths other than
// "/" and the registered API paths get 404; POST bodies must be JSON objects
// ("application/json") of at most 1 MiB, nested at most pv::kJsonDepthLimit
// deep, or the request gets 400 (413 for a larger one) with the fault. Every
// error reply is {"error": "..."}; no request changes anything on failure, and
// the server keeps serving.
//
// Usage:
//   EditorServer server;
//   server.set_page(html);                         // the page at "/"
//   server.get("/api/state", [](const Query& q) { return HttpReply::json(...); });
//   server.post("/api/action", [](const nlohmann::json& body) { ... });
//   if (!server.start(0, &error)) ...;             // 0: a free port
//   std::puts(server.url().c_str());               // http://127.0.0.1:PORT/?token=...
//   ...
//   server.stop();
//
// How connections are served: one thread (the door) accepts connections and
// reads each request whole, head and body, without blocking on any of them.
// A connection whose request has not arrived within Limits::arrival is
// closed; the door checks Host, Origin and token as soon as the head is in,
// and a refused connection is answered and closed there. Only a complete,
// authenticated request reaches a worker thread, so slow, half-open or idle
// connections cost no worker. Long-poll paths (long_poll()) run on a pool of
// their own, so waiting requests cannot hold up the page, its state or its
// actions. When a pool's queue is full the request is answered with 503.
//
// Replies go out as they are, without compression: the server is on the
// loopback interface, where a 100 KB state takes about a millisecond, and
// compressing it with Brotli (which the library picks for browsers) took
// 140 to 230 ms of every action. JSON is sent as kJsonType, which the
// library leaves alone.
//
// Thread safety: register pages and handlers and set the limits before
// start(). Handlers run on the server's worker threads, several at once; they
// must do their own locking. stop() may be called from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace pv::editor {

// The content type of every JSON reply.
inline constexpr const char* kJsonType = "application/json; charset=utf-8";

struct HttpReply {
    int status = 200;
    std::string contentType = kJsonType;
    std::string body;

    static HttpReply json(const nlohmann::json& value, int status = 200);
    // A JSON text made already (200).
    static HttpReply json_text(std::string text);
    // {"error": text} with the given status.
    static HttpReply error(int status, const std::string& text);
    static HttpReply bytes(std::string body, const std::string& content_type);
};

using Query = std::map<std::string, std::string>;
using GetHandler = std::function<HttpReply(const Query& query)>;
using PostHandler = std::function<HttpReply(const nlohmann::json& body)>;

struct ServerLimits {
    // A request (head and body) must have arrived this long after the
    // connection was opened, or after its first byte on a kept-alive one.
    std::chrono::milliseconds arrival{3000};
    // A kept-alive connection may wait this long for its next request.
    std::chrono::milliseconds idle{30000};
    // A reply must have been taken by the client within this time.
    std::chrono::milliseconds write{10000};
    // Connections whose request has not arrived yet; beyond this the oldest
    // is closed (connections that carried the token already go last).
    std::size_t waiting = 256;
    int workers = 8;
    int longPollWorkers = 16;
    std::size_t queue = 256;         // requests waiting for a worker
    std::size_t longPollQueue = 32;  // long-polls waiting for a long-poll worker
};

class EditorServer {
  public:
    EditorServer();
    ~EditorServer();  // stops the server
    EditorServer(const EditorServer&) = delete;
    EditorServer& operator=(const EditorServer&) = delete;

    // The page served at "/". "{{NONCE}}" in it is replaced by the nonce
    // that the page's Content-Security-Policy allows for its inline script
    // and style.
    void set_page(const std::string& html);
    void get(const std::string& path, GetHandler handler);
    void post(const std::string& path, PostHandler handler);
    // A GET path whose handler may wait a long time before it answers: it
    // runs on the long-poll pool.
    void long_poll(const std::string& path, GetHandler handler);
    void set_limits(const ServerLimits& limits);

    // Binds 127.0.0.1:port (0: a free port the system picks) with a listen
    // backlog for bursts of hundreds of connections, makes a new random
    // session token and serves on threads of its own. False with a text when
    // the port cannot be bound.
    bool start(int port, std::string* error);
    void stop();
    bool running() const;

    int port() const;
    const std::string& token() const;
    // "http://127.0.0.1:PORT/?token=TOKEN": the one address the user opens.
    std::string url() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// A new random token of 32 hexadecimal digits (128 bits from the system's
// random source).
std::string make_session_token();

}  // namespace pv::editor
