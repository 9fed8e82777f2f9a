// The editor's HTTP server as another program on the machine, or a web page
// of another site in the user's browser, would meet it: it listens on the
// loopback address only, refuses requests without the session token or with
// a foreign Host or Origin header before any handler runs, answers unknown
// paths, wrong methods and malformed bodies with an error text, and keeps
// serving afterwards.
#include <httplib.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "editor/bmp_image.h"
#include "editor/editor_server.h"

namespace pv::editor {
namespace {

// Each test gets a freshly started server with one GET and one POST handler, and talks to it over
// real loopback connections. Both handlers raise calls_, which lets a test tell a refusal by the
// server itself from an answer that a handler produced. The two request helpers differ: get sends
// just what the caller put in the path and headers, so tok() must be added by hand, while post
// supplies the token as a header. The BMP test at the end stands apart and needs no server.
class EditorServerTest : public ::testing::Test {
  protected:
    // The page and both handlers are registered before start(), so the first request already finds
    // them. A failed ASSERT here makes googletest skip the test body, so no test runs against a
    // port of 0.
    void SetUp() override {
        server_.set_page("<html><script nonce=\"{{NONCE}}\"></script>page</html>");
        // A missing x gives an empty string instead of letting at() throw, so the handler can
        // answer any query.
        server_.get("/api/state", [this](const Query& q) {
            ++calls_;
            return HttpReply::json({{"query", q.count("x") ? q.at("x") : ""}});
        });
        server_.post("/api/action", [this](const nlohmann::json& body) {
            ++calls_;
            return HttpReply::json({{"echo", body}});
        });
        std::string error;
        // Port 0 asks the system for a free port, which lets several servers run side by side; the
        // real number is known only after start() succeeds.
        ASSERT_TRUE(server_.start(0, &error)) << error;
        port_ = server_.port();
    }

    // The Result is false when no reply arrived, so callers assert it before reading the status or
    // body. A new client per call keeps a connection closed after one refusal from affecting the
    // next request.
    httplib::Result get(const std::string& path, httplib::Headers headers = {}) {
        httplib::Client c("127.0.0.1", port_);
        return c.Get(path.c_str(), headers);
    }
    // With the token sent in each post, a refusal seen through this helper comes from the path,
    // method, content type or body.
    httplib::Result post(const std::string& path, const std::string& body,
                         const std::string& type = "application/json",
                         httplib::Headers headers = {}) {
        httplib::Client c("127.0.0.1", port_);
        headers.emplace("X-Patinova-Token", server_.token());
        return c.Post(path.c_str(), headers, body, type.c_str());
    }
    // There is no leading '?' or '&', so the caller adds whichever the path needs.
    std::string tok() const { return "token=" + server_.token(); }

