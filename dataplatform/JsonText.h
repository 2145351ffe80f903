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

// The deepest nesting of arrays and objects a reply may have. Every reply of the two services
// is a few levels deep; a deeper text is hostile, and a tree that deep would exhaust the stack
// when it is copied, written out or compared.
inline constexpr int MaxJsonDepth = 128;

// Text nested deeper than MaxJsonDepth. It is a parse_error, so every caller that refuses text
// that is not JSON refuses it too.
class EJsonTooDeep : public nlohmann::json::parse_error
{
public:
    explicit EJsonTooDeep(std::size_t position);
};

// What parseJson raises for a number beyond a double ("1e400"), made from the library's own
// out_of_range: such a number makes the text no usable reply, like any other text that is not JSON.
nlohmann::json::parse_error numberBeyondDouble(const nlohmann::json::out_of_range &e);

// Parses UTF-8 JSON text. A byte sequence that is not UTF-8 becomes "?" first, so a reply in
// another encoding still parses. Raises nlohmann's parse_error for text that is not JSON, and
// EJsonTooDeep for text nested deeper than MaxJsonDepth.
Json parseJson(std::string_view text);

// The text as parseJson reads it, for a parser of its own: raises EJsonTooDeep for text nested
// deeper than MaxJsonDepth; returns the text itself, or, when it holds bytes that are not UTF-8,
// a copy in `storage` with "?" in their place.
std::string_view checkedJsonText(std::string_view text, std::string &storage);

// A value as an error message may quote it: a text as itself and any other scalar as its JSON
// text, cut to a few dozen characters; an object or an array only by its kind ("um objeto
// JSON", "uma lista JSON").
// A message never carries a whole reply.
std::string jsonExcerpt(const Json &value);
// The kind of a JSON value in words ("um texto", "um número", "um objeto JSON"...).
std::string jsonKind(const Json &value);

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
