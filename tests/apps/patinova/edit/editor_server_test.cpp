// The editor's HTTP server as another program on the machine, or a web page
// of another site in the user's browser, would meet it: it listens on the
// loopback address only, refuses requests without the session token or with
// a foreign Host or Origin header before any handler runs, answers unknown
// paths, wrong methods and malformed bodies with an error text, and keeps
// serving afterwards.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "editor/bmp_image.h"
#include "editor/editor_server.h"
#include "editor/http_head.h"

namespace pv::editor {
namespace {

class EditorServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_.set_page("<html><script nonce=\"{{NONCE}}\"></script>page</html>");
        server_.get("/api/state", [this](const Query& q) {
            ++calls_;
            return HttpReply::json({{"query", q.count("x") ? q.at("x") : ""}});
        });
        server_.post("/api/action", [this](const nlohmann::json& body) {
            ++calls_;
            return HttpReply::json({{"echo", body}});
        });
        std::string error;
        ASSERT_TRUE(server_.start(0, &error)) << error;
        port_ = server_.port();
    }

    httplib::Result get(const std::string& path, httplib::Headers headers = {}) {
        httplib::Client c("127.0.0.1", port_);
        return c.Get(path.c_str(), headers);
    }
    httplib::Result post(const std::string& path, const std::string& body,
                         const std::string& type = "application/json",
                         httplib::Headers headers = {}) {
        httplib::Client c("127.0.0.1", port_);
        headers.emplace("X-Patinova-Token", server_.token());
        return c.Post(path.c_str(), headers, body, type.c_str());
    }
    std::string tok() const { return "token=" + server_.token(); }

    EditorServer server_;
    int port_ = 0;
    int calls_ = 0;
};

