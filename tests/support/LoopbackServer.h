#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

// A peer on loopback that speaks only as much HTTP as a test of the transport needs. For each
// connection, one at a time, it reads the request (headers and the body its Content-Length
// announces, or whatever arrives before the client falls quiet, such as a TLS greeting), keeps
// its first line, and then answers as told: bytes no real service would send, a reply that
// trickles, a close, or silence. Every answer ends by itself within a bounded time, and the
// server stops when destroyed, so a test that fails never hangs.
class LoopbackServer {
public:
    // What to do with a connection whose request has been read. `stopping` turns true when the
    // server is being destroyed; an answer that waits must give up then.
    using Answer = std::function<void(int socket, const std::atomic<bool>& stopping)>;

    // These bytes, then the connection closed.
    static Answer bytes(std::string wire);
    // `head` (status line and headers, announcing a long body), then one body byte every `every`
    // until `upTo` has passed, then the connection closed: a reply that never stops arriving yet
    // never goes quiet either.
    static Answer trickle(std::string head, std::chrono::milliseconds every, std::chrono::milliseconds upTo);
    // Closed at once, without a byte of reply.
    static Answer closeAtOnce();
    // Held open without a byte of reply until the client leaves or `upTo` has passed.
    static Answer silence(std::chrono::milliseconds upTo);

    explicit LoopbackServer(Answer answer);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" + path.
    std::string url(const std::string& path) const;
    // After the client is done (stops the server): the first line of each request received, one
    // per line, and the number of connections accepted.
    std::string requestLines();
    int connections();

private:
    void serve();
    void finish();

    Answer answer_;
    int fd_ = -1;
    int port_ = 0;
    std::string lines_;
    int connections_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// The full HTTP/1.1 reply: status line, headers (each ending in CR LF), "Connection: close", body.
std::string httpReply(const std::string& statusLine, const std::string& headers, const std::string& body);

} // namespace testsupport
