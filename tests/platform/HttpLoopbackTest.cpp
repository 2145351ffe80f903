#include "platform/Http.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

using namespace platform;

namespace
{

// A one-port HTTP server on loopback that answers every connection with the same bytes and
// keeps what it was asked. Enough to see what goes on the wire and to send replies no real
// service would.
class LoopbackServer
{
public:
    explicit LoopbackServer(std::string reply) : m_reply(std::move(reply))
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_fd, 8);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackServer()
    {
        finish();
        ::close(m_fd);
    }

    std::string url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // After the client is done: the request lines ("GET /x HTTP/1.1") received, one per
    // connection, and the number of connections.
    std::string requestLines()
    {
        finish();
        return m_lines;
    }
    int connections()
    {
        finish();
        return m_connections;
    }

private:
    void finish()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    void serve()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                continue;
            ++m_connections;
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            m_lines += request.substr(0, request.find("\r\n")) + "\n";
            std::string_view out = m_reply;
            while (!out.empty()) {
                const ssize_t n = ::send(client, out.data(), out.size(), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                out.remove_prefix(static_cast<std::size_t>(n));
            }
            ::shutdown(client, SHUT_WR);
            while (::recv(client, buf, sizeof buf, 0) > 0) {
            }
            ::close(client);
        }
    }

    int m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int m_port = 0;
    std::string m_reply;
    std::string m_lines;
    int m_connections = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::string reply(const std::string &statusLine, const std::string &headers, const std::string &body)
{
    return "HTTP/1.1 " + statusLine + "\r\n" + headers + "Connection: close\r\n\r\n" + body;
}

std::string failureOf(const HttpRequest &request)
{
    try {
        httpSend(request);
    } catch (const EHttpError &e) {
        return e.what();
    }
    return "<no failure>";
}

} // namespace

TEST(HttpLoopback, RedirectsAreFailuresNamingTheirStatusAndAreNotFollowed)
{
    for (const char *status : {"301 Moved Permanently", "302 Found", "303 See Other",
                               "307 Temporary Redirect", "308 Permanent Redirect", "300 Multiple Choices"}) {
        // The target is the same server: a followed redirect would show as a second request.
        LoopbackServer server(
            reply(status, "Location: http://127.0.0.1:1/plain\r\nContent-Length: 2\r\n", "{}"));
        HttpRequest r;
        r.url = server.url("/corvale/v2/kelvora/standard/lojanova/cliente");
        r.connectTimeoutMs = 2000;
        const std::string text = failureOf(r);
        const std::string code = std::string(status).substr(0, 3);
        EXPECT_EQ(text.rfind("resposta HTTP " + code + " (", 0), 0u) << text; // the reason first
        EXPECT_NE(text.find("http://127.0.0.1:1/plain"), std::string::npos) << text;
        EXPECT_EQ(server.connections(), 1) << status;
    }
}

TEST(HttpLoopback, RepliesPastTheLimitFailAndWithinItArriveWhole)
{
    const std::string body(20000, 'x');
    struct Case {
        const char *what;
        std::string wire;
        std::size_t limit;
        bool fits;
    } cases[] = {
        {"declared length past the limit", reply("200 OK", "Content-Length: 20000\r\n", body), 10000, false},
        {"undeclared length past the limit", reply("200 OK", "", body), 10000, false},
        {"chunked past the limit",
         reply("200 OK", "Transfer-Encoding: chunked\r\n", "4e20\r\n" + body + "\r\n0\r\n\r\n"), 10000,
         false},
        {"headers alone past the limit",
         reply("200 OK", "X-Filler: " + std::string(20000, 'h') + "\r\nContent-Length: 0\r\n", ""), 10000,
         false},
        {"within the limit", reply("200 OK", "Content-Length: 20000\r\n", body), 30000, true},
        {"the default limit", reply("200 OK", "", body), DefaultMaxReplyBytes, true},
    };
    for (const Case &c : cases) {
        LoopbackServer server(c.wire);
        HttpRequest r;
        r.url = server.url("/");
        r.connectTimeoutMs = 2000;
        r.readTimeoutMs = 5000;
        r.maxReplyBytes = c.limit;
        if (c.fits) {
            const HttpResponse got = httpSend(r);
            EXPECT_EQ(got.status, 200) << c.what;
            EXPECT_EQ(got.body, body) << c.what;
        } else {
            const std::string text = failureOf(r);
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
        {"announced", reply("200 OK", "Content-Length: 300000\r\n", body), true},
        {"announced in lower case", reply("200 OK", "content-length: 300000\r\n", body), true},
        {"not announced", reply("200 OK", "", body), false},
    };
    for (const Case &c : cases) {
        LoopbackServer server(c.wire);
        HttpRequest r;
        r.url = server.url("/");
        r.connectTimeoutMs = 2000;
        r.readTimeoutMs = 5000;
        const HttpResponse got = httpSend(r);
        EXPECT_EQ(got.body, body) << c.what;
        if (c.announced) {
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
        LoopbackServer server(reply("200 OK", "Content-Length: 2\r\n", "{}"));
        HttpRequest r;
        r.url = server.url(c.path);
        r.connectTimeoutMs = 2000;
        EXPECT_EQ(httpSend(r).body, "{}") << c.path;
        EXPECT_EQ(server.requestLines(), std::string(c.requestLine) + "\n");
    }
}
