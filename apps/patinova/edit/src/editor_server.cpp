/*
 * Serves the editor's page and its JSON calls over HTTP on the loopback address. One door thread
 * owns the connections that wait: it accepts them, collects bytes, checks each request's head and
 * closes what is late or too many. A complete request moves with its connection to one of two
 * worker pools, where the HTTP engine runs the handler and writes the reply. The connection then
 * goes back to the door through a locked list and a wake-up descriptor. A connection has one owner
 * at a time, so it needs no lock of its own. Pages, handlers and limits are to be set before
 * start, since the threads read them without locking.
 */
#include "editor/editor_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "editor/http_head.h"
#include "pv/json_text.h"

namespace pv::editor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxBody = 1 << 20;
constexpr std::size_t kMaxHead = 16 << 10;
// Room for a burst of connections while the door is busy; the kernel caps it
// at net.core.somaxconn.
constexpr int kBacklog = 1024;
// The request parser behind the door refuses sockets it could not select()
// on; connections are kept below that.
constexpr int kHighestSocket = FD_SETSIZE - 32;
// After this many replies the worker closes the connection instead of handing it back.
constexpr int kRequestsPerConnection = 1000;

// Shared by the engine's replies and by the errors the door writes itself, so both carry the same
// headers.
const httplib::Headers& default_headers() {
    static const httplib::Headers h = {{"Cache-Control", "no-store"},
                                       {"X-Content-Type-Options", "nosniff"},
                                       {"Referrer-Policy", "no-referrer"},
                                       {"X-Frame-Options", "DENY"}};
    return h;
}

// Equal texts in a time that does not depend on where they differ.
bool same_secret(const std::string& a, const std::string& b) {
    // The length may show in the timing; the contents do not, since the loop runs to the end
    // whatever it finds.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

void send(httplib::Response& res, const HttpReply& reply) {
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType.c_str());
}

