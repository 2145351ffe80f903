/*
 * Runs httpSend against a loopback peer whose answer is scripted through LoopbackServer: redirects
 * reported instead of followed, reply size limits, buffer sizing for an announced length, paths
 * sent as written, the delivered flag and reason prefix of each failure, and read time-outs on
 * stalled and trickling replies. failureOf turns a failure into its message, requestTo builds a
 * request bounded in time, and FullBacklog and closedPort make ports whose connects hang or are
 * refused.
 */
#include "platform/Http.h"

#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

using namespace platform;

namespace
{

using testsupport::httpReply;
using testsupport::LoopbackServer;

// Returns the EHttpError message, or "<no failure>" when the call succeeds, so an unexpected
// success shows as a wrong string; any other exception escapes and fails the test.
std::string failureOf(const HttpRequest &request)
{
    try {
        httpSend(request);
    } catch (const EHttpError &e) {
        return e.what();
    }
    return "<no failure>";
}

// A request to the loopback peer that ends on its own if the peer never answers.
HttpRequest requestTo(const LoopbackServer &server, const std::string &path = "/")
{
    HttpRequest r;
    r.url = server.url(path);
    r.connectTimeoutMs = 2000;
    r.readTimeoutMs = 5000;
    return r;
}

} // namespace

TEST(HttpLoopback, RedirectsAreFailuresNamingTheirStatusAndAreNotFollowed)
{
    // 300 is checked along with the usual redirect codes; each one must come back as a failure.
    for (const char *status : {"301 Moved Permanently", "302 Found", "303 See Other",
                               "307 Temporary Redirect", "308 Permanent Redirect", "300 Multiple Choices"}) {
        // The target is the same server: a followed redirect would show as a second request.
        LoopbackServer server(LoopbackServer::bytes(
            httpReply(status, "Location: http://127.0.0.1:1/plain\r\nContent-Length: 2\r\n", "{}")));
        HttpRequest r;
        r.url = server.url("/corvale/v2/kelvora/standard/lojanova/cliente");
        r.connectTimeoutMs = 2000;
        const std::string text = failureOf(r);
        // The first three characters of the status, e.g. "301".
        const std::string code = std::string(status).substr(0, 3);
        // rfind from position 0 can only match at 0, so this is a starts-with test: the message
        // must open with that prefix and the code.
        EXPECT_EQ(text.rfind("resposta HTTP " + code + " (", 0), 0u) << text; // the reason first
        // The Location value must appear in the message.
        EXPECT_NE(text.find("http://127.0.0.1:1/plain"), std::string::npos) << text;
        EXPECT_EQ(server.connections(), 1) << status;
    }
}

TEST(HttpLoopback, RepliesPastTheLimitFailAndWithinItArriveWhole)
{
    const std::string body(20000, 'x');
    // The chunked case announces 4e20, which is 20000 in hex: one chunk holding the whole body.
    struct Case {
        const char *what;
        std::string wire;
        // The maxReplyBytes for the case; header bytes count toward it, as the filler case shows.
        std::size_t limit;
        bool fits;
    } cases[] = {
        {"declared length past the limit", httpReply("200 OK", "Content-Length: 20000\r\n", body), 10000, false},
        {"undeclared length past the limit", httpReply("200 OK", "", body), 10000, false},
        {"chunked past the limit",
         httpReply("200 OK", "Transfer-Encoding: chunked\r\n", "4e20\r\n" + body + "\r\n0\r\n\r\n"), 10000,
         false},
        {"headers alone past the limit",
         httpReply("200 OK", "X-Filler: " + std::string(20000, 'h') + "\r\nContent-Length: 0\r\n", ""), 10000,
         false},
        {"within the limit", httpReply("200 OK", "Content-Length: 20000\r\n", body), 30000, true},
        {"the default limit", httpReply("200 OK", "", body), DefaultMaxReplyBytes, true},
    };
    for (const Case &c : cases) {
        LoopbackServer server(LoopbackServer::bytes(c.wire));
        HttpRequest r = requestTo(server);
        r.maxReplyBytes = c.limit;
        if (c.fits) {
            const HttpResponse got = httpSend(r);
            EXPECT_EQ(got.status, 200) << c.what;
            EXPECT_EQ(got.body, body) << c.what;
        } else {
            const std::string text = failureOf(r);
            // The text is matched whole: the size reason, the request URL and the limit in bytes.
            EXPECT_EQ(text,
                      "resposta grande demais (A resposta de " + r.url + " passa do limite de " +
                          std::to_string(c.limit) + " bytes)")
                << c.what;
        }
    }
}

