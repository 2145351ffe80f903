#pragma once

#include "platform/DateTime.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

// The JSON text rules every body and model of the two services follows.
namespace dataplatform
{

using Json = nlohmann::ordered_json;

// Compact text that is pure ASCII: besides the usual escapes, the slash is written "\/" and
// every character outside printable ASCII as "\u" and four hexadecimal digits (UTF-16 pairs
// above U+FFFF), so accented names survive any hop that only passes ASCII.
std::string jsonText(const Json &value);

// Parses UTF-8 JSON text. A byte sequence that is not UTF-8 becomes "?" first, so a reply in
// another encoding still parses. Raises nlohmann's parse_error for text that is not JSON.
Json parseJson(std::string_view text);

// The wire form of a date-time value: "yyyy-mm-ddThh:nn:ss.zzzZ", the value written as it is
// (no zone conversion).
std::string isoDateTime(platform::TDateTime value);
// Reads "yyyy-mm-dd" with an optional "Thh:nn[:ss[.fff]]" and an optional "Z" or "+hh:mm"; a
// zone moves the value to the UTC time it denotes. Raises platform::EConvertError otherwise.
platform::TDateTime parseIsoDateTime(std::string_view text);

// The JSON key of a model field: the name without its leading "F"/"f", first letter lower-cased
// ("FCNPJ" gives "cNPJ", "FCustomerID" gives "customerID").
std::string modelKey(std::string_view fieldName);

} // namespace dataplatform
