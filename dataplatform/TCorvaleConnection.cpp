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
    // Only scalars are read as text: a list or an object never says "true" nor makes a message.
    const auto text = [&](const char *key) {
        const auto it = reply.find(key);
        return it == reply.end() || !it->is_primitive() ? std::string() : TValue::Text(*it);
    };
    if (text("success") != "true")
        return;
    FConnected = true;
    FMessage = text("message");
}

} // namespace dataplatform