    EditorServer server_;
    int port_ = 0;
    int calls_ = 0;
};

TEST_F(EditorServerTest, ListensOnTheLoopbackAddressOnlyAndPrintsOneAddress) {
    EXPECT_EQ(server_.url(),
              "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + server_.token());
    // The wrong token in the next test also has 32 characters, so it has to be rejected by content
    // and not by length.
    EXPECT_EQ(server_.token().size(), 32u);
    EditorServer other;
    std::string error;
    ASSERT_TRUE(other.start(0, &error)) << error;
    EXPECT_NE(other.token(), server_.token());
    // Both servers are listening at this moment, so the system cannot give them the same port.
    EXPECT_NE(other.port(), port_);

    // The kernel's table of listening sockets: local address 127.0.0.1.
    std::ifstream tcp("/proc/net/tcp");
    ASSERT_TRUE(tcp) << "no /proc/net/tcp";
    char hexport[8];
    // The kernel prints ports as four upper-case hex digits, so port 8080 is searched for as
    // "1F90".
    std::snprintf(hexport, sizeof hexport, "%04X", port_);
    std::string line, local;
    // The first line of the table holds column titles.
    std::getline(tcp, line);
    while (std::getline(tcp, line)) {
        std::istringstream in(line);
        std::string slot, addr, remote, st;
        in >> slot >> addr >> remote >> st;
        // State 0A is a listening socket. The address field looks like "0100007F:1F90": eight hex
        // digits, a colon, then the port from index 9. The length check keeps substr(9) from
        // throwing on a short field. If no line matches, local stays empty and the comparison
        // below fails.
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
    // Each row breaks one rule. The Host and Origin rows carry a valid token, so the header alone
    // must cause the 403; the last three rows do too, so their 404 or 405 comes from the path or
    // method.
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
        // With exceptions turned off, a body that is not JSON gives a discarded value, which fails
        // the is_object() check and prints the body.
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
        // The handler echoes x, so "1" shows that the request reached it with its query intact.
        EXPECT_EQ(nlohmann::json::parse(r->body).value("query", ""), "1");  // token not passed on
    }
    // The refused requests left the count at 0, and each of the four accepted ones adds one.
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
    // The text "'nonce-" is 7 characters long, so the value starts at at + 7. The next check
    // includes the closing quote, so a page nonce longer than these 32 characters would fail.
    const std::string nonce = csp.substr(at + 7, 32);
    EXPECT_NE(r->body.find("nonce=\"" + nonce + "\""), std::string::npos);
    EXPECT_NE(nonce, server_.token());
    EXPECT_NE(csp.find("default-src 'none'"), std::string::npos);
    // frame-ancestors does not fall back to default-src, so it needs its own entry to stop other
    // pages from framing this one.
    EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos);
    // The page's address carries the token in its query; without this header, a browser could pass
    // that address on as the referrer.
    EXPECT_EQ(r->get_header_value("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
}

TEST_F(EditorServerTest, MalformedBodiesAndWrongMethodsGetAnErrorAndTheServerKeepsServing) {
    struct Case {
        const char* what;
        std::string path, body, type;
        int status;
        const char* error;
    };
    // The "{}" sent as text/plain is valid JSON, so its 415 can come only from the content type.
    const Case cases[] = {
        {"not JSON", "/api/action", "{\"action\": ", "application/json", 400,
         "malformed request: "},
        {"JSON but no object", "/api/action", "[1, 2]", "application/json", 400,
         "expected a JSON object"},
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
        // The helpers cover GET and POST only, so DELETE needs its own client; the valid token
        // leaves the method as the reason for the 405.
        httplib::Client c("127.0.0.1", port_);
        auto r = c.Delete(("/api/state?" + tok()).c_str());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 405);
        auto big = post("/api/action", "{\"a\": \"" + std::string(2 << 20, 'x') + "\"}");
        // The body exceeds 2 MiB (2 << 20 bytes). A server may close the connection while the
        // client is still sending, so a missing reply counts as a refusal just like a 413.
        EXPECT_TRUE(!big || big->status == 413);
    }
    // A normal request after all the bad ones shows that the server still parses bodies and calls
    // handlers.
    auto r = post("/api/action", "{\"action\": \"list\", \"index\": 3}");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(nlohmann::json::parse(r->body)["echo"]["index"], 3);
    EXPECT_TRUE(server_.running());
}

TEST(BmpImage, PixelsAndResourceBitmapsBecomeBmpFiles) {
    // 2 x 2: red, green / blue, over-bright white; rows are stored bottom-up.
    const float px[16] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 2, 2, 2, 1};
    const std::string bmp = encode_bmp(2, 2, px);
    // The headers take 14 + 40 = 54 bytes. A row of two pixels needs 6 bytes and is padded to a
    // multiple of 4, giving 8, so the file has 70 bytes.
    ASSERT_EQ(bmp.size(), 54u + 2 * 8);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    const auto* b = reinterpret_cast<const unsigned char*>(bmp.data());
    // The over-bright 2.0 is clamped to 255, alpha is dropped, and the last two zeros are row
    // padding.
    const unsigned char bottom[8] = {255, 0, 0, 255, 255, 255, 0, 0};  // blue, white (BGR)
    const unsigned char top[8] = {0, 0, 255, 0, 255, 0, 0, 0};         // red, green
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 54), 8),
              std::string(reinterpret_cast<const char*>(bottom), 8));
    // The second stored row starts at 54 + 8 = 62.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 62), 8),
              std::string(reinterpret_cast<const char*>(top), 8));
    EXPECT_TRUE(encode_bmp(0, 2, px).empty());

    // A resource bitmap: the same header and rows behind a 14-byte file header.
    const std::string dib = bmp.substr(14);
    const std::string file =
        dib_to_bmp(reinterpret_cast<const std::uint8_t*>(dib.data()), dib.size());
    EXPECT_EQ(file, bmp);
    // One byte less than the header and rows need must give an empty result instead of a read past
    // the end.
    EXPECT_TRUE(
        dib_to_bmp(reinterpret_cast<const std::uint8_t*>(dib.data()), dib.size() - 1).empty());
}

}  // namespace
}  // namespace pv::editor