// A whole product list is tens of megabytes: grown by doubling as it arrives, its buffer would
// take up to twice that (and three times while it moves). A body whose length is announced is
// taken into one buffer of that length.
TEST(HttpLoopback, ABodyOfAnnouncedLengthTakesOneBufferOfThatLength)
{
    const std::string body(300000, 'x');
    struct Case {
        const char *what;
        std::string wire;
        bool announced;
    } cases[] = {
        {"announced", httpReply("200 OK", "Content-Length: 300000\r\n", body), true},
        {"announced in lower case", httpReply("200 OK", "content-length: 300000\r\n", body), true},
        {"not announced", httpReply("200 OK", "", body), false},
    };
    for (const Case &c : cases) {
        LoopbackServer server(LoopbackServer::bytes(c.wire));
        HttpRequest r = requestTo(server);
        const HttpResponse got = httpSend(r);
        EXPECT_EQ(got.body, body) << c.what;
        if (c.announced) {
            // Capacity equal to the length shows the body buffer was sized once from
            // Content-Length, also when the header is in lower case; without a length only the
            // content is checked.
            EXPECT_EQ(got.body.capacity(), body.size()) << c.what;
        }
    }
}

TEST(HttpLoopback, PathsGoOutAsWrittenAndDotValuesStayOneSegment)
{
    struct Case {
        std::string path;
        const char *requestLine;
    } cases[] = {
        {"/base/standard/" + percentEncode("..") + "/cliente", "GET /base/standard/%2E%2E/cliente HTTP/1.1"},
        {"/base/standard/" + percentEncode(".") + "/cliente", "GET /base/standard/%2E/cliente HTTP/1.1"},
        {"/base/compare/lojanova/cliente/nome/" + percentEncode("../../x"),
         "GET /base/compare/lojanova/cliente/nome/..%2F..%2Fx HTTP/1.1"},
        // Written by hand, the path is still not resolved on the way out.
        {"/base/a/../b/./c", "GET /base/a/../b/./c HTTP/1.1"},
        {"/base//", "GET /base// HTTP/1.1"},
    };
    for (const Case &c : cases) {
        // A fresh server for each case, so its request lines belong to this request alone.
        LoopbackServer server(LoopbackServer::bytes(httpReply("200 OK", "Content-Length: 2\r\n", "{}")));
        HttpRequest r;
        r.url = server.url(c.path);
        r.connectTimeoutMs = 2000;
        EXPECT_EQ(httpSend(r).body, "{}") << c.path;
        // The request line must carry the path byte for byte: escapes stay escaped, and . or ..
        // segments written by hand are not resolved.
        EXPECT_EQ(server.requestLines(), std::string(c.requestLine) + "\n");
    }
}

namespace
{

// A port whose queue of connections waiting to be accepted is full: the next connect is never
// answered and times out, as with a host that drops the packets.
class FullBacklog
{
public:
    // Three connects that nobody accepts fill the queue of a listener with backlog 0; they are
    // non-blocking so the constructor does not wait on them.
    FullBacklog()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_listener, 0);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &length);
        m_port = ntohs(a.sin_port);
        for (int &waiting : m_waiting) {
            waiting = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(waiting, reinterpret_cast<sockaddr *>(&a), sizeof a);
        }
    }
    ~FullBacklog()
    {
        for (const int waiting : m_waiting)
            ::close(waiting);
        ::close(m_listener);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

private:
    // Opened by the initializer, before the constructor body binds and listens on it.
    int m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // -1 until the constructor opens each one.
    int m_waiting[3] = {-1, -1, -1};
    int m_port = 0;
};

int closedPort()
{
    LoopbackServer server(LoopbackServer::closeAtOnce());
    return server.port(); // closed again when `server` goes
}

} // namespace

