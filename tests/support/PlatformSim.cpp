/*
 * Implements the handle on the local simulator. shared() reads the endpoints once from a JSON
 * state file. The constructor sets up libcurl once per process. Every operation after those is a
 * thin wrapper that sends one HTTP request through control() to the simulator's control port and
 * hands back its JSON reply. Caller-supplied names are percent-encoded before they go into a path,
 * and failed transports or refusals surface as std::runtime_error carrying the method, path and
 * reply.
 */
#include "tests/support/PlatformSim.h"

#include <curl/curl.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#ifndef PDV_SIM_STATE_FILE
#define PDV_SIM_STATE_FILE ""
#endif

namespace testsupport {
namespace {

// libcurl write callback: appends each chunk to the std::string given as CURLOPT_WRITEDATA and
// reports the whole chunk as consumed, since returning a smaller count makes libcurl abort the
// transfer.
size_t appendBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Escapes every byte outside letters, digits and "-_.~" as %XX, so a name stays one path or query
// segment; e.g. "a b/c" becomes "a%20b%2Fc", and a UTF-8 "ã" (bytes C3 A3) becomes "%C3%A3".
std::string encodeSegment(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // High nibble first, then low nibble, each mapped through the uppercase hex table.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

SimEndpoints loadState() {
    const char* fromEnv = std::getenv("PDV_SIM_STATE_FILE");
    // A set, non-empty environment variable wins over the path compiled into the build.
    std::string path = fromEnv && *fromEnv ? fromEnv : PDV_SIM_STATE_FILE;
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("platform-sim state file not found: \"" + path +
                                 "\" (does the test require the CTest fixture platform_sim?)");
    }
    // A malformed file makes parse throw, and a missing key makes at() throw, so a bad state file
    // fails the first call to shared().
    auto state = nlohmann::json::parse(in);
    SimEndpoints e;
    e.host = state.at("host").get<std::string>();
    e.dataPort = state.at("dataPort").get<int>();
    e.dfePort = state.at("dfePort").get<int>();
    e.controlPort = state.at("controlPort").get<int>();
    e.caFile = state.at("caFile").get<std::string>();
    return e;
}

} // namespace

// Function-local static: loadState runs on the first call only, and initialisation is thread-safe;
// if it throws, the static stays uninitialised and the next call tries again.
const PlatformSim& PlatformSim::shared() {
    static const PlatformSim sim(loadState());
    return sim;
}

PlatformSim::PlatformSim(SimEndpoints endpoints) : endpoints_(std::move(endpoints)) {
    static std::once_flag once;
    // libcurl's global setup must run once before easy handles are used, however many PlatformSim
    // objects are built.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string PlatformSim::dataHost() const {
    return endpoints_.host + ":" + std::to_string(endpoints_.dataPort);
}

std::string PlatformSim::dataBaseUrl() const {
    return "https://" + dataHost() + "/corvale/v2/kelvora";
}

std::string PlatformSim::dfeBaseUrl() const {
    return "http://" + endpoints_.host + ":" + std::to_string(endpoints_.dfePort);
}

nlohmann::ordered_json PlatformSim::control(const std::string& method, const std::string& path,
                                            const nlohmann::ordered_json& body) const {
    CURL* curl = curl_easy_init();
    if (!curl) throw std::runtime_error("curl_easy_init failed");
    std::string url = "http://" + endpoints_.host + ":" + std::to_string(endpoints_.controlPort) + path;
    // A null body means no request body at all; payload must outlive curl_easy_perform because
    // CURLOPT_POSTFIELDS does not copy the data.
    std::string payload = body.is_null() ? std::string() : body.dump();
    std::string reply;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (!body.is_null()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
        // An explicit size keeps libcurl from measuring the payload with strlen.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    // Caps the whole request at 20 s, so a hung simulator fails the test instead of blocking it.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 20000L);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // status stays 0 when no response arrived; that case is already reported through rc below.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // Transport errors are reported before the HTTP status is looked at.
    if (rc != CURLE_OK) {
        throw std::runtime_error("platform-sim control " + method + " " + path + ": " + curl_easy_strerror(rc));
    }
    if (status >= 400) {
        throw std::runtime_error("platform-sim control " + method + " " + path + " answered " +
                                 std::to_string(status) + ": " + reply);
    }
    // An empty reply yields a null json; any other reply must be JSON, or parse throws.
    return reply.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json::parse(reply);
}

void PlatformSim::reset() const {
    // An empty object, not null, so a JSON body is still sent; reseed uses the same route with a
    // "seed" member.
    control("POST", "/reset", nlohmann::ordered_json::object());
}

void PlatformSim::reseed(const nlohmann::ordered_json& seed) const {
    control("POST", "/reset", {{"seed", seed}});
}

void PlatformSim::force(const nlohmann::ordered_json& outcome) const {
    control("POST", "/force", outcome);
}

void PlatformSim::clearForced() const {
    control("DELETE", "/force");
}

void PlatformSim::serviceDown(const std::string& service) const {
    control("POST", "/service/" + encodeSegment(service) + "/down");
}

void PlatformSim::serviceUp(const std::string& service) const {
    control("POST", "/service/" + encodeSegment(service) + "/up");
}

nlohmann::ordered_json PlatformSim::requestLog(const std::string& service) const {
    // An empty service asks for the whole log; otherwise the log is filtered through the query
    // parameter.
    return control("GET", service.empty() ? "/log" : "/log?service=" + encodeSegment(service));
}

void PlatformSim::clearLog() const {
    control("DELETE", "/log");
}

nlohmann::ordered_json PlatformSim::table(const std::string& db, const std::string& model) const {
    return control("GET", "/tables/" + encodeSegment(db) + "/" + encodeSegment(model));
}

void PlatformSim::setTable(const std::string& db, const std::string& model, const nlohmann::ordered_json& rows) const {
    control("PUT", "/tables/" + encodeSegment(db) + "/" + encodeSegment(model), rows);
}

nlohmann::ordered_json PlatformSim::ncSeen() const {
    return control("GET", "/nc");
}

nlohmann::ordered_json PlatformSim::documents() const {
    return control("GET", "/documents");
}

void PlatformSim::setClock(const std::string& isoLocal) const {
    control("POST", "/clock", {{"now", isoLocal}});
}

void PlatformSim::setClockOffset(double seconds) const {
    control("POST", "/clock", {{"offset", seconds}});
}

nlohmann::ordered_json PlatformSim::otherSale(int number, double total, const std::string& customer) const {
    return control("POST", "/documents", {{"number", number}, {"total", total}, {"customer", customer}});
}

nlohmann::ordered_json PlatformSim::otherSale(const nlohmann::ordered_json& sale) const {
    return control("POST", "/documents", sale);
}

nlohmann::ordered_json PlatformSim::otherSales(const nlohmann::ordered_json& sales) const {
    return control("POST", "/documents", sales);
}

nlohmann::ordered_json PlatformSim::cancelDocument(int number) const {
    return control("POST", "/documents/cancel", {{"number", number}});
}

} // namespace testsupport