TEST_F(EditorServerTest, ListensOnTheLoopbackAddressOnlyAndPrintsOneAddress) {
    EXPECT_EQ(server_.url(),
              "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + server_.token());
    EXPECT_EQ(server_.token().size(), 32u);
    EditorServer other;
    std::string error;
    ASSERT_TRUE(other.start(0, &error)) << error;
    EXPECT_NE(other.token(), server_.token());
    EXPECT_NE(other.port(), port_);

    // The kernel's table of listening sockets: local address 127.0.0.1.
    std::ifstream tcp("/proc/net/tcp");
    ASSERT_TRUE(tcp) << "no /proc/net/tcp";
    char hexport[8];
    std::snprintf(hexport, sizeof hexport, "%04X", port_);
    std::string line, local;
    std::getline(tcp, line);
    while (std::getline(tcp, line)) {
        std::istringstream in(line);
        std::string slot, addr, remote, st;
        in >> slot >> addr >> remote >> st;
        if (st == "0A" && addr.size() > 9 && addr.substr(9) == hexport) local = addr.substr(0, 8);
    }
    EXPECT_EQ(local, "0100007F");  // 127.0.0.1, little-endian
}

TEST_F(EditorServerTest, RefusesForeignOrUnauthenticatedRequestsBeforeAnyHandler) {
    const std::string p = std::to_string(port_);
    struct Case {
        const char* what;
        std::string path;
        httplib::Headers headers;
        int status;
        const char* error;  // part of the error text
    };
    const Case cases[] = {
        {"no token", "/api/state", {}, 403, "no session token"},
        {"no token for the page", "/", {}, 403, "no session token"},
        {"wrong token",
         "/api/state?token=0123456789abcdef0123456789abcdef",
         {},
         403,
         "wrong session token"},
        {"token prefix",
         "/api/state?token=" + server_.token().substr(0, 16),
         {},
         403,
         "wrong session token"},
        {"foreign Host",
         "/api/state?" + tok(),
         {{"Host", "evil.example:" + p}},
         403,
         "foreign Host header 'evil.example:"},
        {"Host on another port",
         "/api/state?" + tok(),
         {{"Host", "127.0.0.1:1"}},
         403,
         "foreign Host"},
        {"foreign Origin",
         "/api/state?" + tok(),
         {{"Origin", "http://evil.example"}},
         403,
         "foreign Origin header 'http://evil.example'"},
        {"Origin of another port",
         "/api/state?" + tok(),
         {{"Origin", "http://127.0.0.1:1"}},
         403,
         "foreign Origin"},
        {"null Origin", "/api/state?" + tok(), {{"Origin", "null"}}, 403, "foreign Origin"},
        {"unknown path", "/etc/passwd?" + tok(), {}, 404, "no such page: /etc/passwd"},
        {"path outside the API", "/../editor.html?" + tok(), {}, 404, "no such page"},
        {"GET on a POST path", "/api/action?" + tok(), {}, 405, "use POST for /api/action"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = get(c.path, c.headers);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        const auto body = nlohmann::json::parse(r->body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << r->body;
        EXPECT_NE(body.value("error", "").find(c.error), std::string::npos) << r->body;
    }
    EXPECT_EQ(calls_, 0);

    // What passes: the token as query or header, the server's own Host and Origin.
    const Case good[] = {
        {"query token", "/api/state?x=1&" + tok(), {}, 200, ""},
        {"header token", "/api/state?x=1", {{"X-Patinova-Token", server_.token()}}, 200, ""},
        {"own origin", "/api/state?x=1&" + tok(), {{"Origin", "http://127.0.0.1:" + p}}, 200, ""},
        {"localhost",
         "/api/state?x=1&" + tok(),
         {{"Host", "localhost:" + p}, {"Origin", "http://localhost:" + p}},
         200,
         ""},
    };
    for (const Case& c : good) {
        SCOPED_TRACE(c.what);
        auto r = get(c.path, c.headers);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << r->body;
        EXPECT_EQ(nlohmann::json::parse(r->body).value("query", ""), "1");  // token not passed on
    }
    EXPECT_EQ(calls_, 4);
}

TEST_F(EditorServerTest, ThePageCarriesItsNonceAndStrictHeaders) {
    auto r = get("/?" + tok());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body.find("{{NONCE}}"), std::string::npos);
    const std::string csp = r->get_header_value("Content-Security-Policy");
    const std::size_t at = csp.find("'nonce-");
    ASSERT_NE(at, std::string::npos) << csp;
    const std::string nonce = csp.substr(at + 7, 32);
    EXPECT_NE(r->body.find("nonce=\"" + nonce + "\""), std::string::npos);
    EXPECT_NE(nonce, server_.token());
    EXPECT_NE(csp.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos);
    EXPECT_EQ(r->get_header_value("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
}

// A browser accepts Brotli, which cost 140-230 ms for the editor's 100 KB
// state; on the loopback interface replies go out as they are.
TEST(EditorServerReplies, JsonGoesOutUncompressedToBrowsersThatAcceptCompression) {
    EditorServer server;
    const std::string big(100000, 'a');
    server.get("/api/state", [&](const Query&) { return HttpReply::json({{"text", big}}); });
    server.get("/api/text", [&](const Query&) {
        return HttpReply::json_text("{\"text\":\"" + big + "\"}");
    });
    std::string error;
    ASSERT_TRUE(server.start(0, &error)) << error;
    httplib::Client c("127.0.0.1", server.port());
    c.set_decompress(false);
    for (const char* path : {"/api/state", "/api/text", "/api/none"}) {
        SCOPED_TRACE(path);
        auto r = c.Get(path, {{"X-Patinova-Token", server.token()},
                              {"Accept-Encoding", "gzip, deflate, br"}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->get_header_value("Content-Encoding"), "");
        EXPECT_EQ(r->get_header_value("Content-Type"), kJsonType);
        if (r->status == 200) EXPECT_EQ(r->body.size(), big.size() + 11);
    }
}
TEST_F(EditorServerTest, MalformedBodiesAndWrongMethodsGetAnErrorAndTheServerKeepsServing) {
    struct Case {
        const char* what;
        std::string path, body, type;
        int status;
        const char* error;
    };
    const Case cases[] = {
        {"not JSON", "/api/action", "{\"action\": ", "application/json", 400,
         "malformed request: "},
        {"JSON but no object", "/api/action", "[1, 2]", "application/json", 400,
         "expected a JSON object"},
        // Deep enough to overflow a recursive parser's stack, yet under the body limit.
        {"nested 300000 deep", "/api/action", std::string(300000, '['), "application/json", 400,
         "nested deeper than 128 levels"},
        {"number beyond the double range", "/api/action", "{\"value\": 1e999}",
         "application/json", 400, "number overflow parsing '1e999'"},
        {"form post", "/api/action", "action=x", "application/x-www-form-urlencoded", 415,
         "application/json"},
        {"text post", "/api/action", "{}", "text/plain", 415, "application/json"},
        {"unknown path", "/api/nothing", "{}", "application/json", 404, "no such page"},
        {"POST on a GET path", "/api/state", "{}", "application/json", 405, "use GET"},
        {"POST on the page", "/", "{}", "application/json", 405, "use GET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = post(c.path, c.body, c.type);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        EXPECT_NE(nlohmann::json::parse(r->body).value("error", "").find(c.error),
                  std::string::npos)
            << r->body;
    }
    EXPECT_EQ(calls_, 0);
    {
        httplib::Client c("127.0.0.1", port_);
        auto r = c.Delete(("/api/state?" + tok()).c_str());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 405);
        auto big = post("/api/action", "{\"a\": \"" + std::string(2 << 20, 'x') + "\"}");
        EXPECT_TRUE(!big || big->status == 413);
    }
    auto r = post("/api/action", "{\"action\": \"list\", \"index\": 3}");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(nlohmann::json::parse(r->body)["echo"]["index"], 3);
    EXPECT_TRUE(server_.running());
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A TCP connection to the server, opened without waiting for it.
int open_connection(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

bool send_text(int fd, const std::string& text) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 2000) != 1) return false;
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// What the server sent until it closed the connection; "open" when it was
// still open after `wait`.
std::string read_until_closed(int fd, std::chrono::milliseconds wait) {
    std::string got;
    const auto end = Clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) return "open";
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return got;
        got.append(buf, static_cast<std::size_t>(n));
    }
}

// Unauthenticated clients that connect and send nothing, or a header line
// now and then, and a flood of tokened long-polls, while the user loads the
// page: the page comes at once, the slow connections are closed when their
// time is up, and long-polls beyond their pool's queue are answered 503.
TEST(EditorServerLoad, SlowIdleAndWaitingClientsDoNotStallThePage) {
    EditorServer server;
    ServerLimits limits;
    limits.arrival = std::chrono::milliseconds(1000);
    limits.longPollWorkers = 4;
    limits.longPollQueue = 8;
    server.set_limits(limits);
    server.set_page("<html>page</html>");
    server.get("/api/state", [](const Query&) { return HttpReply::json({{"ok", true}}); });
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    server.long_poll("/api/events", [&](const Query&) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
        return HttpReply::json({{"event", true}});
    });
    std::string error;
    ASSERT_TRUE(server.start(0, &error)) << error;
    const int port = server.port();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";

    constexpr int kIdle = 64, kSlow = 16, kPolls = 200;
    std::vector<int> idle, slow, polls;
    for (int i = 0; i < kIdle; ++i) idle.push_back(open_connection(port));
    for (int i = 0; i < kSlow; ++i) {
        slow.push_back(open_connection(port));
        ASSERT_TRUE(send_text(slow.back(), "GET /?token=" + server.token() + " HTTP/1.1\r\n"));
    }
    for (int i = 0; i < kPolls; ++i) {
        polls.push_back(open_connection(port));
        ASSERT_TRUE(send_text(polls.back(), "GET /api/events?token=" + server.token() +
                                                " HTTP/1.1\r\n" + host + "\r\n"));
    }
    // The slow clients send a header line every 200 ms, for longer than
    // their request may take to arrive.
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        for (int k = 0; k < 15 && !done; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            for (int fd : slow) send_text(fd, "X-Line: " + std::to_string(k) + "\r\n");
        }
    });

    const auto start = Clock::now();
    double slowest = 0;
    for (const char* path : {"/", "/api/state", "/", "/api/state", "/"}) {
        SCOPED_TRACE(path);
        httplib::Client c("127.0.0.1", port);
        c.set_connection_timeout(5);
        c.set_read_timeout(5);
        const auto t = Clock::now();
        auto r = c.Get((std::string(path) + "?token=" + server.token()).c_str());
        slowest = std::max(slowest, seconds_since(t));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
    // Waiting behind the slow clients would take their arrival limit (1 s)
    // at least; below that the page was served beside them.
    EXPECT_LT(slowest, 0.9) << "the page waited behind the other clients";

    // Each slow connection is answered 408 and closed once its time is up,
    // although it keeps sending.
    for (int fd : slow) {
        const std::string got = read_until_closed(fd, std::chrono::milliseconds(2500));
        EXPECT_EQ(got.rfind("HTTP/1.1 408", 0), 0u) << got.substr(0, 80);
    }
    EXPECT_LT(seconds_since(start), 3.0);
    done = true;
    trickle.join();
    // The idle ones are closed as well.
    for (int fd : idle) EXPECT_NE(read_until_closed(fd, std::chrono::milliseconds(500)), "open");

    // 4 long-polls run, 8 wait in the queue, the others are told at once.
    int busy = 0, answered = 0;
    std::vector<int> waiting;
    for (int fd : polls) {
        const std::string got = read_until_closed(fd, std::chrono::milliseconds(20));
        if (got.rfind("HTTP/1.1 503", 0) == 0 &&
            got.find("too many event requests wait") != std::string::npos)
            ++busy;
        else if (got == "open")
            waiting.push_back(fd);
    }
    EXPECT_EQ(busy, kPolls - 4 - 8);
    EXPECT_EQ(waiting.size(), 12u);
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    for (int fd : waiting) {
        // Kept alive after the reply: read the reply, not the close.
        pollfd p{fd, POLLIN, 0};
        char buf[4096];
        if (::poll(&p, 1, 5000) == 1 && ::recv(fd, buf, sizeof buf, 0) > 0 &&
            std::string(buf, 12) == "HTTP/1.1 200")
            ++answered;
    }
    EXPECT_EQ(answered, 12);
    for (const auto* list : {&idle, &slow, &polls})
        for (int fd : *list) ::close(fd);
}

