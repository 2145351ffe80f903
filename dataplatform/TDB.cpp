/*
 * Talks to the data service over HTTP. Every public verb goes through one of four wrappers:
 * jsonCall returns the reply document, onlyDataCall its "data" list, controllerCall a TController
 * and textCall the document with a success flag. Each wrapper builds the Authorization header from
 * the wire form of the route and clears FLastError. Then send issues the request, and prepareReply
 * keeps the body in FLastMessage, parses it and sets FLastError and FDataCount and fires
 * OnResponse and OnCancelled. Exceptions from send onward go to failed, which keeps the message
 * and calls OnError, and the caller gets an empty value instead.
 */
#include "dataplatform/TDB.h"

#include "dataplatform/ReplyRecords.h"
#include "platform/Crypto.h"
#include "platform/DateTime.h"
#include "platform/Http.h"

#include <charconv>
#include <cstdio>
#include <limits>

namespace dataplatform
{

namespace
{

// Empty text counts as blank, and every byte up to the space, control characters included, is
// blank.
bool blank(std::string_view s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) > ' ')
            return false;
    return true;
}

// The text as the authenticator hashes it: one byte per character, "?" for anything outside
// ASCII.
std::string asciiBytes(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += '?';
            // A lead byte's bit pattern gives its UTF-8 sequence length, and only continuation
            // bytes that really follow are skipped. A cut-short sequence or a stray continuation
            // byte therefore costs one "?", and scanning resumes at the next byte: "é" (C3 A9)
            // becomes a single "?".
            std::size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
            for (std::size_t k = 1;
                 k < len && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80; ++k)
                ++i;
        }
    }
    return out;
}

// "success" read as text: a Boolean gives "true"/"false", a string itself.
std::string valueText(const Json &v)
{
    // A number or Boolean comes out as its JSON text, so 1 gives "1" and never "true". A list or
    // object also comes out as JSON text.
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_null())
        return {};
    return v.dump();
}

// An integer of the envelope: a JSON integer or a text of one. A number beyond the signed 64-bit
// range is no integer of this kind: it must not wrap to a negative status that reads as success.
std::int64_t readInteger(const Json &doc, const char *key)
{
    const auto it = doc.find(key);
    if (it == doc.end())
        throw EDBReplyError(std::string("A resposta do serviço não traz \"") + key + "\"");
    // The JSON library holds non-negative integers as unsigned, so a value like 200 arrives here;
    // only values that fit the signed range return.
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(v);
    } else if (it->is_number_integer()) {
        return it->get<std::int64_t>();
    } else if (it->is_string()) {
        const std::string &s = it->get_ref<const std::string &>();
        std::int64_t v = 0;
        // The whole string must parse, with at most a leading minus. "200" passes, while " 200",
        // "+200", "200 " and "" fall to the error below.
        const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec == std::errc() && p == s.data() + s.size() && !s.empty())
            return v;
    }
    throw EDBReplyError(std::string("A resposta do serviço traz \"") + key +
                        "\" inválido: " + jsonExcerpt(*it));
}

// " (status HTTP 503)" for a status outside 2xx, so that every failure of a reply that came with
// one names it.
std::string statusNote(long status)
{
    return status >= 200 && status <= 299 ? std::string() : " (status HTTP " + std::to_string(status) + ")";
}

// The refusal text carries the status note and, when "message" is a non-empty scalar, ": " and its
// text. A list or object "message" is left out.
std::string replyMessage(const Json &doc, long status)
{
    const auto it = doc.find("message");
    const std::string m = it == doc.end() || !it->is_primitive() ? std::string() : valueText(*it);
    return "O serviço de dados recusou a requisição" + statusNote(status) +
           (m.empty() ? std::string() : ": " + m);
}

