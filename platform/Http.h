#pragma once

#include "platform/Exception.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform
{

// Far above the largest reply the services send (a whole product table), yet low enough that a
// runaway reply fails before it takes the machine's memory.
inline constexpr std::size_t DefaultMaxReplyBytes = std::size_t{512} << 20;

// One HTTP request as the service clients make it: a fresh connection, blocking until the
// whole reply or a time-out. Only http and https are allowed. Redirects are never followed: the
// reply must come from the address asked, so a 3xx status raises EHttpError naming it. The
// path goes out as written ("%2E" and "." segments are not collapsed).
struct HttpRequest {
    std::string method = "GET"; // upper case; POST, PATCH and PUT send `body`
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Header and body bytes together; a longer reply raises EHttpError and is dropped.
    std::size_t maxReplyBytes = DefaultMaxReplyBytes;
    // Milliseconds; 0 leaves libcurl's default, which never gives up: every client of the
    // services sets both. The connect time-out bounds opening the connection (TLS included). The
    // read time-out ends the request when nothing moves for that long, and it also bounds the
    // whole exchange once the connection stands, request and whole reply together, so a peer
    // that trickles bytes cannot hold the caller past it. A reply that may rightly take longer
    // (a whole table) needs a read time-out that long. Either way the failure is "tempo esgotado".
    long connectTimeoutMs = 0;
    long readTimeoutMs = 0;
    // A CA bundle trusted besides the system's (empty: the system's alone).
    std::string caFile;
};

struct HttpResponse {
    long status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// A request that got no HTTP reply: refused, unreachable, timed out, certificate not trusted,
// answered with bytes that are not HTTP. The text starts with the reason in Portuguese ("serviço
// fora do ar / conexão recusada", "tempo esgotado", "certificado recusado", "resposta inválida",
// ...); the address and the transport's own words follow in parentheses.
class EHttpError : public Exception
{
public:
    enum class Kind { Connect, Timeout, Certificate, Protocol, Other };
    EHttpError(Kind kind, const std::string &message) : Exception(message), kind_(kind) {}
    Kind kind() const { return kind_; }
    // Judged from the bytes of the request that went out, never from the kind of failure.
    // False only when none did (address refused, name not resolved, connection refused or timed
    // out, TLS handshake failed): sending it again cannot do it twice. True once any did, since
    // the peer may then have acted on it, whatever came back after (a reply that is not HTTP, a
    // connection closed, a time-out).
    bool delivered() const { return delivered_; }
    void setDelivered(bool delivered) { delivered_ = delivered; }

private:
    Kind kind_;
    bool delivered_ = true;
};

// Sends the request and returns the status that arrived; raises EHttpError when none did, when
// it was a redirect (3xx) or when the reply passed request.maxReplyBytes.
HttpResponse httpSend(const HttpRequest &request);

// Every byte but the unreserved ones (letters, digits, "-._~") as "%XX": a value placed into a
// route can never add a path segment, a query or a fragment. The values "." and ".." have their dots
// encoded too, so a value can never stand for the current or the parent folder.
std::string percentEncode(std::string_view value);

} // namespace platform