// A burst of 200 connections is taken by the listen backlog at once: none
// waits for the kernel's one-second retry of a dropped connection request.
TEST(EditorServerLoad, ABurstOf200ConnectionsIsTakenAtOnce) {
    EditorServer server;
    std::string error;
    ASSERT_TRUE(server.start(0, &error)) << error;
    std::vector<int> fds;
    const auto start = Clock::now();
    for (int i = 0; i < 200; ++i) fds.push_back(open_connection(server.port()));
    int connected = 0;
    for (int fd : fds) {
        pollfd p{fd, POLLOUT, 0};
        int err = -1;
        socklen_t len = sizeof err;
        if (::poll(&p, 1, 3000) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 &&
            err == 0)
            ++connected;
    }
    const double took = seconds_since(start);
    EXPECT_EQ(connected, 200);
    EXPECT_LT(took, 0.8);
    for (int fd : fds) ::close(fd);

    // Whether the door keeps up with a burst depends on the machine; the
    // backlog itself is what takes the burst when it does not. ss shows a
    // listening socket's backlog as its send queue.
    const std::string command =
        "ss -ltnH 'sport = :" + std::to_string(server.port()) + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    if (!got) GTEST_SKIP() << "ss (iproute2) shows no listening socket";
    std::istringstream in(line);
    std::string state;
    long queued = -1, backlog = -1;
    in >> state >> queued >> backlog;
    EXPECT_EQ(state, "LISTEN");
    EXPECT_GE(backlog, 200) << line;
}