const char* status_text(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 408: return "Request Timeout";
        case 413: return "Payload Too Large";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

// A connection, from its accept to its close.
struct Connection {
    // Moving a Connection copies this number and leaves it in the source, and no destructor closes
    // it. After a move only the receiver may use or close the descriptor; the old object is just
    // dropped.
    int fd = -1;
    std::string in;             // bytes received and not yet served
    // One fixed point for the whole request. Later bytes do not push it back, so a client that
    // sends a byte now and then still runs out of time.
    Clock::time_point deadline; // closed when its request is not in by then
    Clock::time_point since;    // accepted, or handed back after a reply
    bool trusted = false;       // it has carried the token
    bool idle = false;          // kept alive, no byte of the next request yet
    bool headChecked = false;   // the head of the request in `in` passed the door
    std::size_t requestSize = 0;  // head and body, once the head passed
    bool longPoll = false;
    int served = 0;
};

// Resetting the descriptor makes a second call harmless, and keeps a number the system may have
// reused from being closed.
void close_connection(Connection& c) {
    if (c.fd >= 0) ::close(c.fd);
    c.fd = -1;
}

// An error reply written by the door straight to the socket; the connection
// is closed after it. A single try: the socket's buffer holds such a reply.
void answer_and_close(Connection& c, int status, const std::string& text) {
    std::string body = HttpReply::error(status, text).body;
    std::string r = "HTTP/1.1 " + std::to_string(status) + " " + status_text(status) + "\r\n";
    for (const auto& [k, v] : default_headers()) r += k + ": " + v + "\r\n";
    r += std::string("Content-Type: ") + kJsonType + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
    // MSG_NOSIGNAL turns a vanished client into an error return instead of a SIGPIPE that would
    // end the process. MSG_DONTWAIT keeps the door from stalling on one slow client.
    [[maybe_unused]] const ssize_t n = ::send(c.fd, r.data(), r.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(c.fd, SHUT_WR);
    close_connection(c);
}

// One whole request as the request parser reads it: its bytes come from
// memory, the reply goes to the socket within a deadline.
class RequestStream final : public httplib::Stream {
  public:
    // Keeps a reference to the bytes, so the connection's buffer must outlive the stream and stay
    // unchanged while it is in use.
    RequestStream(int fd, const std::string& in, std::size_t size, Clock::time_point deadline)
        : fd_(fd), in_(in), size_(std::min(size, in.size())), deadline_(deadline) {}

    bool is_readable() const override { return pos_ < size_; }
    bool is_writable() const override { return !failed_; }

    // Returns 0 once the request is used up. Bytes of a following request in the same buffer lie
    // beyond size_ and are not handed to the parser.
    ssize_t read(char* ptr, std::size_t size) override {
        const std::size_t n = std::min(size, size_ - pos_);
        std::memcpy(ptr, in_.data() + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }

    // Sends everything or fails: the socket does not block, so partial sends are continued and a
    // full buffer is waited out with poll. A failure sticks, and later writes return -1 without
    // touching the socket.
    ssize_t write(const char* ptr, std::size_t size) override {
        std::size_t done = 0;
        while (done < size && !failed_) {
            const ssize_t n = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline_ - Clock::now());
                pollfd p{fd_, POLLOUT, 0};
                // The extra millisecond makes up for the truncation above: 0.4 ms left counts as 0
                // and gives up, 1.4 ms counts as 1 and waits up to 2.
                if (left.count() > 0 && ::poll(&p, 1, static_cast<int>(left.count()) + 1) > 0)
                    continue;
            }
            failed_ = true;
        }
        return failed_ ? -1 : static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        address(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        address(::getsockname, ip, port);
    }
    socket_t socket() const override { return fd_; }
    bool failed() const { return failed_; }

  private:
    // getpeername and getsockname take the same arguments, so one body serves both. On failure the
    // address stays empty and the port is -1.
    template <class Fn>
    void address(Fn fn, std::string& ip, int& port) const {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ip.clear();
        port = -1;
        if (fn(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text)) ip = text;
        port = ntohs(a.sin_port);
    }

    int fd_;
    const std::string& in_;
    std::size_t size_, pos_ = 0;
    Clock::time_point deadline_;
    bool failed_ = false;
};

// The request parser and router, fed one request at a time.
class Engine : public httplib::Server {
  public:
    using httplib::Server::process_request;
};

// Worker threads taking connections with a complete request from a queue of
// bounded length.
class WorkerPool {
  public:
    using Serve = std::function<void(Connection)>;

    // Call this on a stopped or new pool. Clearing stopping_ is what allows a pool to be started
    // again after stop.
    void start(int threads, std::size_t queue, Serve serve) {
        stopping_ = false;
        limit_ = queue;
        serve_ = std::move(serve);
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }
    // False when the queue is full; the caller keeps the connection.
    bool offer(Connection& c) {
        {
            std::lock_guard<std::mutex> lock(m_);
            // The connection is moved only after this test, so on refusal the caller still owns it
            // and can answer on it.
            if (stopping_ || jobs_.size() >= limit_) return false;
            jobs_.push_back(std::move(c));
        }
        cv_.notify_one();
        return true;
    }
    void stop() {
        {
            // The flag is set under the lock so that a worker between its test and its sleep
            // cannot miss the notification.
            std::lock_guard<std::mutex> lock(m_);
            stopping_ = true;
        }
        cv_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
        // Workers leave without emptying the queue, so the connections still in it are closed here
        // without a reply. The threads are joined by now.
        for (Connection& c : jobs_) close_connection(c);
        jobs_.clear();
    }

  private:
    void work() {
        for (;;) {
            Connection c;
            {
                std::unique_lock<std::mutex> lock(m_);
                // The condition is tested again after each wake-up, which covers spurious ones and
                // a job another worker took first.
                cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (stopping_) return;
                c = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Runs outside the lock, so a slow handler does not block the other workers or the
            // door's offer.
            serve_(std::move(c));
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Connection> jobs_;
    std::vector<std::thread> threads_;
    std::size_t limit_ = 0;
    bool stopping_ = false;
    Serve serve_;
};

}  // namespace

HttpReply HttpReply::json(const nlohmann::json& value, int status) {
    HttpReply r;
    r.status = status;
    // Bytes that are not valid UTF-8 are replaced in the output; the default handler would throw
    // instead, which a file name or error text could trigger.
    r.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return r;
}

HttpReply HttpReply::error(int status, const std::string& text) {
    return json(nlohmann::json{{"error", text}}, status);
}

HttpReply HttpReply::json_text(std::string text) {
    return bytes(std::move(text), kJsonType);
}

HttpReply HttpReply::bytes(std::string body, const std::string& content_type) {
    HttpReply r;
    r.body = std::move(body);
    r.contentType = content_type;
    return r;
}

// Four random 32-bit values give eight hex digits each, 32 in all. Digits are taken from the low
// end: 0x1A is written as "a1000000". The same function makes the page's nonce.
std::string make_session_token() {
    std::random_device random;
    static const char* digits = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t v = random();
        for (int k = 0; k < 8; ++k, v >>= 4) token += digits[v & 15u];
    }
    return token;
}

struct EditorServer::Impl {
    Engine engine;
    ServerLimits limits;
    std::thread door;
    // Requests that wait for events have their own threads, so they cannot use up the ones that
    // ordinary calls need.
    WorkerPool workers, longPollWorkers;
    std::string page;
    std::string nonce;
    std::string token;
    int port = 0;
    int listenFd = -1;
    int wakeFd = -1;
    std::atomic<bool> running{false};
    // Read by the door and the workers while another thread sets it, hence atomic.
    std::atomic<bool> stopping{false};
    std::map<std::string, GetHandler> gets;
    std::map<std::string, PostHandler> posts;
    std::set<std::string> longPolls;

    // Connections the workers hand back to the door after a reply.
    std::mutex backMutex;
    std::vector<Connection> back;

    // Why the request is refused; empty when it may pass.
    std::string refusal(const HttpHead& head) const {
        const std::string p = std::to_string(port);
        // The Host must name this server with its port: with port 8080, "localhost:8080" passes
        // and "example.com:8080" does not. This stops a web page whose own host name was pointed
        // at the loopback address.
        if (head.host != "127.0.0.1:" + p && head.host != "localhost:" + p)
            return "foreign Host header '" + head.host + "'";
        // Origin is checked only when it was sent, as browsers leave it out of some requests. The
        // token is demanded either way.
        if (head.hasOrigin && head.origin != "http://127.0.0.1:" + p &&
            head.origin != "http://localhost:" + p)
            return "foreign Origin header '" + head.origin + "'";
        if (head.token.empty()) return "no session token";
        if (!same_secret(head.token, token)) return "wrong session token";
        return std::string();
    }

    // --- the door ----------------------------------------------------------

    void wake() {
        // An eventfd takes exactly eight bytes, which it adds to a counter. Several wakes before
        // the door reads them merge into one.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    }

    // Looks at what a connection has received. False when the connection
    // left the door (closed, or given to a worker).
    bool examine(Connection& c) {
        if (!c.headChecked) {
            // The blank line ends the head. Until it arrives, true keeps the connection waiting
            // with its deadline unchanged.
            const std::size_t end = c.in.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (c.in.size() > kMaxHead) {
                    answer_and_close(c, 431, "the request head is longer than " +
                                                 std::to_string(kMaxHead) + " bytes");
                    return false;
                }
                return true;
            }
            HttpHead head;
            std::string why;
            // The parser gets the head with its blank line and nothing after it, so body bytes
            // cannot be taken for header lines.
            if (!parse_http_head(std::string_view(c.in).substr(0, end + 4), &head, &why)) {
                answer_and_close(c, 400, "malformed request: " + why);
                return false;
            }
            why = refusal(head);
            if (!why.empty()) {
                answer_and_close(c, 403, "refused: " + why);
                return false;
            }
            if (head.contentLength > kMaxBody) {
                answer_and_close(c, 413, "the request body is larger than " +
                                             std::to_string(kMaxBody) + " bytes");
                return false;
            }
            // The mark stays for the life of the connection and guards it in evict. It does not
            // replace the check: the head of each later request is tested again.
            c.trusted = true;
            c.headChecked = true;
            // With the blank line at offset 120 and a body of 30 bytes this gives 154. The body
            // was limited just above, so the sum cannot overflow.
            c.requestSize = end + 4 + head.contentLength;
            c.longPoll = head.method == "GET" && longPolls.count(head.path) > 0;
        }
        // The head is not parsed again for bytes that arrive from here on; only the size is
        // compared.
        if (c.in.size() < c.requestSize) return true;
        WorkerPool& pool = c.longPoll ? longPollWorkers : workers;
        // If the offer succeeds, c has been moved to a worker and must not be touched. If it
        // fails, c is still the door's and gets the 503. Both ways it has left the door.
        if (!pool.offer(c)) {
            answer_and_close(c, 503,
                             c.longPoll ? "the editor is busy: too many event requests wait"
                                        : "the editor is busy: too many requests wait");
        }
        return false;
    }

    // Reads what arrived. False when the connection is closed.
    bool receive(Connection& c, Clock::time_point now) {
        char buf[16384];
        for (;;) {
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n > 0) {
                // The first byte of a new request ends the idle time and starts the arrival limit.
                if (c.idle) {
                    c.idle = false;
                    c.deadline = now + limits.arrival;
                }
                c.in.append(buf, static_cast<std::size_t>(n));
                // Nothing more is needed than the head's limit or the request.
                if (c.in.size() > kMaxHead + kMaxBody) break;
                // A short read most likely emptied the socket, which saves one more recv. If bytes
                // did follow, the next poll reports them.
                if (static_cast<std::size_t>(n) < sizeof buf) break;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            close_connection(c);  // closed by the client, or failed
            return false;
        }
        return true;
    }

    // Takes connections until accept4 has no more to give, which works only because the listening
    // socket does not block. The accepted sockets do not block either, as receive and the reply
    // stream rely on that.
    void accept_all(std::vector<Connection>* waiting, Clock::time_point now) {
        for (;;) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            if (fd > kHighestSocket) {
                ::close(fd);
                continue;
            }
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            Connection c;
            c.fd = fd;
            c.since = now;
            c.deadline = now + limits.arrival;
            waiting->push_back(std::move(c));
        }
    }

    // Beyond the limit, the oldest connections go first, those that have
    // not carried the token before those that have.
    void evict(std::vector<Connection>* waiting) {
        if (waiting->size() <= limits.waiting) return;
        // Those to drop are sorted to the front. With a limit of 3 and five waiting, two go:
        // untokened ones first, and the older first among equals. The new order of the list does
        // no harm, since door_loop builds its poll list anew on each turn.
        std::stable_sort(waiting->begin(), waiting->end(),
                         [](const Connection& a, const Connection& b) {
                             if (a.trusted != b.trusted) return !a.trusted;
                             return a.since < b.since;
                         });
        const std::size_t drop = waiting->size() - limits.waiting;
        for (std::size_t i = 0; i < drop; ++i) close_connection((*waiting)[i]);
        waiting->erase(waiting->begin(), waiting->begin() + static_cast<std::ptrdiff_t>(drop));
    }

    void door_loop() {
        std::vector<Connection> waiting, kept;
        std::vector<pollfd> fds;
        while (!stopping) {
            Clock::time_point now = Clock::now();
            {
                // Connections back from a worker; a request that came in
                // behind the last one is looked at now.
                std::lock_guard<std::mutex> lock(backMutex);
                // Bytes already in the buffer do not make poll report the socket, so without this
                // look a complete request could sit there until its deadline.
                for (Connection& c : back)
                    if (c.in.empty() || examine(c)) waiting.push_back(std::move(c));
                back.clear();
            }

            // Slots 0 and 1 are the listener and the wake-up descriptor; waiting[i] is therefore
            // at fds[i + 2]. The list of connections must not change between here and the loop
            // that reads the results.
            fds.assign({{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}});
            Clock::time_point next = Clock::time_point::max();
            for (const Connection& c : waiting) {
                fds.push_back({c.fd, POLLIN, 0});
                next = std::min(next, c.deadline);
            }
            // With nobody waiting poll sleeps until a connection or a wake. Otherwise it ends just
            // after the nearest deadline: the added millisecond makes up for truncation, so the
            // loop does not spin through the last fraction.
            int timeout = -1;
            if (next != Clock::time_point::max())
                timeout = static_cast<int>(std::max<long long>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1));
            if (::poll(fds.data(), fds.size(), timeout) < 0) {
                if (errno == EINTR) continue;  // nothing was looked at
                break;
            }
            now = Clock::now();
            if (fds[1].revents & POLLIN) {
                std::uint64_t v;
                // Reading resets the counter; left alone, it would make the next poll return at
                // once, again and again. Workers add to the list before they wake the door, so the
                // next turn finds the connection.
                [[maybe_unused]] const ssize_t n = ::read(wakeFd, &v, sizeof v);
            }
            kept.clear();
            for (std::size_t i = 0; i < waiting.size(); ++i) {
                Connection& c = waiting[i];
                // Errors and hang-ups count too, not just POLLIN; receive then finds out and
                // closes the connection.
                if (fds[i + 2].revents != 0) {
                    if (!receive(c, now)) continue;
                    if (!examine(c)) continue;
                }
                // Tested after the bytes were read, so a request that became complete in this turn
                // is served even if its time has just run out.
                if (now >= c.deadline) {
                    if (c.idle)
                        close_connection(c);
                    else
                        answer_and_close(c, 408, "the request did not arrive in time");
                    continue;
                }
                kept.push_back(std::move(c));
            }
            // The entries left behind are moved-from or closed, so the clear on the next turn
            // loses no descriptor.
            waiting.swap(kept);
            if (fds[0].revents & POLLIN) accept_all(&waiting, now);
            // Runs after the accepts, so that new connections count towards the limit.
            evict(&waiting);
        }
        for (Connection& c : waiting) close_connection(c);
        std::lock_guard<std::mutex> lock(backMutex);
        for (Connection& c : back) close_connection(c);
        back.clear();
    }

    // --- the workers -------------------------------------------------------

    void serve(Connection c) {
        ++c.served;
        // The engine is told when this is the last reply, so that the client can learn that the
        // connection will close.
        const bool last = c.served >= kRequestsPerConnection || stopping;
        bool closed = false;
        bool ok = false;
        {
            // The inner block ends the stream before its bytes are erased from c.in below.
            RequestStream stream(c.fd, c.in, c.requestSize, Clock::now() + limits.write);
            ok = engine.process_request(stream, last, closed, nullptr) && !stream.failed();
        }
        if (!ok || closed || last || stopping) {
            close_connection(c);
            return;
        }
        // Bytes that came in behind this request are kept. With 300 received and a request of 200,
        // 100 remain, so the connection is not idle and gets the arrival limit instead of the idle
        // one.
        c.in.erase(0, c.requestSize);
        c.headChecked = false;
        c.requestSize = 0;
        c.longPoll = false;
        c.since = Clock::now();
        c.idle = c.in.empty();
        c.deadline = c.since + (c.idle ? limits.idle : limits.arrival);
        {
            std::lock_guard<std::mutex> lock(backMutex);
            // From here the door owns the connection. The lock is released before the wake, so the
            // door does not wake up just to wait for it.
            back.push_back(std::move(c));
        }
        wake();
    }

    // --- routing -----------------------------------------------------------

    void serve_get(const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/") {
            std::string html = page;
            // The search goes on behind the inserted nonce; 9 is the length of the mark. Scripts
            // and styles run only if they carry this nonce, as the policy below allows no others.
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
            // A path known under the other method gives 405 with a hint, and an unknown one gives
            // 404.
            send(res, HttpReply::error(posts.count(req.path) ? 405 : 404,
                                       posts.count(req.path) ? "use POST for " + req.path
                                                             : "no such page: " + req.path));
            return;
        }
        Query query;
        // The token has done its work at the door and is kept from the handlers. If a name is
        // repeated, the last value counts.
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
        // Tests the beginning only, so "application/json; charset=utf-8" passes. A plain HTML form
        // cannot send this type.
        if (type.rfind("application/json", 0) != 0) {
            send(res, HttpReply::error(415, "the request body must be application/json"));
            return;
        }
        nlohmann::json body;
        std::string why;
        if (!pv::parse_json_text(req.body, "request", &body, &why)) {
            send(res, HttpReply::error(400, "malformed request: " + why));
            return;
        }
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

// Registers an ordinary GET and also marks its path, which is how examine picks the pool. The
// marked path must equal the one in the request head.
void EditorServer::long_poll(const std::string& path, GetHandler handler) {
    impl_->gets[path] = std::move(handler);
    impl_->longPolls.insert(path);
}

void EditorServer::set_limits(const ServerLimits& limits) {
    impl_->limits = limits;
}

// Does nothing but return true if the server already runs, and keeps its port and token. Otherwise
// each start makes a new token and nonce, so an address from an earlier run no longer works. On
// failure the descriptors opened so far are closed and no thread has been started.
bool EditorServer::start(int port, std::string* error) {
    Impl& d = *impl_;
    if (d.running) return true;
    d.token = make_session_token();
    d.nonce = make_session_token();
    d.stopping = false;

    httplib::Server& s = d.engine;
    s.set_payload_max_length(kMaxBody);
    // Whole seconds are wanted here: an idle limit of 500 ms is cut to 0 and raised to 1.
    s.set_keep_alive_timeout(
        std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(d.limits.idle).count()));
    s.set_default_headers(default_headers());
    // A handler that throws costs its client a 500 reply, not the worker thread.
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
    // One pattern takes all paths, so the lookup happens in serve_get and serve_post, and unknown
    // paths get the same JSON errors as the rest.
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

    const std::string where = "127.0.0.1:" + std::to_string(port);
    d.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (d.listenFd < 0) {
        if (error) *error = std::string("cannot open a socket: ") + std::strerror(errno);
        return false;
    }
    const int one = 1;
    ::setsockopt(d.listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    // Bound to loopback, so other machines cannot connect.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Port 0 lets the system choose one. getsockname writes the real address back into a, and the
    // port is taken from there; refusal and url need that number.
    if (::bind(d.listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(d.listenFd, kBacklog) != 0 ||
        ::getsockname(d.listenFd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (error)
            *error = (port == 0 ? std::string("cannot bind a port on 127.0.0.1")
                                : "cannot bind " + where) +
                     ": " + std::strerror(errno);
        ::close(d.listenFd);
        d.listenFd = -1;
        return false;
    }
    d.port = ntohs(a.sin_port);
    d.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d.wakeFd < 0) {
        if (error) *error = std::string("cannot make an event descriptor: ") + std::strerror(errno);
        ::close(d.listenFd);
        d.listenFd = -1;
        return false;
    }
    auto serve = [&d](Connection c) { d.serve(std::move(c)); };
    // The pools start before the door, which may offer them a request right away.
    d.workers.start(d.limits.workers, d.limits.queue, serve);
    d.longPollWorkers.start(d.limits.longPollWorkers, d.limits.longPollQueue, serve);
    d.running = true;
    d.door = std::thread([&d] { d.door_loop(); });
    return true;
}

// May be called more than once, and the destructor does so: without a door thread to join there is
// nothing to do. A handler that is running is waited for, so stop lasts as long as the slowest
// one.
void EditorServer::stop() {
    Impl& d = *impl_;
    if (!d.door.joinable()) return;
    d.stopping = true;
    d.wake();
    // The door goes first so that nobody offers work to a pool that is stopping. The wake before
    // it is needed because poll may be sleeping without a time limit.
    d.door.join();
    d.workers.stop();
    d.longPollWorkers.stop();
    // Connections handed back while the pools stopped.
    {
        // A worker may have handed a connection back after the door's own clean-up. The wake-up
        // descriptor is closed only after this, as workers write to it until they are joined.
        std::lock_guard<std::mutex> lock(d.backMutex);
        for (Connection& c : d.back) close_connection(c);
        d.back.clear();
    }
    ::close(d.listenFd);
    ::close(d.wakeFd);
    d.listenFd = d.wakeFd = -1;
    d.running = false;
}

bool EditorServer::running() const {
    return impl_->running;
}

int EditorServer::port() const {
    return impl_->port;
}

// A reference into the server: the text behind it changes with the next start and is empty before
// the first.
const std::string& EditorServer::token() const {
    return impl_->token;
}

// Useful only after a successful start; before it the port is 0 and the token is empty.
std::string EditorServer::url() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

}  // namespace pv::editor
