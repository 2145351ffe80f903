/*
 * Holds one data-service reply and the record array inside its "data" object. The records stay
 * either in the parsed reply, for cursor access, or in the reply text, to be parsed one record at
 * a time. LoadData checks every reply and resets the cursor, attributes and streaming state. Get,
 * Options and GetStreamed fetch through the client, feed LoadData and turn any failure into false
 * plus the client's last error.
 */
#include "dataplatform/TResultSet.h"

#include "dataplatform/ReplyRecords.h"

namespace dataplatform
{

namespace
{

const Json &emptyArray()
{
    // A static, so Records can return a reference even when there are no records.
    static const Json empty = Json::array();
    return empty;
}

} // namespace

std::unique_ptr<TResultSet> TResultSet::CreateLoaded(TDB &DB, std::int32_t ReadTimeOut)
{
    return std::unique_ptr<TResultSet>(new TResultSet(DB, ReadTimeOut));
}

TResultSet::TResultSet(TDB &DB, std::int32_t ReadTimeOut)
    : FResponse(Json::object()), FDB(&DB), FReadTimeOut(ReadTimeOut)
{
}

TResultSet::TResultSet(Json Response)
{
    LoadData(std::move(Response));
}

std::unique_ptr<TResultSet> TResultSet::Streamed(const std::string &Reply, const std::string &ModelName)
{
    ReplyOutline outline = parseReplyOutline(Reply, ModelName);
    // The constructor's load runs while ModelName is still empty; only the second LoadData uses
    // the name.
    auto result = std::unique_ptr<TResultSet>(new TResultSet(Json::object()));
    result->ModelName = ModelName;
    result->LoadData(std::move(outline.document));
    if (result->FData) { // records are taken only from a reply that succeeded
        result->FText = &Reply;
        result->FStreamedList = outline.recordList;
    }
    return result;
}

const Json &TResultSet::Records() const
{
    return FData ? *FData : emptyArray();
}

void TResultSet::LoadData(Json Response)
{
    // Everything taken from the previous reply is cleared first, so a raise below leaves no
    // records.
    FRecNo = -1;
    FText = nullptr;
    FStreamedList = 0;
    FResponse = std::move(Response);
    FData = nullptr;
    FAttributes.clear();
    if (TDB::IsEmptyJSON(FResponse))
        return;
    if (!FResponse.is_object())
        throw EDBReplyError("A resposta do serviço de dados não é um objeto JSON");
    const auto success = FResponse.find("success");
    if (success == FResponse.end())
        throw EDBReplyError("A resposta do serviço de dados não traz \"success\"");
    // A reply whose "success" is false or not a Boolean is kept without records and does not
    // raise.
    if (!success->is_boolean() || !success->get<bool>())
        return;
    const auto data = FResponse.find("data");
    if (data == FResponse.end() || !data->is_object())
        throw EDBReplyError("A resposta do serviço de dados não traz \"data\"");
    const Json *records = nullptr;
    // With no ModelName the first member of "data" is taken; an empty "data" then raises below.
    if (ModelName.empty()) {
        if (!data->empty())
            records = &data->begin().value();
    } else if (const auto it = data->find(ModelName); it != data->end()) {
        records = &*it;
    }
    if (!records || !records->is_array())
        throw EDBReplyError("A resposta do serviço de dados não traz a lista \"" + ModelName + "\"");
    // FData points into FResponse and stays valid only until the next LoadData.
    FData = records;
    if (!FData->empty() && FData->front().is_object())
        for (auto it = FData->front().begin(); it != FData->front().end(); ++it)
            FAttributes.push_back(it.key());
}

bool TResultSet::request(const std::string &method, const std::string &route, bool streamed)
{
    // A result set built from a reply at hand has no client; it returns false without setting any
    // error.
    if (!FDB)
        return false;
    const TDB::ReadTimeOutScope readTimeOut(*FDB, FReadTimeOut);
    try {
        std::size_t list = 0;
        if (streamed)
            LoadData(FDB->GetOutline(route, ModelName, list));
        else
            LoadData(method == "GET" ? FDB->Get(route, true) : FDB->Options(route, true));
        // Streaming is kept only for a reply with records; FText points at the client's last
        // message.
        if (list != 0 && FData) {
            FText = &FDB->LastMessage();
            FStreamedList = list;
        }
        // LoadData does not raise on a false "success", so the outcome is checked again here.
        const auto success = FResponse.is_object() ? FResponse.find("success") : FResponse.end();
        const bool ok = !TDB::IsEmptyJSON(FResponse) && success != FResponse.end() && success->is_boolean() &&
                        success->get<bool>();
        if (!ok && FDB->LastError().empty())
            FDB->SetLastError("O serviço de dados não confirmou a consulta (\"success\" não é true)");
        return ok;
    } catch (const std::exception &e) {
        // Reply errors raised by LoadData land here too and become the client's last error.
        FText = nullptr;
        FStreamedList = 0;
        FDB->SetLastError(e.what());
        return false;
    }
}

bool TResultSet::Get(const std::string &Route)
{
    return request("GET", Route);
}

bool TResultSet::Options(const std::string &Route)
{
    return request("OPTIONS", Route);
}

bool TResultSet::GetStreamed(const std::string &Route)
{
    return request("GET", Route, true);
}

void TResultSet::ForEachRecord(const std::function<void(const Json &record)> &record) const
{
    if (!FText || FStreamedList == 0) {
        for (const Json &r : Records())
            record(r);
        return;
    }
    bool first = true;
    forEachReplyRecord(*FText, FStreamedList, [&](const Json &r) {
        if (first) {
            first = false;
            // FAttributes is mutable, so this const walk can refresh it before the first record is
            // handed over.
            FAttributes.clear();
            if (r.is_object())
                for (auto it = r.begin(); it != r.end(); ++it)
                    FAttributes.push_back(it.key());
        }
        record(r);
    });
}

TValue TResultSet::FieldByName(const std::string &FieldName)
{
    // Example: with Count 3, a fresh set reads record 1 (index 0); after Last and Next the number
    // is 4 and the check raises.
    if (FRecNo < 0 && Count() > 0)
        FRecNo = 1;
    if (FRecNo < 1 || FRecNo > Count())
        throw platform::Exception("Value '" + FieldName + "' not found");
    return TValue((*FData)[static_cast<std::size_t>(FRecNo - 1)], FieldName);
}

} // namespace dataplatform