// Gives OnError a name chosen by the exception's dynamic type, in this order of checks; anything
// not matched is reported as "Exception".
std::string className(const std::exception &e)
{
    if (dynamic_cast<const platform::EHttpError *>(&e))
        return "EHttpError";
    if (dynamic_cast<const EDBReplyError *>(&e))
        return "EDBReplyError";
    if (dynamic_cast<const EModelMapping *>(&e))
        return "EModelMapping";
    if (dynamic_cast<const nlohmann::json::exception *>(&e))
        return "EJSONException";
    return "Exception";
}

// The route as it can travel in a request line: a blank, a control character, a byte outside
// ASCII or a quotation mark (which would also break the digest header) as "%XX"; everything
// else, "/", "?" and "%" included, as given. The digest uri is this same text, so the service
// can check it against what it received.
std::string wireRoute(const std::string &route)
{
    // For example, "a b" travels as "a%20b" and a byte 0xC3 as "%C3", while "x?y=1" is unchanged.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(route.size());
    for (const char ch : route) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '"') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

// Every method accepts any 2xx status. For other methods, every other status makes send raise.
bool acceptedStatus(const std::string &method, long status)
{
    if (status >= 200 && status <= 299)
        return true;
    // A GET takes the body of these statuses as its reply: the service explains itself in the
    // envelope.
    return method == "GET" && ((status >= 300 && status <= 307) || (status >= 400 && status <= 417) ||
                               (status >= 500 && status <= 505));
}

} // namespace

TDB::TDB(std::string URLBase, std::string AuthUser, std::string AuthPassword, std::string AuthRealm)
    : FURLBase(std::move(URLBase)), FUser(std::move(AuthUser)), FPassword(std::move(AuthPassword)),
      FRealm(std::move(AuthRealm))
{
}

// Only null and {} count as empty; an empty list or an empty string does not.
bool TDB::IsEmptyJSON(const Json &JSON)
{
    return JSON.is_null() || (JSON.is_object() && JSON.empty());
}

// Writes the raw body kept by the last prepareReply, byte for byte. The file is closed even after
// a short write, and either failure raises the same message as a failed open.
void TDB::SaveToFile(const std::string &FileName) const
{
    std::FILE *f = std::fopen(FileName.c_str(), "wb");
    if (!f)
        throw platform::Exception("Não foi possível gravar o arquivo \"" + FileName + "\"");
    const bool ok = std::fwrite(FLastMessage.data(), 1, FLastMessage.size(), f) == FLastMessage.size();
    if (std::fclose(f) != 0 || !ok)
        throw platform::Exception("Não foi possível gravar o arquivo \"" + FileName + "\"");
}

std::string TDB::GetAuthentication(const std::string &URI, const std::string &Method, bool BasicAuthorization)
{
    // The counter advances for Basic headers too, so successive digests can skip nc values; the
    // unsigned counter wraps past its maximum.
    const std::uint32_t nonceCount = FNonceCount++;
    if (BasicAuthorization)
        return "Basic " + platform::base64Encode(asciiBytes(FUser) + ":" + asciiBytes(FPassword));

    char nc[9];
    // Eight upper-case hex digits: a count of 26 gives "0000001A".
    std::snprintf(nc, sizeof nc, "%08X", nonceCount);
    platform::DateParts d;
    platform::TimeParts t;
    platform::decodeDateTime(platform::now(), d, t);
    char when[40];
    // The client nonce is the MD5 of the current time to the millisecond, day first. Two headers
    // built within one millisecond therefore share it.
    std::snprintf(when, sizeof when, "%02d/%02d/%04d %02d:%02d:%02d.%03d", d.day, d.month, d.year, t.hour,
                  t.minute, t.second, t.millisecond);
    const std::string cnonce = platform::md5Hex(when);
    const std::string user = asciiBytes(FUser), realm = asciiBytes(FRealm), uri = asciiBytes(URI);
    // The response is computed in three steps: the MD5 of user:realm:password, the MD5 of
    // method:uri, and then the MD5 of HA1:nonce:nc:cnonce:auth:HA2. Every part goes through
    // asciiBytes first.
    const std::string ha1 = platform::md5Hex(user + ":" + realm + ":" + asciiBytes(FPassword));
    const std::string ha2 = platform::md5Hex(asciiBytes(Method) + ":" + uri);
    const std::string nonce; // no challenge is ever asked for
    const std::string response =
        platform::md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2);
    return "Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce +
           "\", algorithm=\"MD5\", uri=\"" + uri + "\", qop=\"auth\", nc=" + nc + ", cnonce=\"" + cnonce +
           "\", response=\"" + response + "\"";
}

