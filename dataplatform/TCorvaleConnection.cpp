#include "dataplatform/TCorvaleConnection.h"

#include "dataplatform/TValue.h"

namespace dataplatform
{

TCorvaleConnection::TCorvaleConnection() = default;

void TCorvaleConnection::SetConnected(bool Value)
{
    FMessage.clear();
    if (!Value) {
        FConnected = false;
        return;
    }
    FDB = std::make_unique<TDB>(FURL, FAuthUser, FAuthPassword, FRealm);
    FDB->SetSecurityServiceURL(FSecurityServiceURL);
    FDB->SetCAFile(FCAFile);
    const Json reply = FDB->Get("/", true);
    if (TDB::IsEmptyJSON(reply) || !reply.is_object())
        return;
    const auto success = reply.find("success");
    if (success == reply.end() || TValue::Text(*success) != "true")
        return;
    FConnected = true;
    const auto message = reply.find("message");
    FMessage = message == reply.end() ? std::string() : TValue::Text(*message);
}

} // namespace dataplatform