TEST(HttpHead, ReadsWhatTheDoorChecksAndRefusesAmbiguousLengths) {
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        std::string path, host, origin, token;  // for ok; token holds the error otherwise
        std::size_t length = 0;
    };
    const Case cases[] = {
        {"query token", "GET /api/state?x=1&token=ab%63d HTTP/1.1\r\nHost: h:1\r\n\r\n", true,
         "/api/state", "h:1", "", "abcd"},
        {"header token first, names in any case",
         "POST /api/action?token=q HTTP/1.1\r\nhOsT:  h:2 \r\nX-PATINOVA-TOKEN: t\r\n"
         "Origin: http://h:2\r\nContent-Length: 12\r\n\r\n",
         true, "/api/action", "h:2", "http://h:2", "t", 12},
        {"the first Host counts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", true, "/", "a",
         "", ""},
        {"equal lengths twice", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\n",
         true, "/", "", "", "", 3},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", false,
         "", "", "", "two different Content-Length"},
        {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", false, "", "", "",
         "not a Transfer-Encoding"},
        {"signed length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", false, "", "", "",
         "malformed Content-Length '-1'"},
        {"huge length", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", false,
         "", "", "", "malformed Content-Length"},
        {"no version", "GET /\r\n\r\n", false, "", "", "", "malformed request line"},
        {"header without colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", false, "", "", "",
         "malformed header line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpHead head;
        std::string error;
        ASSERT_EQ(parse_http_head(c.text, &head, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.token), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(head.path, c.path);
        EXPECT_EQ(head.host, c.host);
        EXPECT_EQ(head.origin, c.origin);
        EXPECT_EQ(head.hasOrigin, !c.origin.empty());
        EXPECT_EQ(head.token, c.token);
        EXPECT_EQ(head.contentLength, c.length);
    }
}

TEST(BmpImage, PixelsAndResourceBitmapsBecomeBmpFiles) {
    // 2 x 2: red, green / blue, over-bright white; rows are stored bottom-up.
    const float px[16] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 2, 2, 2, 1};
    const std::string bmp = encode_bmp(2, 2, px);
    ASSERT_EQ(bmp.size(), 54u + 2 * 8);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    const auto* b = reinterpret_cast<const unsigned char*>(bmp.data());
    const unsigned char bottom[8] = {255, 0, 0, 255, 255, 255, 0, 0};  // blue, white (BGR)
    const unsigned char top[8] = {0, 0, 255, 0, 255, 0, 0, 0};         // red, green
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 54), 8),
              std::string(reinterpret_cast<const char*>(bottom), 8));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 62), 8),
              std::string(reinterpret_cast<const char*>(top), 8));
    EXPECT_TRUE(encode_bmp(0, 2, px).empty());

    // A resource bitmap: the same header and rows behind a 14-byte file header.
    const std::string dib = bmp.substr(14);
    const std::string file =
        dib_to_bmp(reinterpret_cast<const std::uint8_t*>(dib.data()), dib.size());
    EXPECT_EQ(file, bmp);
    EXPECT_TRUE(
        dib_to_bmp(reinterpret_cast<const std::uint8_t*>(dib.data()), dib.size() - 1).empty());
}

}  // namespace
}  // namespace pv::editor