// Reparses the request text and rewrites it with jsonText, removing each ignored key from every
// record; a key a record lacks is simply skipped. Text that is not JSON raises EDBRequestError
// with the parser's message appended, and an empty "data" list passes.
std::string TDB::NormalizeBody(const std::string &text, const std::vector<std::string> &ignore)
{
    static const std::string shape =
        "O corpo da requisição deve ser um objeto JSON com uma lista \"data\" de objetos";
    Json j;
    try {
        j = parseJson(text);
    } catch (const nlohmann::json::exception &e) {
        throw EDBRequestError(shape + ": " + e.what());
    }
    if (!j.is_object())
        throw EDBRequestError(shape);
    const auto it = j.find("data");
    if (it == j.end() || !it->is_array())
        throw EDBRequestError(shape);
    Json data = std::move(*it);
    j.erase("data");
    for (Json &element : data) {
        if (!element.is_object())
            throw EDBRequestError(shape);
        for (const std::string &key : ignore)
            element.erase(key);
    }
    j["data"] = std::move(data);
    return jsonText(j);
}

Json TDB::send(const std::string &method, const std::string &route, const std::string &authorization,
               const std::string *body, Outline *outline)
{
    platform::HttpRequest r;
    r.method = method;
    // The same wireRoute text was used as the digest uri, so both sides hash what actually
    // travels.
    r.url = FURLBase + "/" + wireRoute(route);
    r.headers = {{"Authorization", authorization},
                 {"Content-Type", "application/json"},
                 {"Content-Encoding", "utf-8"}};
    if (body)
        r.body = *body;
    r.connectTimeoutMs = FTimeOut;
    // A read time-out of 0 or less falls back to the connection time-out. A ten-minute
    // FReadTimeOut gives long reads but keeps the usual connect limit.
    r.readTimeoutMs = FReadTimeOut > 0 ? FReadTimeOut : FTimeOut;
    r.caFile = FCAFile;
    platform::HttpResponse reply = platform::httpSend(r);
    // A refused status raises before prepareReply, so FLastMessage keeps the previous body and the
    // wrapper's catch reports the error.
    if (!acceptedStatus(method, reply.status))
        throw EDBReplyError("O serviço de dados respondeu com o status HTTP " + std::to_string(reply.status) +
                            " a " + method + " " + route);
    return prepareReply(std::move(reply.body), reply.status, outline);
}

