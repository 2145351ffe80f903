#pragma once

#include "dataplatform/JsonText.h"
#include "dataplatform/TDB.h"
#include "dataplatform/TValue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dataplatform
{

// The records of one reply: the array stored under ModelName inside the reply's "data" (the
// first one when ModelName is empty), walked with a 1-based record number.
class TResultSet
{
public:
    // Ten minutes: a whole table can take long to arrive.
    static constexpr std::int32_t TableTimeOut = 600000;

    // A result set that makes its own requests through `DB`, each given `ReadTimeOut`
    // milliseconds to read its reply (0: the client's own time-out). The client's own time-out
    // stays as it was for every other request.
    static std::unique_ptr<TResultSet> CreateLoaded(TDB &DB, std::int32_t ReadTimeOut = TableTimeOut);
    // A result set of a reply already at hand.
    explicit TResultSet(Json Response);
    // A result set of a reply text at hand, read as GetStreamed reads a reply: the records stay
    // in `Reply` (which must outlive the result set) until ForEachRecord. Raises what LoadData
    // and parseJson raise.
    static std::unique_ptr<TResultSet> Streamed(const std::string &Reply, const std::string &ModelName);
    TResultSet(const TResultSet &) = delete;
    TResultSet &operator=(const TResultSet &) = delete;

    std::string ModelName;

    // Keeps the reply; its records are taken when "success" is the Boolean true. A reply
    // without "success" raises.
    void LoadData(Json Response);
    // GET / OPTIONS through the client, then LoadData; true when the reply's "success" is true.
    // Never raises.
    bool Get(const std::string &Route);
    bool Options(const std::string &Route);
    // As Get, for a long list: the records are not taken into the result set but left in the
    // reply text (the client's LastMessage), from which ForEachRecord reads them one at a time,
    // so the list never stands whole as a tree. Count and Records see none. The client must
    // make no other request before ForEachRecord.
    bool GetStreamed(const std::string &Route);
    // Hands each record to `record`, in order: the ones held, or after GetStreamed those of the
    // reply text. Attributes are the first record's keys by the time it is handed over. What
    // `record` raises reaches the caller.
    void ForEachRecord(const std::function<void(const Json &record)> &record) const;

    // The current record's value under the key (moves to the first record when none was
    // visited yet).
    TValue FieldByName(const std::string &FieldName);
    void First() { FRecNo = 1; }
    void Prior() { --FRecNo; }
    void Next() { ++FRecNo; }
    void Last() { FRecNo = Count(); }
    bool Bof() const { return FRecNo < 0; }
    bool Eof() const { return Count() < FRecNo; }
    int Count() const { return FData ? static_cast<int>(FData->size()) : 0; }
    int RecNo() const { return FRecNo; }

    // The keys of the first record, in their order.
    const std::vector<std::string> &Attributes() const { return FAttributes; }
    // The records (an empty array when there are none).
    const Json &Records() const;
    const Json &Response() const { return FResponse; }

private:
    TResultSet(TDB &DB, std::int32_t ReadTimeOut);
    bool request(const std::string &method, const std::string &route, bool streamed = false);

    int FRecNo = -1;
    Json FResponse;
    const Json *FData = nullptr;
    TDB *FDB = nullptr;
    std::int32_t FReadTimeOut = 0;
    // Learnt from the first record when the records are read from the text.
    mutable std::vector<std::string> FAttributes;
    // After GetStreamed: the reply text and which of its lists holds the records (0: none).
    const std::string *FText = nullptr;
    std::size_t FStreamedList = 0;
};

} // namespace dataplatform
