#pragma once

#include "dataplatform/TCorvaleConnection.h"
#include "dataplatform/TParams.h"
#include "dataplatform/TResultSet.h"
#include "platform/MemTable.h"

#include <cstdint>
#include <string>

namespace dataplatform
{

// A memory table filled from one data-service route. The "route" parameter holds the route
// template ("compare/:db/:model/:attribute/:value"); the other parameters fill its
// placeholders, each value percent-encoded so that it stays one path segment.
class TCorvaleView : public platform::MemTable
{
public:
    TCorvaleView();

    TCorvaleConnection *Connection() const { return FConnection; }
    void SetConnection(TCorvaleConnection *connection) { FConnection = connection; }
    // The key of the record list inside the reply's "data"; empty takes the first one.
    const std::string &ModelResponse() const { return FModelResponse; }
    void SetModelResponse(std::string value) { FModelResponse = std::move(value); }
    TParams &Params() { return FParams; }
    // Appended after "?" when not blank.
    const std::string &QueryParams() const { return FQueryParams; }
    void SetQueryParams(std::string value) { FQueryParams = std::move(value); }
    // Milliseconds the reply of a Reload may take: ten minutes by default, for a whole table;
    // 0 for the connection's own time-out, for a lookup of a few records that must not hold the
    // till. Only the Reload's own request gets it; the connection keeps its own time-out.
    std::int32_t ReloadTimeOut() const { return FReloadTimeOut; }
    void SetReloadTimeOut(std::int32_t milliseconds) { FReloadTimeOut = milliseconds; }

    // Probes the service first when the connection is down, then fetches the route and, when
    // the reply is a success, replaces the rows with its records. A failed request keeps the
    // rows the table had. Either way the first row becomes the current one. True when the rows
    // were replaced. A record key that names no field raises "Field '<key>' not found", a
    // record lacking a key of the first record "Value '<key>' not found", a value the field
    // cannot hold the field's conversion error; rows appended before stay.
    bool Reload();
    // Every parameter but "route" back to null.
    void Clear();

    // The route Reload requests: placeholders of non-null parameters replaced (names without
    // regard to case), then "?" and QueryParams.
    std::string ResolvedRoute() const;
    // Appends the result set's records, every value through its field's text conversion; a
    // list or an object where a value should be raises platform::EConvertError.
    void Fill(const TResultSet &records);

private:
    TCorvaleConnection *FConnection = nullptr;
    std::string FModelResponse;
    TParams FParams;
    std::string FQueryParams;
    std::int32_t FReloadTimeOut = TResultSet::TableTimeOut;
};

} // namespace dataplatform