TEST(HttpLoopback, DeliveredIsJudgedFromTheRequestBytesThatWentOut)
{
    using namespace std::chrono_literals;
    const std::string plainReply = httpReply("200 OK", "Content-Length: 2\r\n", "{}");
    const FullBacklog full;
    struct Case {
        const char *what;
        LoopbackServer::Answer answer; // none: `url` is asked as it stands
        std::string url;               // with a server: its scheme, "http" or "https"
        // Whether the error must say the request may have reached the peer.
        bool delivered;
        // The text the message must start with.
        const char *reason;
    } cases[] = {
        {"connection refused", nullptr, "http://127.0.0.1:" + std::to_string(closedPort()) + "/", false,
         "serviço fora do ar / conexão recusada"},
        {"connect timed out", nullptr, full.url(), false, "tempo esgotado"},
        {"scheme refused before connecting", nullptr, "ftp://127.0.0.1/x", false, "endereço do serviço inválido"},
        {"address that does not parse", nullptr, "http://[::1", false, "endereço do serviço inválido"},
        // The peer answers the TLS greeting in plain HTTP: the request itself never went out.
        {"TLS handshake refused", LoopbackServer::bytes(plainReply), "https", false,
         "falha na comunicação com o serviço"},
        {"reply that is not HTTP", LoopbackServer::bytes("ERRO: fila cheia\r\n"), "http", true,
         "resposta inválida"},
        {"markup instead of a reply", LoopbackServer::bytes("<html><body>502</body></html>"), "http", true,
         "resposta inválida"},
        {"status line that is not HTTP's", LoopbackServer::bytes("HTTP/1.1 OK\r\n\r\n{}"), "http", true,
         "resposta inválida"},
        {"header that is no header", LoopbackServer::bytes("HTTP/1.1 200 OK\r\nsem dois pontos\r\n\r\n{}"),
         "http", true, "resposta inválida"},
        {"read, then closed without a reply", LoopbackServer::closeAtOnce(), "http", true,
         "falha na comunicação com o serviço"},
        {"read, then silence", LoopbackServer::silence(5s), "http", true, "tempo esgotado"},
        {"reply cut short", LoopbackServer::bytes(httpReply("200 OK", "Content-Length: 100\r\n", "{\"st")),
         "http", true, "falha na comunicação com o serviço"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Stays empty for cases that ask a bare URL, so no server is started for them.
        std::unique_ptr<LoopbackServer> server;
        HttpRequest r;
        r.url = c.url;
        if (c.answer) {
            server = std::make_unique<LoopbackServer>(c.answer);
            // The case's scheme and the server's fresh port make up the URL.
            r.url = c.url + "://127.0.0.1:" + std::to_string(server->port()) + "/";
        }
        r.method = "POST";
        r.body = R"({"module":{"name":"nfce","proc":"CreateNFCe"}})";
        // 700 ms time-outs keep the hanging connect and the 5 s silence short.
        r.connectTimeoutMs = 700;
        r.readTimeoutMs = 700;
        try {
            httpSend(r);
            ADD_FAILURE() << "no failure";
        } catch (const EHttpError &e) {
            const std::string text = e.what();
            EXPECT_EQ(e.delivered(), c.delivered) << text;
            EXPECT_EQ(text.rfind(c.reason, 0), 0u) << text;
            // Every message must also name the URL that was asked.
            EXPECT_NE(text.find(r.url), std::string::npos) << text;
        }
    }
}

TEST(HttpLoopback, TheReadTimeOutEndsAReplyThatTricklesAsWellAsOneThatStops)
{
    using namespace std::chrono_literals;
    // Announces 100000 bytes, so the reply is still unfinished when the time-out ends it.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n";
    struct Case {
        const char *what;
        LoopbackServer::Answer answer;
        const char *detail;
    } cases[] = {
        // Each byte restarts an inactivity timer: only a bound on the whole transfer ends it.
        {"one byte every 200 ms", LoopbackServer::trickle(head, 200ms, 8s),
         "a resposta não terminou em 1500 ms"},
        {"silent after the headers", LoopbackServer::trickle(head, 8s, 8s),
         "nenhum dado recebido em 1500 ms"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server(c.answer);
        HttpRequest r;
        r.url = server.url("/?path=dfe");
        r.connectTimeoutMs = 1500;
        r.readTimeoutMs = 1500;
        const auto start = std::chrono::steady_clock::now();
        try {
            httpSend(r);
            ADD_FAILURE() << "no failure";
        } catch (const EHttpError &e) {
            const std::string text = e.what();
            EXPECT_EQ(e.kind(), EHttpError::Kind::Timeout) << text;
            // The message starts with the time-out reason, then the URL followed by a colon.
            EXPECT_EQ(text.rfind("tempo esgotado (" + r.url + ": ", 0), 0u) << text;
            // The detail tells which bound ended the read; both state the 1500 ms read time-out.
            EXPECT_NE(text.find(c.detail), std::string::npos) << text;
            // The headers arrived, so the request had reached the peer.
            EXPECT_TRUE(e.delivered()) << text;
        }
        const auto took = std::chrono::steady_clock::now() - start;
        // At least about the 1500 ms time-out, with 100 ms of slack for the timer, and well short
        // of the server's 8 s.
        EXPECT_GE(took, 1400ms);
        EXPECT_LT(took, 3500ms);
    }

    // Slow is not too slow: a reply that ends within the time-out arrives whole.
    LoopbackServer slow(LoopbackServer::trickle(
        "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\n", 150ms, 2s));
    HttpRequest r;
    r.url = slow.url("/");
    r.connectTimeoutMs = 1500;
    r.readTimeoutMs = 1500;
    // The three body bytes come from the trickling server, since the head it is given ends with
    // the headers.
    EXPECT_EQ(httpSend(r).body, "xxx");
}
