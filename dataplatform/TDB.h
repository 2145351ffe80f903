#pragma once

#include "dataplatform/JsonText.h"
#include "dataplatform/TController.h"
#include "dataplatform/TRequest.h"
#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dataplatform
{

// A request body that is not a JSON object with a "data" array of objects. Raised to the
// caller before anything is sent.
class EDBRequestError : public platform::Exception
{
public:
    using Exception::Exception;
};

// A reply that arrived but cannot be taken: a failing status, an envelope without "success",
// "status" or "count".
class EDBReplyError : public platform::Exception
{
public:
    using Exception::Exception;
};

// The client of the data service. Each call makes one HTTPS request with a fresh connection,
// a pre-computed Authorization header and a normalised body, and reads the reply envelope.
// Failures of the transport or of the reply are never raised: the call returns its failure
// result, LastMessage keeps the last reply text that arrived, and LastError says what went
// wrong. Only a bad request body raises.
//
// A reply document is an ordered_json value; "no document" is a null value and the empty
// document is {} (IsEmptyJSON is true for both).
class TDB
{
public:
    using TNotifyError =
        std::function<void(TDB &sender, const std::string &className, const std::string &errorMessage)>;
    using TNotifyResponse = std::function<void(TDB &sender, int count)>;
    using TNotifyEvent = std::function<void(TDB &sender)>;

    TDB(std::string URLBase, std::string AuthUser, std::string AuthPassword, std::string AuthRealm);

    const std::string &URLBase() const { return FURLBase; }
    void SetURLBase(std::string value) { FURLBase = std::move(value); }
    const std::string &LastMessage() const { return FLastMessage; }
    // What made the last call fail (transport text, time-out, status, unreadable reply); empty
    // after a call that got its reply.
    const std::string &LastError() const { return FLastError; }
    // For a caller that finds a reply unusable after this client took it (a result set without
    // its list), so that the reason reaches whoever reads LastError.
    void SetLastError(std::string reason) { FLastError = std::move(reason); }
    // The client's own time-out, in milliseconds (15000 at creation): every request connects
    // within it and, unless a ReadTimeOutScope says otherwise, reads its whole reply within it.
    std::int32_t TimeOut() const { return FTimeOut; }
    void SetTimeOut(std::int32_t milliseconds) { FTimeOut = milliseconds; }

    // While it lives, the client's requests are given `milliseconds` to read their reply (0:
    // the client's own time-out); they still connect within TimeOut. Once it goes, whatever
    // happened meanwhile, the client's own time-out is back for every later request.
    class ReadTimeOutScope
    {
    public:
        ReadTimeOutScope(TDB &db, std::int32_t milliseconds) : FDB(db), FPrevious(db.FReadTimeOut)
        {
            db.FReadTimeOut = milliseconds;
        }
        ~ReadTimeOutScope() { FDB.FReadTimeOut = FPrevious; }
        ReadTimeOutScope(const ReadTimeOutScope &) = delete;
        ReadTimeOutScope &operator=(const ReadTimeOutScope &) = delete;

    private:
        TDB &FDB;
        std::int32_t FPrevious;
    };
    std::int32_t DataLimit() const { return FDataLimit; }
    void SetDataLimit(std::int32_t value) { FDataLimit = value; }
    std::int32_t DataCount() const { return FDataCount; }
    const std::string &SecurityServiceURL() const { return FSecurityServiceURL; }
    void SetSecurityServiceURL(std::string value) { FSecurityServiceURL = std::move(value); }
    bool BasicAuthorization() const { return FBasicAuthorization; }
    void SetBasicAuthorization(bool value) { FBasicAuthorization = value; }
    // A CA bundle trusted besides the system's ("CAFile" of the configuration).
    const std::string &CAFile() const { return FCAFile; }
    void SetCAFile(std::string value) { FCAFile = std::move(value); }

    TNotifyError OnError;
    TNotifyResponse OnResponse;
    TNotifyEvent OnCancelled;

    // GET. Routes are appended to URLBase after a "/" as given: values placed into a route
    // must be percent-encoded by whoever builds it (platform::percentEncode).
    Json Get(const std::string &Route, bool ToJson);
    // The reply's "data" when it is an array, else an empty array.
    Json Get(const std::string &Route, bool ToJson, bool OnlyData);
    // GET of a reply too long to hold as a tree: the document is the reply's outline, every
    // record list inside "data" left empty (parseReplyOutline), with the envelope's rules of
    // Get. The records stay in LastMessage; RecordList says which list holds those of
    // ModelName (empty: the first key of "data"), for forEachReplyRecord.
    Json GetOutline(const std::string &Route, const std::string &ModelName, std::size_t &RecordList);
    std::unique_ptr<TController> Get(const std::string &Route, const std::string &ModelReturnName);
    std::unique_ptr<TController> Get(const std::string &Route, const char *ModelReturnName)
    {
        return Get(Route, std::string(ModelReturnName));
    }

    std::unique_ptr<TController> Post(const std::string &Route, const TRequest &ARequest,
                                      const std::vector<std::string> &AIgnoreDataAttributes = {});
    // AResult is true when the reply's "success" reads "true".
    Json Post(const std::string &Route, const std::string &ARequest, bool &AResult);
    std::unique_ptr<TController> Patch(const std::string &Route, const TRequest &ARequest,
                                       const std::vector<std::string> &AIgnoreDataAttributes = {});
    Json Patch(const std::string &Route, const std::string &ARequest, bool &AResult);
    std::unique_ptr<TController> Put(const std::string &Route, const TRequest &ARequest,
                                     const std::vector<std::string> &AIgnoreDataAttributes = {});
    std::unique_ptr<TController> Delete(const std::string &Route);
    Json Delete(const std::string &Route, bool &AResult);

    Json Options(const std::string &Route, bool ToJson);
    Json Options(const std::string &Route, bool ToJson, bool OnlyData);
    std::unique_ptr<TController> Options(const std::string &Route, const std::string &ModelReturnName);
    std::unique_ptr<TController> Options(const std::string &Route, const char *ModelReturnName)
    {
        return Options(Route, std::string(ModelReturnName));
    }

    static bool IsEmptyJSON(const Json &JSON);
    // Writes LastMessage to a file.
    void SaveToFile(const std::string &FileName) const;

    // The Authorization value for one request; every call advances the nonce count.
    std::string GetAuthentication(const std::string &URI, const std::string &Method, bool BasicAuthorization);
    // The nc of the next digest header.
    std::uint32_t NonceCount() const { return FNonceCount; }

    // The body as it goes on the wire: the text parsed as UTF-8, an object with a "data" array
    // of objects (else EDBRequestError), the ignored keys removed from each element, "data"
    // moved to the end, written compactly in ASCII.
    static std::string NormalizeBody(const std::string &text, const std::vector<std::string> &ignore);

private:
    // A reply read as an outline, and the list its records are in.
    struct Outline {
        const std::string &model;
        std::size_t recordList;
    };

    Json send(const std::string &method, const std::string &route, const std::string &authorization,
              const std::string *body, Outline *outline = nullptr);
    Json prepareReply(std::string text, long status, Outline *outline);
    void failed(const std::exception &e);
    std::unique_ptr<TController> toController(const Json &reply);
    Json jsonCall(const std::string &method, const std::string &route, Outline *outline = nullptr);
    Json onlyDataCall(const std::string &method, const std::string &route);
    std::unique_ptr<TController> controllerCall(const std::string &method, const std::string &route,
                                                const TRequest *request,
                                                const std::vector<std::string> &ignore);
    Json textCall(const std::string &method, const std::string &route, const std::string *text, bool &result);

    std::string FURLBase;
    std::string FLastMessage;
    std::string FLastError;
    std::int32_t FTimeOut = 15000;
    // Set by a ReadTimeOutScope; 0: FTimeOut.
    std::int32_t FReadTimeOut = 0;
    std::int32_t FDataLimit = 0;
    std::int32_t FDataCount = 0;
    std::string FSecurityServiceURL;
    bool FBasicAuthorization = false;
    std::string FCAFile;

    // The digest authenticator's state.
    std::string FUser;
    std::string FPassword;
    std::string FRealm;
    std::uint32_t FNonceCount = 0;
};

} // namespace dataplatform
