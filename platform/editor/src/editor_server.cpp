/*
 * Runs an httplib server on a thread of its own and routes its requests to the registered
 * handlers. A request first passes the pre-routing check, where refusal looks at the host, origin
 * and token; then serve_get or serve_post finds the handler by path, and send copies its HttpReply
 * into the response. An exception thrown on the way becomes a 500 reply. The page, the handler
 * maps, the token and the nonce are shared with the worker threads without a lock, so they must be
 * in place before the thread starts.
 */
#include "editor/editor_server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace pv::editor {

namespace {

// The largest request body accepted, 1048576 bytes; start() hands it to httplib.
constexpr std::size_t kMaxBody = 1 << 20;

// Equal texts in a time that does not depend on where they differ.
bool same_secret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Gathers the differences of all characters instead of leaving at the first one, which keeps
    // the time independent of its position.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

void send(httplib::Response& res, const HttpReply& reply) {
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType.c_str());
}

}  // namespace

HttpReply HttpReply::json(const nlohmann::json& value, int status) {
    HttpReply r;
    r.status = status;
    // Bytes that are not valid UTF-8 are replaced in the output. With the default handler dump()
    // would throw, and a reply holding such a text would be lost.
    r.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return r;
}

HttpReply HttpReply::error(int status, const std::string& text) {
    return json(nlohmann::json{{"error", text}}, status);
}

HttpReply HttpReply::bytes(std::string body, const std::string& content_type) {
    HttpReply r;
    r.body = std::move(body);
    r.contentType = content_type;
    return r;
}

std::string make_session_token() {
    std::random_device random;
    static const char* digits = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 4; ++i) {
        // Four draws of 32 bits give 8 digits each, lowest four bits first: 0x1234abcd adds
        // "dcba4321".
        std::uint32_t v = random();
        for (int k = 0; k < 8; ++k, v >>= 4) token += digits[v & 15u];
    }
    return token;
}

// State shared by the caller's thread, the listening thread and the workers. Only running is
// atomic, because the listening thread clears it while others read it; the rest is written before
// that thread starts and only read while it serves.
struct EditorServer::Impl {
    httplib::Server server;
    std::thread thread;
    std::string page;
    std::string nonce;
    std::string token;
    int port = 0;
    std::atomic<bool> running{false};
    std::map<std::string, GetHandler> gets;
    std::map<std::string, PostHandler> posts;

    // Why the request is refused; empty when it may pass.
    std::string refusal(const httplib::Request& req) const {
        const std::string host = req.get_header_value("Host");
        const std::string p = std::to_string(port);
        // The port is part of the comparison: with port 8080, "localhost:8080" passes, but
        // "localhost" alone does not.
        if (host != "127.0.0.1:" + p && host != "localhost:" + p)
            return "foreign Host header '" + host + "'";
        if (req.has_header("Origin")) {
            const std::string origin = req.get_header_value("Origin");
            if (origin != "http://127.0.0.1:" + p && origin != "http://localhost:" + p)
                return "foreign Origin header '" + origin + "'";
        }
        // The header wins over the query parameter, so a wrong token in the header is refused even
        // if the query holds the right one.
        std::string given = req.get_header_value("X-Patinova-Token");
        if (given.empty() && req.has_param("token")) given = req.get_param_value("token");
        if (given.empty()) return "no session token";
        if (!same_secret(given, token)) return "wrong session token";
        return std::string();
    }

    void serve_get(const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/") {
            std::string html = page;
            // The search goes on behind the inserted nonce, so replaced text is not scanned again.
            // The 9 is the length of "{{NONCE}}".
            for (std::size_t at = html.find("{{NONCE}}"); at != std::string::npos;
                 at = html.find("{{NONCE}}", at + nonce.size()))
                html.replace(at, 9, nonce);
            res.set_header("Content-Security-Policy",
                           "default-src 'none'; script-src 'nonce-" + nonce +
                               "'; style-src 'nonce-" + nonce +
                               "'; img-src 'self' data:; connect-src 'self'; base-uri 'none'; "
                               "form-action 'none'; frame-ancestors 'none'");
            res.set_content(html, "text/html; charset=utf-8");
            return;
        }
        auto it = gets.find(req.path);
        if (it == gets.end()) {
            // A path known only for POST gives 405 with a hint, and an unknown one 404. serve_post
            // mirrors this and counts "/" as a GET path.
            send(res, HttpReply::error(posts.count(req.path) ? 405 : 404,
                                       posts.count(req.path) ? "use POST for " + req.path
                                                             : "no such page: " + req.path));
            return;
        }
        Query query;
        // The token is held back from handlers. If a name occurs more than once, the last value
        // met here stays.
        for (const auto& [k, v] : req.params)
            if (k != "token") query[k] = v;
        send(res, it->second(query));
    }

    void serve_post(const httplib::Request& req, httplib::Response& res) {
        auto it = posts.find(req.path);
        if (it == posts.end()) {
            send(res, HttpReply::error(gets.count(req.path) || req.path == "/" ? 405 : 404,
                                       gets.count(req.path) || req.path == "/"
                                           ? "use GET for " + req.path
                                           : "no such page: " + req.path));
            return;
        }
        const std::string type = req.get_header_value("Content-Type");
        // Compares only the beginning, so "application/json; charset=utf-8" is accepted too.
        if (type.rfind("application/json", 0) != 0) {
            send(res, HttpReply::error(415, "the request body must be application/json"));
            return;
        }
        // With exceptions switched off, bad text yields a discarded value instead of a throw.
        nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
        if (body.is_discarded()) {
            // Parse again for the message: where the text stops being JSON.
            std::string why = "not JSON";
            try {
                const nlohmann::json strict = nlohmann::json::parse(req.body);
                why = strict.dump();
            } catch (const nlohmann::json::parse_error& e) {
                why = e.what();
            }
            send(res, HttpReply::error(400, "malformed request: " + why));
            return;
        }
        // Arrays, numbers and null are valid JSON as well; stopping them here lets handlers rely
        // on getting an object.
        if (!body.is_object()) {
            send(res, HttpReply::error(400, "malformed request: expected a JSON object"));
            return;
        }
        send(res, it->second(body));
    }
};

