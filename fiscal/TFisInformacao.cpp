/*
 * Converts the text kept in fInfo to and from integers, implied-decimal amounts and fixed-width
 * dates and times. Each date reader keeps only the digits of the trimmed text, cuts them into
 * fields at fixed positions and falls back to 0 when a field or the encoded date is invalid.
 */
#include "fiscal/TFisInformacao.h"

#include "fiscal/FisUtil.h"
#include "platform/DateFormat.h"
#include "platform/Exception.h"
#include "platform/NumberFormat.h"
#include "platform/Text.h"

#include <cmath>
#include <cstdlib>

namespace fiscal {

using namespace platform;

namespace {

// Part of the digit string as a number; `missing` when the part is absent, -1 when it is
// not a number.
int digitsPart(const std::string &digits, int index, int count, int missing)
{
    // Since digitsOf leaves only digits, a present part is always a number; a missing day, month
    // or year stays -1, so encoding fails and the result is 0.
    const std::string part = copy(digits, index, count);
    if (part.empty())
        return missing;
    int v = 0;
    return tryStrToInt(part, v) ? v : -1;
}

// Any part the date routines reject, such as day 31 of month 2 or a -1, raises EConvertError and
// becomes 0.
TDateTime encodeOrZero(int y, int mo, int d, int h, int mi, int s)
{
    try {
        return encodeDateTime(y, mo, d, h, mi, s);
    } catch (const EConvertError &) {
        return 0;
    }
}

std::string digitsOf(const std::string &info)
{
    return FisUtil::OnlyNumber(trim(info));
}

} // namespace

std::int64_t TFisInformacao::AsInteger() const
{
    std::int64_t v = 0;
    return tryStrToInt64(trim(fInfo), v) ? v : 0;
}

void TFisInformacao::setAsInteger(std::int64_t value)
{
    fInfo = value == 0 ? std::string() : intToStr(value);
}

double TFisInformacao::AsFloat() const
{
    std::string text = trim(fInfo);
    // Separators are dropped, not read: "1.234,56" becomes 123456 and, with 2 decimal digits,
    // 1234.56.
    text = replaceAll(replaceAll(text, ",", ""), ".", "");
    double v = 0;
    if (!tryStrToFloat(text, v))
        return 0;
    return v / std::pow(10.0, fFloatDecimalDigits);
}

void TFisInformacao::setAsFloat(double value)
{
    if (value == 0 || !std::isfinite(value)) {
        fInfo.clear();
        return;
    }
    // Round the decimal value first, so 1.005 with two digits is 101 and not 100.
    const double scaled = roundDecimal(value, fFloatDecimalDigits) * std::pow(10.0, fFloatDecimalDigits);
    const auto units = static_cast<std::int64_t>(std::llround(scaled));
    std::string digits = intToStr(units < 0 ? -units : units);
    // 0.05 with 2 digits is 5 units, padded to "005"; -0.05 becomes "-005".
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    fInfo = units < 0 ? "-" + digits : digits;
}

TDateTime TFisInformacao::AsDate() const
{
    const std::string d = digitsOf(fInfo);
    return encodeOrZero(digitsPart(d, 5, 4, -1), digitsPart(d, 3, 2, -1), digitsPart(d, 1, 2, -1), 0, 0, 0);
}

void TFisInformacao::setAsDate(TDateTime value)
{
    fInfo = value == 0 ? std::string() : formatDateTime("ddmmyyyy", value);
}

TDateTime TFisInformacao::AsTime() const
{
    const std::string d = digitsOf(fInfo);
    const int h = digitsPart(d, 1, 2, -1), mi = digitsPart(d, 3, 2, -1), s = digitsPart(d, 5, 2, -1);
    try {
        return encodeTime(h, mi, s);
    } catch (const EConvertError &) {
        return 0;
    }
}

void TFisInformacao::setAsTime(TDateTime value)
{
    fInfo = value == 0 ? std::string() : formatDateTime("hhnnss", value);
}

TDateTime TFisInformacao::AsTimeStamp() const
{
    const std::string d = digitsOf(fInfo);
    const int year = decodeDate(now()).year;
    // The year comes from the clock, not from the text; hour, minute and second default to 0 when
    // the digits end after DDMM.
    return encodeOrZero(year, digitsPart(d, 3, 2, -1), digitsPart(d, 1, 2, -1), digitsPart(d, 5, 2, 0),
                        digitsPart(d, 7, 2, 0), digitsPart(d, 9, 2, 0));
}

void TFisInformacao::setAsTimeStamp(TDateTime value)
{
    fInfo = value == 0 ? std::string() : formatDateTime("ddmmhhnnss", value);
}

TDateTime TFisInformacao::AsTimeStampSQL() const
{
    const std::string d = digitsOf(fInfo);
    return encodeOrZero(digitsPart(d, 1, 4, -1), digitsPart(d, 5, 2, -1), digitsPart(d, 7, 2, -1),
                        digitsPart(d, 9, 2, 0), digitsPart(d, 11, 2, 0), digitsPart(d, 13, 2, 0));
}

void TFisInformacao::setAsTimeStampSQL(TDateTime value)
{
    fInfo = value == 0 ? std::string() : formatDateTime("yyyymmddhhnnss", value);
}

void TFisInformacao::setFloatDecimalDigits(int value)
{
    // A negative count is stored positive, so -3 and 3 both make AsFloat divide by 1000.
    const int magnitude = std::abs(value);
    if (magnitude != fFloatDecimalDigits)
        fFloatDecimalDigits = magnitude;
}

} // namespace fiscal
