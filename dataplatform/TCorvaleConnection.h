#pragma once

#include "dataplatform/TDB.h"

#include <memory>
#include <string>

namespace dataplatform
{

enum class TAPIVersion { v2 };

// The data service's address and credentials, and the client every view of a data module
// shares. Connecting probes the service; the connection is up only after a probe answered
// "success" true.
class TCorvaleConnection
{
public:
    // The maker's data server, used until the configuration names another.
    static constexpr const char *DefaultURL = "https://dados.kelvora.com.br/corvale/v2/kelvora";

    TCorvaleConnection();
    TCorvaleConnection(const TCorvaleConnection &) = delete;
    TCorvaleConnection &operator=(const TCorvaleConnection &) = delete;

    TAPIVersion APIVersion() const { return FAPIVersion; }
    const std::string &URL() const { return FURL; }
    void SetURL(std::string value) { FURL = std::move(value); }
    const std::string &Realm() const { return FRealm; }
    void SetRealm(std::string value) { FRealm = std::move(value); }
    const std::string &AuthUser() const { return FAuthUser; }
    void SetAuthUser(std::string value) { FAuthUser = std::move(value); }
    const std::string &AuthPassword() const { return FAuthPassword; }
    void SetAuthPassword(std::string value) { FAuthPassword = std::move(value); }
    const std::string &SecurityServiceURL() const { return FSecurityServiceURL; }
    void SetSecurityServiceURL(std::string value) { FSecurityServiceURL = std::move(value); }
    // A CA bundle trusted besides the system's; handed to every new client.
    const std::string &CAFile() const { return FCAFile; }
    void SetCAFile(std::string value) { FCAFile = std::move(value); }

    bool Connected() const { return FConnected; }
    // True: a new client replaces the old one and probes the service ("/"); Connected becomes
    // true only when the probe answers "success" true, and Message takes its "message".
    // False: just marks the connection down.
    void SetConnected(bool Value);
    // The probe's "message".
    const std::string &Message() const { return FMessage; }
    // The client; null until the first connect.
    TDB *DB() { return FDB.get(); }

private:
    TAPIVersion FAPIVersion = TAPIVersion::v2;
    std::string FURL = DefaultURL;
    std::string FRealm = "Corvale";
    std::string FAuthUser = "gesto";
    std::string FAuthPassword = "9d2e7b01a6f3c58e4b90d17a2c6e3f58";
    bool FConnected = false;
    std::unique_ptr<TDB> FDB;
    std::string FMessage;
    std::string FSecurityServiceURL;
    std::string FCAFile;
};

} // namespace dataplatform