// A body that is blank, not JSON, too deep or not an object sets FLastError and returns {} or
// null. A refusal, meaning "success" false or "status" 300 or more, sets FLastError and returns
// the document. A missing "success", or a bad "status" or "count", raises EDBReplyError.
Json TDB::prepareReply(std::string text, long status, Outline *outline)
{
    // The body is kept before any check, so SaveToFile can write even a body that failed to parse.
    FLastMessage = std::move(text);
    const std::string &reply = FLastMessage;
    const std::string empty = "A resposta do serviço de dados está vazia" + statusNote(status);
    if (blank(reply)) {
        FLastError = empty;
        return Json::object();
    }
    Json doc;
    try {
        // With an outline, the record lists under "data" stay empty. Their number goes back
        // through outline->recordList for forEachReplyRecord to stream later.
        if (outline) {
            ReplyOutline o = parseReplyOutline(reply, outline->model);
            doc = std::move(o.document);
            outline->recordList = o.recordList;
        } else {
            doc = parseJson(reply);
        }
    } catch (const EJsonTooDeep &) {
        FLastError = "Resposta inválida do serviço de dados: mais de " + std::to_string(MaxJsonDepth) +
                     " níveis de aninhamento" + statusNote(status);
        return Json();
    } catch (const nlohmann::json::exception &) {
        FLastError = "A resposta do serviço de dados não é JSON" + statusNote(status);
        return Json();
    }
    if (!doc.is_object()) {
        FLastError = "A resposta do serviço de dados não é um objeto JSON" + statusNote(status);
        return Json();
    }
    if (doc.empty()) {
        FLastError = empty;
        return doc;
    }
    const auto success = doc.find("success");
    if (success == doc.end())
        throw EDBReplyError("A resposta do serviço de dados não traz \"success\"" + statusNote(status));
    // Only "false" stops here; true, "yes" or 1 all go on to the status check.
    if (valueText(*success) == "false") {
        FLastError = replyMessage(doc, status);
        return doc;
    }
    const std::int64_t replyStatus = readInteger(doc, "status");
    if (replyStatus >= 300) {
        // A 2xx transport with a failing body reports the body's status, otherwise the HTTP one.
        // HTTP 200 with "status" 404 gives " (status HTTP 404)", and HTTP 500 with 503 names 500.
        FLastError = replyMessage(doc, status >= 200 && status <= 299 ? replyStatus : status);
        return doc;
    }
    const std::int64_t count = readInteger(doc, "count");
    if (count < std::numeric_limits<std::int32_t>::min() || count > std::numeric_limits<std::int32_t>::max())
        throw EDBReplyError("A resposta do serviço traz \"count\" inválido: " + jsonExcerpt(doc["count"]));
    FDataCount = static_cast<std::int32_t>(count);
    // OnResponse sees the count first. OnCancelled fires only when a positive limit is exceeded
    // (limit 1000, count 1500), and the document is still returned.
    if (OnResponse)
        OnResponse(*this, FDataCount);
    if (FDataLimit > 0 && count > FDataLimit && OnCancelled)
        OnCancelled(*this);
    return doc;
}

void TDB::failed(const std::exception &e)
{
    FLastError = e.what();
    if (OnError)
        OnError(*this, className(e), e.what());
}

// A null reply carries prepareReply's message into the exception. An empty object or a refusal
// still goes to FromJson, and whatever FromJson raises reaches controllerCall's catch.
std::unique_ptr<TController> TDB::toController(const Json &reply)
{
    if (reply.is_null())
        throw EDBReplyError(FLastError.empty() ? "A resposta do serviço de dados não é um objeto JSON"
                                               : FLastError);
    auto controller = std::make_unique<TController>();
    controller->FromJson(reply);
    return controller;
}

Json TDB::jsonCall(const std::string &method, const std::string &route, Outline *outline)
{
    // The header is built outside the try, so an exception from it reaches the caller without
    // OnError and before FLastError is cleared.
    const std::string authorization = GetAuthentication(wireRoute(route), method, FBasicAuthorization);
    FLastError.clear();
    try {
        return send(method, route, authorization, nullptr, outline);
    } catch (const std::exception &e) {
        failed(e);
        // On failure the caller gets an empty object, the same as a blank reply; only FLastError
        // tells the two apart.
        return Json::object();
    }
}

Json TDB::onlyDataCall(const std::string &method, const std::string &route)
{
    const Json doc = jsonCall(method, route);
    if (doc.is_object()) {
        const auto it = doc.find("data");
        if (it != doc.end() && it->is_array())
            return *it;
    }
    // Failures, refusals and replies without a "data" list all give an empty list.
    return Json::array();
}

std::unique_ptr<TController> TDB::controllerCall(const std::string &method, const std::string &route,
                                                 const TRequest *request,
                                                 const std::vector<std::string> &ignore)
{
    const std::string authorization = GetAuthentication(wireRoute(route), method, FBasicAuthorization);
    std::string body;
    // Normalising runs outside the try, so a malformed request raises EDBRequestError to the
    // caller without OnError or any request being sent.
    if (request)
        body = NormalizeBody(request->ToJsonString(), ignore);
    FLastError.clear();
    try {
        return toController(send(method, route, authorization, request ? &body : nullptr));
    } catch (const std::exception &e) {
        failed(e);
        return nullptr;
    }
}

