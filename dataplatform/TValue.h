#pragma once

#include "dataplatform/JsonText.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"

#include <cstdint>
#include <string>

namespace dataplatform
{

// One value of one reply record, read as the caller asks. A key the record lacks raises
// "Value '<key>' not found"; a value that does not convert raises platform::EConvertError.
class TValue
{
public:
    TValue(const Json &ARecord, std::string FieldName);

    // JSON null reads as ""; numbers and Booleans as their JSON text.
    std::string AsString() const;
    std::int32_t AsInteger() const;
    double AsFloat() const;
    // Dates and times travel as ISO 8601 text.
    platform::TDateTime AsDate() const;
    platform::TDateTime AsTime() const;
    platform::TDateTime AsDateTime() const;

    // The text form of any JSON value, as AsString gives it.
    static std::string Text(const Json &value);

private:
    const Json &value() const;

    std::string FFieldName;
    const Json *FRecord;
};

} // namespace dataplatform
