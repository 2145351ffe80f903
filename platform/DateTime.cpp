/*
 * Converts between civil dates and times and the day-count doubles counted from 1899-12-30, with
 * the time as the fraction. Encoding checks the ranges and raises EConvertError. Decoding first
 * rounds the value to whole milliseconds through toMilliseconds, then splits the result into days
 * and the time of day. Negative values keep their date sign on the whole day and treat the
 * fraction's magnitude as the time.
 */
#include "platform/DateTime.h"

#include "platform/Exception.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace platform {

namespace {

constexpr std::int64_t MsPerDay = 86400000;

// Days from 1899-12-30 to the civil date (proleptic Gregorian).
std::int64_t daysFromCivil(int y, int m, int d)
{
    // Counts years from March, so that a leap day falls at the end of the counting year. Each era
    // holds 400 years, which is 146097 days.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Shifts the result to Unix days. For example, 2000-01-01 gives 10957, and adding 25569 gives
    // day 36526.
    const std::int64_t unixDays = era * 146097 + static_cast<std::int64_t>(doe) - 719468;
    return unixDays + 25569; // 1970-01-01 is day 25569
}

DateParts civilFromDays(std::int64_t days)
{
    // For day 25569: z is 719468, era is 4, doe is 135080, yoe is 369, doy is 306 and mp is 10.
    // That gives day 1, month 1 and year 369+1600+1, which is 1970-01-01.
    std::int64_t z = days - 25569 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
    return {y, m, d};
}

// Whole milliseconds since 1899-12-30 00:00. Negative values count the date backwards and
// the time forwards, as the date-time convention does.
std::int64_t toMilliseconds(TDateTime value)
{
    // Values beyond three million days in either direction are rejected, which keeps the
    // millisecond product well inside int64.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        throw EConvertError("Data e hora inválidas");
    const double whole = std::trunc(value);
    const std::int64_t days = static_cast<std::int64_t>(whole);
    const std::int64_t ms = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * MsPerDay));
    // The day is truncated toward zero, and the rounded fraction carries the day's sign. So -1.25
    // is -108000000. A fraction that rounds to a full day rolls over into the next day.
    return days * MsPerDay + (days < 0 ? -ms : ms);
}

} // namespace

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int table[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Returning 0 for a bad month makes any day fail encodeDate's range check.
    if (month < 1 || month > 12)
        return 0;
    return table[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

TDateTime encodeDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        throw EConvertError("Data inválida");
    return static_cast<double>(daysFromCivil(year, month, day));
}

TDateTime encodeTime(int hour, int minute, int second, int millisecond)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        throw EConvertError("Hora inválida");
    // 12:00:00.000 is 43200000 ms, which is 0.5 of a day.
    const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    return static_cast<double>(ms) / MsPerDay;
}

TDateTime encodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    const TDateTime date = encodeDate(year, month, day);
    const TDateTime time = encodeTime(hour, minute, second, millisecond);
    return date >= 0 ? date + time : date - time;
}

void decodeDateTime(TDateTime value, DateParts &date, TimeParts &time)
{
    const std::int64_t total = toMilliseconds(value);
    std::int64_t days = total / MsPerDay;
    std::int64_t ms = total % MsPerDay;
    // The remainder takes the sign of total, so a negative date keeps its time positive.
    if (ms < 0)
        ms = -ms;
    date = civilFromDays(days);
    time.millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    time.second = static_cast<int>(ms % 60);
    ms /= 60;
    time.minute = static_cast<int>(ms % 60);
    time.hour = static_cast<int>(ms / 60);
}

DateParts decodeDate(TDateTime value)
{
    DateParts d;
    TimeParts t;
    decodeDateTime(value, d, t);
    return d;
}

TimeParts decodeTime(TDateTime value)
{
    DateParts d;
    TimeParts t;
    decodeDateTime(value, d, t);
    return t;
}

int dayOfWeek(TDateTime value)
{
    // Day 0 maps to 7 (Saturday) and day 1 to 1 (Sunday). Adding 7 lifts the negative remainders
    // of earlier days.
    const std::int64_t days = toMilliseconds(value) / MsPerDay;
    // 1899-12-30 was a Saturday (7).
    return static_cast<int>(((days % 7) + 7 + 6) % 7) + 1;
}

TDateTime now()
{
    const auto clock = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(clock);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    // A leap second of 60 is clamped to 59, because encodeTime rejects anything above 59.
    return encodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(ms));
}

} // namespace platform
