/*
 * Tests Currency, a signed count of ten-thousandths read by units(), and the TDateTime helpers,
 * where a double's whole part counts days from 1899-12-30 and its fraction is the time of day.
 * Rounding, refusal of values that do not fit, exact sums, round trips, millisecond rounding, date
 * checks and weekday numbers are each covered.
 */
#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform;

TEST(Currency, FromDoubleRoundsToNearestTenThousandth)
{
    struct Case {
        double value;
        // The value times 10000, rounded to nearest: 1.23456 gives 12345.6, so 12346, and the
        // negative case mirrors it.
        std::int64_t units;
    } cases[] = {
        {0.0, 0}, {1.0, 10000}, {0.1, 1000}, {-2.5, -25000}, {1.23456, 12346}, {-1.23456, -12346},
        {123456789.1234, 1234567891234},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Currency::fromDouble(c.value).units(), c.units) << c.value;
}

TEST(Currency, FromDoubleRefusesWhatItCannotHold)
{
    // 1e15 needs 1e19 units, past the int64 limit of about 9.22e18.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), 1e15, -1e15})
        EXPECT_THROW(Currency::fromDouble(bad), EConvertError) << bad;
}

TEST(Currency, SumsAreExact)
{
    Currency total;
    for (int i = 0; i < 3; ++i)
        total += Currency::fromDouble(0.1);
    // Three 0.1 doubles do not add to 0.3 exactly, but 3 × 1000 units is exactly 3000.
    EXPECT_EQ(total, Currency::fromDouble(0.3));
    EXPECT_LT(Currency::fromUnits(-1), Currency());
}

TEST(DateTime, EncodeDecodeRoundTrip)
{
    struct Case {
        int y, mo, d, h, mi, s, ms;
        double serial; // whole-day part
    } cases[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0},     {1900, 1, 1, 12, 0, 0, 0, 2},
        {2000, 2, 29, 23, 59, 59, 999, 36585}, {2026, 12, 12, 14, 22, 31, 0, 46368},
        {1899, 12, 29, 6, 0, 0, 0, -1},
    };
    for (const auto &c : cases) {
        const TDateTime v = encodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
        // For 1899-12-29 06:00 the day part must be -1, so the value lies in (-2, -1]; adding the
        // time toward zero, -1 + 0.25 = -0.75, would truncate to 0.
        EXPECT_EQ(std::trunc(v), c.serial) << c.y << "-" << c.mo << "-" << c.d;
        DateParts d;
        TimeParts t;
        decodeDateTime(v, d, t);
        EXPECT_EQ(d.year, c.y);
        EXPECT_EQ(d.month, c.mo);
        EXPECT_EQ(d.day, c.d);
        EXPECT_EQ(t.hour, c.h);
        EXPECT_EQ(t.minute, c.mi);
        EXPECT_EQ(t.second, c.s);
        EXPECT_EQ(t.millisecond, c.ms);
    }
}

TEST(DateTime, DecodeRoundsToWholeMillisecondsFirst)
{
    // 14:22:31 as a fraction is not exact in binary; it must never decode as 14:22:30.999.
    const TDateTime v = 46368.0 + (14 * 3600 + 22 * 60 + 31) / 86400.0;
    const TimeParts t = decodeTime(v);
    EXPECT_EQ(t.hour, 14);
    EXPECT_EQ(t.minute, 22);
    EXPECT_EQ(t.second, 31);
    EXPECT_EQ(t.millisecond, 0);
}

TEST(DateTime, InvalidDatesAndTimesRaise)
{
    // 2023 is not a leap year; 2024, checked at the end, is.
    EXPECT_THROW(encodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(encodeDate(2024, 13, 1), EConvertError);
    EXPECT_THROW(encodeDate(2024, 4, 31), EConvertError);
    EXPECT_THROW(encodeTime(24, 0, 0), EConvertError);
    EXPECT_THROW(encodeTime(0, 60, 0), EConvertError);
    EXPECT_THROW(decodeDate(std::numeric_limits<double>::quiet_NaN()), EConvertError);
    EXPECT_NO_THROW(encodeDate(2024, 2, 29));
}

TEST(DateTime, DayOfWeekStartsOnSunday)
{
    EXPECT_EQ(dayOfWeek(encodeDate(1899, 12, 30)), 7); // Saturday
    EXPECT_EQ(dayOfWeek(encodeDate(2026, 12, 13)), 1); // Sunday
    EXPECT_EQ(dayOfWeek(encodeDate(2026, 12, 12)), 7);
}
