#include "platform/Http.h"

#include "platform/Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>

namespace platform
{

namespace
{

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the callbacks share with httpSend. libcurl is C: nothing may unwind through it, so a
// callback catches whatever it raises, keeps it here and stops the transfer; httpSend raises it
// again once libcurl has returned.
struct Transfer {
    HttpResponse *response = nullptr;
    std::size_t limit = 0;
    std::size_t received = 0; // header and body bytes so far
    bool tooLarge = false;
    std::exception_ptr failure;

    // False when the bytes would pass the limit.
    bool take(std::size_t bytes)
    {
        if (bytes > limit - received) {
            tooLarge = true;
            return false;
        }
        received += bytes;
        return true;
    }
};

std::size_t onBody(char *data, std::size_t size, std::size_t count, void *user)
{
    auto &transfer = *static_cast<Transfer *>(user);
    const std::size_t bytes = size * count;
    try {
        if (!transfer.take(bytes))
            return 0; // fewer bytes taken than given: libcurl stops with a write error
        transfer.response->body.append(data, bytes);
    } catch (...) {
        transfer.failure = std::current_exception();
        return 0;
    }
    return bytes;
}

std::size_t onHeader(char *data, std::size_t size, std::size_t count, void *user)
{
    auto &transfer = *static_cast<Transfer *>(user);
    const std::size_t bytes = size * count;
    try {
        if (!transfer.take(bytes))
            return 0;
        auto &headers = transfer.response->headers;
        std::string_view line(data, bytes);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        if (line.starts_with("HTTP/")) {
            headers.clear(); // an interim reply ("100 Continue"): keep the last reply's headers only
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        }
    } catch (...) {
        transfer.failure = std::current_exception();
        return 0;
    }
    return bytes;
}

using Clock = std::chrono::steady_clock;

// The read time-out, kept two ways. As a time without any byte moving either way: libcurl's own
// low-speed check averages over several seconds, so a request whose body went out fast would
// wait far longer than asked. And as a bound on the whole exchange once the connection stands,
// since a peer that sends one byte now and then restarts the first every time.
struct ReadDeadline {
    std::chrono::milliseconds limit{0};
    Clock::time_point last;
    curl_off_t seen = -1;
    std::optional<Clock::time_point> connected;
    bool replyStarted = false;
    bool expired = false;
};

// Called once the connection (TLS included) stands, right before the request goes out.
int onConnected(void *user, char *, char *, int, int) noexcept
{
    auto &deadline = *static_cast<ReadDeadline *>(user);
    deadline.connected = Clock::now();
    return CURL_PREREQFUNC_OK;
}

int onProgress(void *user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
               curl_off_t ulnow) noexcept
{
    (void)dltotal;
    (void)ultotal;
    auto &deadline = *static_cast<ReadDeadline *>(user);
    const curl_off_t moved = dlnow + ulnow;
    const auto now = Clock::now();
    deadline.replyStarted = deadline.replyStarted || dlnow > 0;
    if (moved != deadline.seen) {
        deadline.seen = moved;
        deadline.last = now;
    }
    deadline.expired = now - deadline.last >= deadline.limit ||
                       (deadline.connected && now - *deadline.connected >= deadline.limit);
    return deadline.expired ? 1 : 0;
}

struct EasyHandle {
    CURL *curl = curl_easy_init();
    curl_slist *headers = nullptr;
    ~EasyHandle()
    {
        curl_slist_free_all(headers);
        if (curl)
            curl_easy_cleanup(curl);
    }
};

// Whether any byte of the request itself went out (its headers count as soon as libcurl has
// written them, its body as it is uploaded). Only then may the peer have acted on it: a failure
// before, whatever its code, delivered nothing; a failure after may have come once the peer had
// already done what was asked.
bool requestWentOut(CURL *c)
{
    long requestBytes = 0;
    curl_off_t uploaded = 0;
    curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &requestBytes);
    curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    return requestBytes > 0 || uploaded > 0;
}

// The cashier reads the reason first, in Portuguese; the transport's own words and the address
// follow for whoever has to look into it.
EHttpError transportError(CURLcode code, const char *detail, const std::string &url, bool sent)
{
    using Kind = EHttpError::Kind;
    const std::string text = detail && *detail ? detail : curl_easy_strerror(code);
    const auto failure = [&](Kind kind, const char *reason) {
        EHttpError e(kind, std::string(reason) + " (" + url + ": " + text + ")");
        e.setDelivered(sent);
        return e;
    };
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return failure(Kind::Timeout, "tempo esgotado");
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return failure(Kind::Connect, "serviço fora do ar / conexão recusada");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return failure(Kind::Certificate, "certificado recusado");
    case CURLE_WEIRD_SERVER_REPLY:
        return failure(Kind::Protocol, "resposta inválida");
    case CURLE_UNSUPPORTED_PROTOCOL:
        // Before the request, the address named a scheme other than http or https; after it,
        // the peer answered with bytes that are not an HTTP reply.
        return failure(Kind::Protocol, sent ? "resposta inválida" : "endereço do serviço inválido");
    case CURLE_URL_MALFORMAT:
        return failure(Kind::Protocol, "endereço do serviço inválido");
    default:
        return failure(Kind::Other, "falha na comunicação com o serviço");
    }
}

} // namespace