Json TDB::textCall(const std::string &method, const std::string &route, const std::string *text, bool &result)
{
    result = false;
    const std::string authorization = GetAuthentication(wireRoute(route), method, FBasicAuthorization);
    std::string body;
    // A blank text is sent as an empty body without normalising, while a null text sends no body
    // at all.
    if (text && !blank(*text))
        body = NormalizeBody(*text, {});
    FLastError.clear();
    try {
        Json doc = send(method, route, authorization, text ? &body : nullptr);
        if (IsEmptyJSON(doc)) {
            // This fallback applies only when prepareReply left no message of its own.
            if (FLastError.empty())
                FLastError = "O serviço de dados não respondeu nada";
            return doc;
        }
        const auto success = doc.find("success");
        // result is true only when "success" reads as "true". A refusal still returns its
        // document, with result false.
        result = success != doc.end() && valueText(*success) == "true";
        return doc;
    } catch (const std::exception &e) {
        failed(e);
        return Json();
    }
}

// The unnamed bool only selects this overload, which returns the whole reply document.
Json TDB::Get(const std::string &Route, bool)
{
    return jsonCall("GET", Route);
}

// RecordList stays 0 when the call fails, when the reply does not parse, or when "data" has no
// list for ModelName.
Json TDB::GetOutline(const std::string &Route, const std::string &ModelName, std::size_t &RecordList)
{
    Outline outline{ModelName, 0};
    Json doc = jsonCall("GET", Route, &outline);
    RecordList = outline.recordList;
    return doc;
}

// The two unnamed bools select the overload that returns only the "data" list.
Json TDB::Get(const std::string &Route, bool, bool)
{
    return onlyDataCall("GET", Route);
}

// The string argument is ignored; the reply comes back as a TController, or null on failure.
std::unique_ptr<TController> TDB::Get(const std::string &Route, const std::string &)
{
    return controllerCall("GET", Route, nullptr, {});
}

std::unique_ptr<TController> TDB::Post(const std::string &Route, const TRequest &ARequest,
                                       const std::vector<std::string> &AIgnoreDataAttributes)
{
    return controllerCall("POST", Route, &ARequest, AIgnoreDataAttributes);
}

Json TDB::Post(const std::string &Route, const std::string &ARequest, bool &AResult)
{
    return textCall("POST", Route, &ARequest, AResult);
}

std::unique_ptr<TController> TDB::Patch(const std::string &Route, const TRequest &ARequest,
                                        const std::vector<std::string> &AIgnoreDataAttributes)
{
    return controllerCall("PATCH", Route, &ARequest, AIgnoreDataAttributes);
}

Json TDB::Patch(const std::string &Route, const std::string &ARequest, bool &AResult)
{
    return textCall("PATCH", Route, &ARequest, AResult);
}

std::unique_ptr<TController> TDB::Put(const std::string &Route, const TRequest &ARequest,
                                      const std::vector<std::string> &AIgnoreDataAttributes)
{
    return controllerCall("PUT", Route, &ARequest, AIgnoreDataAttributes);
}

// A DELETE carries no body; the reply comes back as a TController, or null on failure.
std::unique_ptr<TController> TDB::Delete(const std::string &Route)
{
    return controllerCall("DELETE", Route, nullptr, {});
}

Json TDB::Delete(const std::string &Route, bool &AResult)
{
    // The document comes back with AResult true only for a "success" of true.
    return textCall("DELETE", Route, nullptr, AResult);
}

// The OPTIONS overloads mirror the GET ones: the full document, the "data" list only, or a
// TController.
Json TDB::Options(const std::string &Route, bool)
{
    return jsonCall("OPTIONS", Route);
}

Json TDB::Options(const std::string &Route, bool, bool)
{
    return onlyDataCall("OPTIONS", Route);
}

std::unique_ptr<TController> TDB::Options(const std::string &Route, const std::string &)
{
    return controllerCall("OPTIONS", Route, nullptr, {});
}

} // namespace dataplatform
