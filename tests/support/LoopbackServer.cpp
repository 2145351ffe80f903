/*
 * A single-threaded TCP server on a free loopback port for testing clients against awkward peers.
 * It accepts one connection at a time, reads the request until the headers and announced body are
 * in or the client goes quiet, records the request's first line and counts the connection. It then
 * hands the socket to an Answer that decides the reply and closes it. The factories build Answers
 * for a fixed reply, a slow trickle, an immediate close and silence. requestLines and connections
 * first stop and join the serving thread, so their results come only after serving has ended.
 */
#include "tests/support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Waits up to `ms` for the socket to become readable; false when it did not.
bool readable(int socket, int ms)
{
    // Timeout and poll errors both count as not readable; a peer that closed shows as readable and
    // recv then returns 0.
    pollfd p{socket, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

// send may write only part of the buffer, hence the loop; MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the test process.
bool sendAll(int socket, std::string_view out)
{
    while (!out.empty()) {
        const ssize_t n = ::send(socket, out.data(), out.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        out.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The body length the request's headers announce (0 without one).
std::size_t announcedLength(std::string_view head)
{
    // The leading CRLF ties the match to the start of a header line, and the lowercased copy makes
    // the name case-insensitive.
    constexpr std::string_view name = "\r\ncontent-length:";
    std::string lower(head);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const std::size_t at = lower.find(name);
    if (at == std::string::npos)
        return 0;
    std::size_t from = at + name.size();
    while (from < lower.size() && lower[from] == ' ')
        ++from;
    std::size_t length = 0;
    // from_chars stops at the first non-digit and leaves length 0 when there are no digits;
    // "Content-Length:  12" skips both spaces and gives 12. Only spaces are skipped.
    std::from_chars(lower.data() + from, lower.data() + lower.size(), length);
    return length;
}

// The request as far as it comes: headers and announced body, or what arrived before the client
// fell quiet for a while (a TLS greeting waits for an answer and never ends in a blank line).
std::string readRequest(int socket, const std::atomic<bool>& stopping)
{
    std::string got;
    char buffer[4096];
    const auto quietFor = std::chrono::milliseconds(300);
    auto last = Clock::now();
    while (!stopping) {
        // Done once the blank line is in and the body is complete: with the blank line found at
        // index 100 and a length of 12, 116 bytes are needed. The head passed on keeps the last
        // header's CRLF, and the request line's CRLF lets the first header match.
        if (const std::size_t end = got.find("\r\n\r\n"); end != std::string::npos &&
                                                          got.size() >= end + 4 + announcedLength(got.substr(0, end + 2)))
            break;
        // The quiet limit applies only after something arrived; a client that sends nothing is
        // waited on until stopping.
        if (!got.empty() && Clock::now() - last >= quietFor)
            break;
        // Short polls keep stopping_ checked every 50 ms.
        if (!readable(socket, 50))
            continue;
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
        last = Clock::now();
    }
    return got;
}

// Lets the client read what was sent before the connection goes: a close with unread request
// bytes would reset it instead.
void closeGently(int socket)
{
    ::shutdown(socket, SHUT_WR);
    // The drain ends after 2 s, at end of stream, or when nothing arrives for 50 ms; it does not
    // watch stopping_.
    char buffer[4096];
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < until && readable(socket, 50))
        if (::recv(socket, buffer, sizeof buffer, 0) <= 0)
            break;
    ::close(socket);
}

} // namespace

// The bytes go out exactly as given, often built with httpReply; send failures are ignored.
LoopbackServer::Answer LoopbackServer::bytes(std::string wire)
{
    return [wire = std::move(wire)](int socket, const std::atomic<bool>&) {
        sendAll(socket, wire);
        closeGently(socket);
    };
}

// Sends head, then one "x" per interval of every until upTo ends, stopping is set or a send fails;
// every 100 ms over 1 s gives about ten bytes. It ends with a plain close, not closeGently.
LoopbackServer::Answer LoopbackServer::trickle(std::string head, std::chrono::milliseconds every,
                                               std::chrono::milliseconds upTo)
{
    return [head = std::move(head), every, upTo](int socket, const std::atomic<bool>& stopping) {
        const auto until = Clock::now() + upTo;
        auto next = Clock::now() + every;
        bool open = sendAll(socket, head);
        while (open && !stopping && Clock::now() < until) {
            // Sleeps at most 50 ms so stopping is noticed; once next has passed the wait is not
            // positive and returns at once.
            std::this_thread::sleep_for(std::min<Clock::duration>(next - Clock::now(), std::chrono::milliseconds(50)));
            if (Clock::now() >= next) {
                open = sendAll(socket, "x");
                next += every;
            }
        }
        ::close(socket);
    };
}

// The request has already been read by serve; the client gets no reply at all.
LoopbackServer::Answer LoopbackServer::closeAtOnce()
{
    return [](int socket, const std::atomic<bool>&) { ::close(socket); };
}

// Reads and discards, never replying, until upTo ends, stopping is set or the client closes.
LoopbackServer::Answer LoopbackServer::silence(std::chrono::milliseconds upTo)
{
    return [upTo](int socket, const std::atomic<bool>& stopping) {
        const auto until = Clock::now() + upTo;
        char buffer[4096];
        while (!stopping && Clock::now() < until) {
            if (readable(socket, 50) && ::recv(socket, buffer, sizeof buffer, 0) <= 0)
                break; // the client left
        }
        ::close(socket);
    };
}

// The zeroed address asks for port 0, so the system picks a free port, read back with getsockname.
// Any failed step throws, and the thread starts only after port_ is known.
LoopbackServer::LoopbackServer(Answer answer) : answer_(std::move(answer))
{
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        if (fd_ >= 0)
            ::close(fd_);
        throw std::runtime_error("LoopbackServer: no port on loopback");
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer()
{
    // The serving thread is joined before the listening socket is closed.
    finish();
    ::close(fd_);
}

std::string LoopbackServer::url(const std::string& path) const
{
    // path is appended as is, so it should begin with "/".
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string LoopbackServer::requestLines()
{
    finish();
    return lines_;
}

int LoopbackServer::connections()
{
    finish();
    return connections_;
}

// Calling it twice is harmless: the second call finds the thread already joined. The join is also
// what makes lines_ and connections_ written by the thread visible here.
void LoopbackServer::finish()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

// Serves one connection at a time; the next is accepted only after the current Answer returns.
void LoopbackServer::serve()
{
    while (!stopping_) {
        if (!readable(fd_, 50))
            continue;
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0)
            continue;
        const std::string request = readRequest(client, stopping_);
        ++connections_;
        // Keeps the text before the first CRLF: "GET /x HTTP/1.1\r\nHost: ..." is logged as "GET
        // /x HTTP/1.1"; a request with no CRLF, such as a TLS greeting, is logged whole.
        lines_ += request.substr(0, request.find("\r\n")) + "\n";
        answer_(client, stopping_);
    }
}

// Each header in headers must end with CRLF; no Content-Length is added, so the body ends when the
// connection closes.
std::string httpReply(const std::string& statusLine, const std::string& headers, const std::string& body)
{
    return "HTTP/1.1 " + statusLine + "\r\n" + headers + "Connection: close\r\n\r\n" + body;
}

} // namespace testsupport