HttpResponse httpSend(const HttpRequest &request)
{
    globalInit();
    EasyHandle h;
    if (!h.curl)
        throw EHttpError(EHttpError::Kind::Other, "Falha ao iniciar o cliente HTTP");
    CURL *c = h.curl;
    char error[CURL_ERROR_SIZE] = {};
    HttpResponse response;

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // The digest names the route as written; libcurl must not resolve "." or ".." in it into
    // another resource.
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    // A declared length past the limit fails before any byte of the body is taken.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<std::size_t>(request.maxReplyBytes, INT64_MAX)));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) {
        // The extra bundle is added to the system's store, not put in its place.
        curl_easy_setopt(c, CURLOPT_CAINFO, request.caFile.c_str());
        curl_easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    if (request.connectTimeoutMs > 0)
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    ReadDeadline deadline;
    deadline.limit = std::chrono::milliseconds(request.readTimeoutMs);
    deadline.last = Clock::now();
    if (request.readTimeoutMs > 0) {
        curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, onConnected);
        curl_easy_setopt(c, CURLOPT_PREREQDATA, &deadline);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &deadline);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }

    const bool withBody = request.method == "POST" || request.method == "PATCH" || request.method == "PUT";
    if (withBody) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    }
    if (request.method == "HEAD")
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    else if (request.method != "GET" && request.method != "POST")
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());

    for (const auto &[name, value] : request.headers)
        h.headers = curl_slist_append(h.headers, (name + ": " + value).c_str());
    // libcurl would otherwise hold large bodies back waiting for "100 Continue".
    h.headers = curl_slist_append(h.headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h.headers);

    Transfer transfer;
    transfer.response = &response;
    transfer.limit = request.maxReplyBytes;
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);

    const CURLcode code = curl_easy_perform(c);
    if (transfer.failure)
        std::rethrow_exception(transfer.failure);
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        throw EHttpError(EHttpError::Kind::Other, "resposta grande demais (A resposta de " + request.url +
                                                      " passa do limite de " +
                                                      std::to_string(request.maxReplyBytes) + " bytes)");
    if (code == CURLE_ABORTED_BY_CALLBACK && deadline.expired) {
        const std::string limit = std::to_string(request.readTimeoutMs) + " ms";
        const std::string detail = deadline.replyStarted ? "a resposta não terminou em " + limit
                                                         : "nenhum dado recebido em " + limit;
        throw transportError(CURLE_OPERATION_TIMEDOUT, detail.c_str(), request.url, requestWentOut(c));
    }
    if (code != CURLE_OK)
        throw transportError(code, error, request.url, requestWentOut(c));
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    if (response.status >= 300 && response.status <= 399) {
        // Followed, a redirect could hand the reply of any address (plain http included) to the
        // caller as the one it asked for.
        std::string message = "resposta HTTP " + std::to_string(response.status) + " (" + request.url +
                              " respondeu com redirecionamento, que não é seguido";
        for (const auto &[name, value] : response.headers)
            if (sameTextAscii(name, "Location"))
                message += "; destino: " + value.substr(0, 300);
        throw EHttpError(EHttpError::Kind::Other, message + ")");
    }
    return response;
}

std::string percentEncode(std::string_view value)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // "." and ".." would be taken as folder steps and collapsed on the way.
    const bool dotSegment = value == "." || value == "..";
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (dotSegment) {
            out += "%2E";
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

} // namespace platform