EditorServer::EditorServer() : impl_(std::make_unique<Impl>()) {}

EditorServer::~EditorServer() {
    stop();
}

void EditorServer::set_page(const std::string& html) {
    impl_->page = html;
}

void EditorServer::get(const std::string& path, GetHandler handler) {
    impl_->gets[path] = std::move(handler);
}

void EditorServer::post(const std::string& path, PostHandler handler) {
    impl_->posts[path] = std::move(handler);
}

bool EditorServer::start(int port, std::string* error) {
    Impl& d = *impl_;
    // A second start while running keeps the present port and token, even if another port is asked
    // for.
    if (d.running) return true;
    d.token = make_session_token();
    d.nonce = make_session_token();
    httplib::Server& s = d.server;
    s.set_payload_max_length(kMaxBody);
    // Replies go out at once (headers and body are written separately).
    s.set_tcp_nodelay(true);
    // The page keeps one connection for its change feed and one for its actions.
    s.set_keep_alive_max_count(1000);
    s.set_default_headers({{"Cache-Control", "no-store"},
                           {"X-Content-Type-Options", "nosniff"},
                           {"Referrer-Policy", "no-referrer"},
                           {"X-Frame-Options", "DENY"}});
    // Runs ahead of the routes. Unhandled lets the request go on to them, while Handled ends it
    // with the 403 reply. Capturing d by reference works because Impl stays in place on the heap
    // until the destructor has stopped the server.
    s.set_pre_routing_handler([&d](const httplib::Request& req, httplib::Response& res) {
        const std::string why = d.refusal(req);
        if (why.empty()) return httplib::Server::HandlerResponse::Unhandled;
        send(res, HttpReply::error(403, "refused: " + why));
        return httplib::Server::HandlerResponse::Handled;
    });
    // Turns an exception from a handler into a JSON reply, so one failing request does not end the
    // server. Anything not derived from std::exception keeps the text "unknown failure".
    s.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
            std::string what = "unknown failure";
            try {
                if (ep) std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            send(res, HttpReply::error(500, "internal error: " + what));
        });
    // One pattern takes all paths and the lookup happens in serve_get and serve_post, so unknown
    // paths also get the JSON error reply.
    s.Get(".*",
          [&d](const httplib::Request& req, httplib::Response& res) { d.serve_get(req, res); });
    s.Post(".*",
           [&d](const httplib::Request& req, httplib::Response& res) { d.serve_post(req, res); });
    auto refuse = [](const httplib::Request& req, httplib::Response& res) {
        send(res, HttpReply::error(405, "method " + req.method + " is not served"));
    };
    s.Put(".*", refuse);
    s.Patch(".*", refuse);
    s.Delete(".*", refuse);
    s.Options(".*", refuse);

    if (port == 0) {
        // The port the system picked must be stored, since refusal and url() build their addresses
        // from it.
        d.port = s.bind_to_any_port("127.0.0.1");
        if (d.port <= 0) {
            if (error) *error = "cannot bind a port on 127.0.0.1";
            return false;
        }
    } else {
        if (!s.bind_to_port("127.0.0.1", port)) {
            if (error) *error = "cannot bind 127.0.0.1:" + std::to_string(port);
            return false;
        }
        d.port = port;
    }
    // Set before the thread exists: if set later, it could overwrite the false of a thread that
    // has already ended, and the wait below would not work.
    d.running = true;
    d.thread = std::thread([&d] {
        // Blocks until the server stops. Clearing running afterwards also ends the wait below if
        // listening fails at once.
        d.server.listen_after_bind();
        d.running = false;
    });
    // The server only takes a stop once its loop runs: wait for that, so that
    // a stop() right after start() cannot be missed.
    while (d.running && !d.server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void EditorServer::stop() {
    Impl& d = *impl_;
    // Without a thread to join, as before a start, after a failed bind or on a repeated stop, this
    // part is skipped. The destructor can therefore call stop() in any of these cases.
    if (d.thread.joinable()) {
        d.server.stop();
        d.thread.join();
    }
    d.running = false;
}

bool EditorServer::running() const {
    return impl_->running;
}

int EditorServer::port() const {
    return impl_->port;
}

const std::string& EditorServer::token() const {
    return impl_->token;
}

// The token holds only hexadecimal digits and needs no escaping in the address. Before a
// successful start() there is no usable port here.
std::string EditorServer::url() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

}  // namespace pv::editor
