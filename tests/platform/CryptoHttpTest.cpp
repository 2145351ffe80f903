/*
 * Checks MD5 and Base64 against fixed values, which bytes percentEncode escapes, and how httpSend
 * reports transport failures as EHttpError with a kind, a message naming the URL and a delivered
 * flag. SilentServer is a loopback port that listens but never accepts, and closedPort yields a
 * port that was bound and released again. Every request sets time-outs that bound how long a case
 * can wait.
 */
#include "platform/Crypto.h"
#include "platform/Http.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace platform;

TEST(Crypto, Md5AndBase64KnownValues)
{
    struct Case {
        const char *in, *md5, *b64;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", ""},
        {"f", "8fa14cdd754f91cc6554c9e71929cce7", "Zg=="},
        {"fo", "eed807024939b808083f0031a56e9872", "Zm8="},
        {"foo", "acbd18db4cc2f85cedef654fccc4a4d8", "Zm9v"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "YWJj"},
    };
    // Inputs of 0 to 3 bytes hit each Base64 ending: two pad signs for "f", one for "fo", none for
    // "foo".
    for (const auto &c : cases) {
        EXPECT_EQ(md5Hex(c.in), c.md5) << c.in;
        EXPECT_EQ(base64Encode(c.in), c.b64) << c.in;
    }
    EXPECT_EQ(base64Encode("gesto:9d2e"), "Z2VzdG86OWQyZQ==");
    EXPECT_EQ(md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(Http, PercentEncodeLeavesOnlyUnreservedBytes)
{
    EXPECT_EQ(percentEncode("abc-XYZ_0.9~"), "abc-XYZ_0.9~");
    EXPECT_EQ(percentEncode("a/b?c=d&e#f g"), "a%2Fb%3Fc%3Dd%26e%23f%20g");
    // Non-ASCII text is escaped byte by byte in its UTF-8 form, two escapes for the one letter.
    EXPECT_EQ(percentEncode("João"), "Jo%C3%A3o");
    EXPECT_EQ(percentEncode("../x"), "..%2Fx");
    EXPECT_EQ(percentEncode(":db"), "%3Adb");
    // Alone, dots would be a folder step; inside a name they are plain characters.
    EXPECT_EQ(percentEncode("."), "%2E");
    EXPECT_EQ(percentEncode(".."), "%2E%2E");
    // Only a name made wholly of one or two dots is escaped; three dots or a leading dot pass as
    // they are.
    EXPECT_EQ(percentEncode("..."), "...");
    EXPECT_EQ(percentEncode(".loja"), ".loja");
}

namespace
{

// A port that listens but never answers: the connection succeeds and no byte ever arrives.
struct SilentServer {
    // Created by the member initializer, so the socket exists before the constructor body binds
    // it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    SilentServer()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // sin_port stays zero, so bind takes any free port and getsockname reads back which one.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~SilentServer() { ::close(fd); }
};

int closedPort()
{
    SilentServer s;
    return s.port; // closed again when `s` goes
}

} // namespace

TEST(Http, TransportFailuresAreTypedAndKeepTheirText)
{
    HttpRequest r;
    r.url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    r.connectTimeoutMs = 2000;
    try {
        httpSend(r);
        FAIL();
    } catch (const EHttpError &e) {
        EXPECT_EQ(e.kind(), EHttpError::Kind::Connect) << e.what();
        // The message must carry the URL that failed.
        EXPECT_NE(std::string(e.what()).find(r.url), std::string::npos);
    }

    // Each of these schemes must be refused as Kind::Protocol; none of them has a listening peer
    // to reach.
    for (const char *url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        r.url = url;
        try {
            httpSend(r);
            FAIL() << url;
        } catch (const EHttpError &e) {
            EXPECT_EQ(e.kind(), EHttpError::Kind::Protocol) << url << ": " << e.what();
        }
    }
}

TEST(Http, ReadTimeOutIsInactivity)
{
    SilentServer server;
    HttpRequest r;
    r.url = "http://127.0.0.1:" + std::to_string(server.port) + "/";
    r.connectTimeoutMs = 1000;
    r.readTimeoutMs = 1000;
    const auto start = std::chrono::steady_clock::now();
    try {
        httpSend(r);
        FAIL();
    } catch (const EHttpError &e) {
        EXPECT_EQ(e.kind(), EHttpError::Kind::Timeout) << e.what();
    }
    // Well above the 1000 ms read time-out, so a wait lasting far longer than the time-out fails
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

namespace
{

// Accepts one connection, reads the whole request and closes without a byte of reply: the peer
// got the request, the client never hears what became of it.
struct ReadThenCloseServer {
    // Declared before worker: members start in declaration order, so the port is bound and
    // listening before the thread calls accept.
    SilentServer listener;
    std::thread worker{[this] {
        const int c = ::accept(listener.fd, nullptr, nullptr);
        // Fails once the destructor shuts the listener down, which ends the thread when no client
        // came.
        if (c < 0)
            return;
        std::string got;
        char buffer[4096];
        // Reads until the blank line that ends the request headers, or until the client closes or
        // an error occurs; no reply is ever written.
        while (got.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(c);
    }};
    ~ReadThenCloseServer()
    {
        ::shutdown(listener.fd, SHUT_RDWR);
        // Joined in the destructor body, so the thread is done before listener closes its socket.
        worker.join();
    }
};

} // namespace

TEST(Http, AFailureSaysWhetherTheRequestMayHaveReachedThePeer)
{
    SilentServer silent;
    ReadThenCloseServer closing;
    struct Case {
        const char *what;
        std::string url;
        // True when the failure must report that the request may have reached the peer.
        bool delivered;
    } cases[] = {
        {"connection refused", "http://127.0.0.1:" + std::to_string(closedPort()) + "/", false},
        {"host not resolved", "http://nao-existe.invalid/", false},
        // The TLS handshake never completes: the request itself was never written.
        {"handshake never answered", "https://127.0.0.1:" + std::to_string(silent.port) + "/", false},
        {"written, then silence", "http://127.0.0.1:" + std::to_string(silent.port) + "/", true},
        {"read, then closed without a reply",
         "http://127.0.0.1:" + std::to_string(closing.listener.port) + "/", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HttpRequest r;
        r.method = "POST";
        r.body = R"({"module":{"name":"nfce","proc":"CreateNFCe"}})";
        r.url = c.url;
        r.connectTimeoutMs = 1000;
        r.readTimeoutMs = 700;
        try {
            httpSend(r);
            ADD_FAILURE() << "no failure";
        } catch (const EHttpError &e) {
            EXPECT_EQ(e.delivered(), c.delivered) << e.what();
        }
    }
}
