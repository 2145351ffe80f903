/*
 * Reads one key of a JSON reply record as text, integer, float or date-time. Conversion is strict:
 * a value is accepted only when it converts whole and in range; anything else raises
 * platform::EConvertError, quoting the value or naming its kind. The record is looked up again on
 * each call through a pointer that must stay valid.
 */
#include "dataplatform/TValue.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace dataplatform
{

TValue::TValue(const Json &ARecord, std::string FieldName)
    : FFieldName(std::move(FieldName)), FRecord(&ARecord)
{
}

const Json &TValue::value() const
{
    // A record that is not an object, such as a bare number, has no keys at all.
    if (FRecord->is_object()) {
        const auto it = FRecord->find(FFieldName);
        if (it != FRecord->end())
            return *it;
    }
    throw platform::Exception("Value '" + FFieldName + "' not found");
}

std::string TValue::Text(const Json &v)
{
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_null())
        return {};
    if (!v.is_primitive() || v.is_binary())
        throw platform::EConvertError(jsonKind(v) + " não é um valor simples");
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string TValue::AsString() const
{
    const Json &v = value();
    if (!v.is_primitive() || v.is_binary())
        throw platform::EConvertError("O valor de '" + FFieldName + "' é " + jsonKind(v) +
                                      ", não um valor simples");
    return Text(v);
}

namespace
{

[[noreturn]] void cannot(const Json &v, const char *what)
{
    const std::string shown = v.is_primitive() ? "'" + jsonExcerpt(v) + "'" : jsonKind(v);
    throw platform::EConvertError(shown + " não é " + what + " válido");
}

// A JSON integer within the signed 64-bit range; false for any other value.
bool wholeNumber(const Json &v, std::int64_t &n)
{
    // nlohmann keeps large positive integers unsigned; above the int64 maximum they are refused.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
        n = static_cast<std::int64_t>(u);
        return true;
    }
    if (v.is_number_integer()) {
        n = v.get<std::int64_t>();
        return true;
    }
    return false;
}

} // namespace

std::int32_t TValue::AsInteger() const
{
    const Json &v = value();
    std::int64_t n = 0;
    // Floats such as 3.0 are refused even when whole. Strings must parse entirely, so "12a" or "
    // 12" raise, while "3000000000" parses but fails the 32-bit check.
    if (v.is_number_integer()) {
        if (!wholeNumber(v, n))
            cannot(v, "um valor inteiro");
    } else if (v.is_string()) {
        const std::string &s = v.get_ref<const std::string &>();
        const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        if (s.empty() || ec != std::errc() || p != s.data() + s.size())
            cannot(v, "um valor inteiro");
    } else {
        cannot(v, "um valor inteiro");
    }
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
        cannot(v, "um valor inteiro");
    return static_cast<std::int32_t>(n);
}

double TValue::AsFloat() const
{
    const Json &v = value();
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        const std::string &s = v.get_ref<const std::string &>();
        double d = 0;
        // Parsing ignores the locale; "inf" and "nan" parse but are rejected as not finite, and
        // "1e999" fails as out of range.
        const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
        if (!s.empty() && ec == std::errc() && p == s.data() + s.size() && std::isfinite(d))
            return d;
    }
    cannot(v, "um valor de ponto flutuante");
}

platform::TDateTime TValue::AsDateTime() const
{
    const Json &v = value();
    // A null value reads as the zero date-time.
    if (v.is_null())
        return 0;
    if (!v.is_string())
        cannot(v, "uma data e hora");
    return parseIsoDateTime(v.get_ref<const std::string &>());
}

platform::TDateTime TValue::AsDate() const
{
    // Truncation keeps the whole days and drops the time-of-day fraction.
    return std::trunc(AsDateTime());
}

platform::TDateTime TValue::AsTime() const
{
    const Json &v = value();
    if (v.is_string()) {
        // A bare time of day, "hh:nn[:ss[.zzz]]".
        const std::string &s = v.get_ref<const std::string &>();
        // "08:30" has ':' at index 2 and gets the date part in front so it parses as a full
        // timestamp; a full ISO timestamp fails this test and falls through.
        if (s.size() >= 5 && s[2] == ':')
            return parseIsoDateTime("1899-12-30T" + s);
    }
    const platform::TDateTime dt = AsDateTime();
    // fabs keeps the fraction positive for negative values: -1.25 truncates to -1, leaving -0.25,
    // returned as 0.25.
    return std::fabs(dt - std::trunc(dt));
}

} // namespace dataplatform
