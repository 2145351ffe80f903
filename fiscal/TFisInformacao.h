#pragma once

#include "platform/DateTime.h"

#include <cstdint>
#include <string>

// A named value kept as text, with typed views in the fixed-width forms of the pack's TEF
// messages: integers as decimal text, amounts as digits with implied decimals, dates as
// DDMMYYYY, times as HHNNSS. Every typed reader trims first and answers 0 for what it cannot
// read; every typed writer stores "" for a zero value.
namespace fiscal {

class TFisInformacao
{
public:
    TFisInformacao() = default;

    const std::string &Nome() const { return fName; }
    void setNome(const std::string &value) { fName = value; }

    const std::string &AsString() const { return fInfo; }
    void setAsString(const std::string &value) { fInfo = value; }

    // Decimal text; 0 when not an integer.
    std::int64_t AsInteger() const;
    void setAsInteger(std::int64_t value);

    // Every ',' and '.' dropped, the number divided by 10^FloatDecimalDigits. Written as the
    // value times 10^FloatDecimalDigits, rounded half away from zero, at least 3 digits.
    double AsFloat() const;
    void setAsFloat(double value);

    // DDMMYYYY.
    platform::TDateTime AsDate() const;
    void setAsDate(platform::TDateTime value);
    // HHNNSS.
    platform::TDateTime AsTime() const;
    void setAsTime(platform::TDateTime value);
    // DDMMHHNNSS in the current year.
    platform::TDateTime AsTimeStamp() const;
    void setAsTimeStamp(platform::TDateTime value);
    // YYYYMMDDHHNNSS.
    platform::TDateTime AsTimeStampSQL() const;
    void setAsTimeStampSQL(platform::TDateTime value);

    int FloatDecimalDigits() const { return fFloatDecimalDigits; }
    // Stores the absolute value.
    void setFloatDecimalDigits(int value);

private:
    int fFloatDecimalDigits = 2;
    std::string fInfo;
    std::string fName;
};

} // namespace fiscal
