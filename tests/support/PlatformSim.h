#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace testsupport {

// Where the running simulator listens (all on loopback).
struct SimEndpoints {
    std::string host = "127.0.0.1";
    int dataPort = 0;
    int dfePort = 0;
    int controlPort = 0;
    std::string caFile;
};

// A handle on the local simulator of the data service and the fiscal-document service, and a
// small client of its control endpoint. Every control call throws std::runtime_error when the
// simulator cannot be reached or refuses the call.
class PlatformSim {
public:
    // The simulator started by the CTest fixture "platform_sim" (its state file lies in the build
    // folder; the environment variable PDV_SIM_STATE_FILE may name another one).
    static const PlatformSim& shared();

    explicit PlatformSim(SimEndpoints endpoints);

    const SimEndpoints& endpoints() const { return endpoints_; }
    // The "Host" value of Config.ini: host and port, no scheme (the program adds "https://").
    std::string dataHost() const;
    // "https://127.0.0.1:<port>/corvale/v2/kelvora"
    std::string dataBaseUrl() const;
    // "http://127.0.0.1:<port>"
    std::string dfeBaseUrl() const;

    // Any control route, e.g. control("GET", "/tables/suporte/usuario").
    nlohmann::ordered_json control(const std::string& method, const std::string& path,
                                   const nlohmann::ordered_json& body = nullptr) const;

    // Back to the seed: tables, documents, log, nc values, forced outcomes, clock; both services up.
    void reset() const;
    // The same with another seed (a whole seed document, as in tools/platform-sim/seed.json).
    void reseed(const nlohmann::ordered_json& seed) const;

    // Queues an outcome for the next request of a service, e.g.
    //   {"service":"data","status":500,"body":"<html>"}
    //   {"service":"dfe","match":"nfce/CreateNFCe","stat":204,"motive":"Rejeição: Duplicidade de NF-e"}
    //   {"service":"data","drop":true}   {"service":"dfe","delay":2}
    void force(const nlohmann::ordered_json& outcome) const;
    void clearForced() const;

    // service: "data" or "dfe"; down means connections are refused.
    void serviceDown(const std::string& service) const;
    void serviceUp(const std::string& service) const;

    // Requests seen, oldest first: method, path, route, headers, body, json, dataLast, nc, status...
    nlohmann::ordered_json requestLog(const std::string& service = {}) const;
    void clearLog() const;

    nlohmann::ordered_json table(const std::string& db, const std::string& model) const;
    void setTable(const std::string& db, const std::string& model, const nlohmann::ordered_json& rows) const;

    // nc values of the digest headers seen, per user name, in arrival order.
    nlohmann::ordered_json ncSeen() const;
    // NFC-e issued by the fiscal-document service (key, number, status, protocol, file...).
    nlohmann::ordered_json documents() const;
    // Fixes the emission time ("2024-05-10T10:20:30", local time of Brasília); "" for the wall clock.
    void setClock(const std::string& isoLocal) const;
    // Moves the service's wall clock by this many seconds (0: back to the wall clock).
    void setClockOffset(double seconds) const;
    // Another till of the store takes `number` for a sale of one item of `total` paid in cash,
    // with the customer document `customer` (none when empty). Returns the service's reply.
    nlohmann::ordered_json otherSale(int number, double total, const std::string& customer = "") const;
    // The same with the whole sale given: "number", and any of "total", "customer", "products"
    // and "payment" (each entry's keys over the one item and the one cash payment), "obs",
    // "listed" (false: no list ever shows it) and "noProtocol" (stored without its protocol).
    nlohmann::ordered_json otherSale(const nlohmann::ordered_json& sale) const;
    // Several such sales, each given as above, in one call; the service's replies in their order.
    nlohmann::ordered_json otherSales(const nlohmann::ordered_json& sales) const;
    // Cancels the authorised NFC-e `number` at the service, as another till would.
    nlohmann::ordered_json cancelDocument(int number) const;

private:
    SimEndpoints endpoints_;
};

} // namespace testsupport
