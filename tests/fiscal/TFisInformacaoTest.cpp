/*
 * Checks both directions of TFisInformacao's text storage. The typed readers parse whatever text
 * was stored and give 0 for text they cannot read, while the typed writers store fixed digit-only
 * forms. Both tests run under a pt_BR locale, whose decimal separator is a comma.
 */
#include "fiscal/TFisInformacao.h"
#include "fiscal/TFisComponent.h"
#include "platform/DateTime.h"

#include "tests/support/LocaleGuard.h"

#include <gtest/gtest.h>

using fiscal::TFisInformacao;
using platform::encodeDate;
using platform::encodeDateTime;
using platform::encodeTime;

TEST(TFisInformacao, TypedViewsReadTheStoredText)
{
    LocaleGuard comma("pt_BR.UTF-8"); // the views never read the machine's conventions
    // TimeStamp text carries day, month and time but no year, so its expected values are built
    // with the current year.
    const int year = platform::decodeDate(platform::now()).year;
    enum View { Integer, Float, Date, Time, TimeStamp, TimeStampSQL };
    // Expected values are doubles: integers are widened, dates and times are compared as TDateTime
    // numbers, and 0 marks text the view refuses, such as day 31 of February in "31022019" or hour
    // 24 in "246000".
    struct Case {
        View view;
        const char *stored;
        double expected;
    } cases[] = {
        {Integer, " 12345 ", 12345},
        {Integer, "12a", 0},
        {Integer, "", 0},
        {Float, " 12345 ", 123.45},
        {Float, "1.234,56", 1234.56},
        {Float, "-125", -1.25},
        {Float, "abc", 0},
        {Date, "10052019", encodeDate(2019, 5, 10)},
        {Date, "10/05/2019", encodeDate(2019, 5, 10)},
        {Date, "31022019", 0},
        {Date, "1005", 0},
        {Time, "142231", encodeTime(14, 22, 31)},
        {Time, "14:22:31", encodeTime(14, 22, 31)},
        {Time, "246000", 0},
        {Time, "", 0},
        {TimeStamp, "1005142231", encodeDateTime(year, 5, 10, 14, 22, 31)},
        {TimeStamp, "1005", encodeDate(year, 5, 10)},
        {TimeStamp, "3213", 0},
        {TimeStampSQL, "20190510142231", encodeDateTime(2019, 5, 10, 14, 22, 31)},
        {TimeStampSQL, "20190510", encodeDate(2019, 5, 10)},
        {TimeStampSQL, "2019-05-10 14:22", encodeDateTime(2019, 5, 10, 14, 22, 0)},
        {TimeStampSQL, "20191310", 0},
    };
    for (const auto &c : cases) {
        TFisInformacao info;
        info.setAsString(c.stored);
        // setAsString keeps the text verbatim, surrounding blanks included, whichever view reads
        // it afterwards.
        EXPECT_EQ(info.AsString(), c.stored);
        double got = 0;
        switch (c.view) {
        case Integer:
            got = static_cast<double>(info.AsInteger());
            break;
        case Float:
            // AsFloat treats plain digits as having two implied decimals, so " 12345 " reads
            // 123.45 and "-125" reads -1.25, while "1.234,56" with its separators reads 1234.56.
            got = info.AsFloat();
            break;
        case Date:
            got = info.AsDate();
            break;
        case Time:
            got = info.AsTime();
            break;
        case TimeStamp:
            got = info.AsTimeStamp();
            break;
        case TimeStampSQL:
            got = info.AsTimeStampSQL();
            break;
        }
        EXPECT_NEAR(got, c.expected, 1e-9) << c.view << " " << c.stored;
    }
}

TEST(TFisInformacao, TypedWritersStoreFixedForms)
{
    LocaleGuard comma("pt_BR.UTF-8");
    TFisInformacao info;
    EXPECT_EQ(info.FloatDecimalDigits(), 2);
    info.setAsInteger(42);
    EXPECT_EQ(info.AsString(), "42");
    // Zero is stored as empty text, as the float and date writers below also do.
    info.setAsInteger(0);
    EXPECT_EQ(info.AsString(), "");

    // Floats are stored as digits without a decimal point, rounded half up at the chosen precision
    // and zero-padded. For example, 1.005 at two digits becomes "101" although its binary value
    // lies just below 1.005, and 0.05 becomes "005".
    struct FloatCase {
        double value;
        int digits;
        const char *stored;
    } floats[] = {
        {1.005, 2, "101"}, {2.675, 2, "268"},  {0.05, 2, "005"}, {0.001, 2, "000"},   {1234.5, 2, "123450"},
        {1.5, 0, "002"},   {-1.25, 2, "-125"}, {0, 2, ""},       {1.2345, 3, "1235"},
    };
    for (const auto &c : floats) {
        info.setFloatDecimalDigits(c.digits);
        info.setAsFloat(c.value);
        EXPECT_EQ(info.AsString(), c.stored) << c.value;
    }
    // A negative digit count is taken by its magnitude.
    info.setFloatDecimalDigits(-4);
    EXPECT_EQ(info.FloatDecimalDigits(), 4);

    // One instant goes through each writer, which shows each fixed form: day-month-year,
    // hour-minute-second, day-month plus time with no year, and year-first with time.
    const auto when = encodeDateTime(2019, 5, 10, 14, 22, 31);
    info.setAsDate(when);
    EXPECT_EQ(info.AsString(), "10052019");
    info.setAsTime(when);
    EXPECT_EQ(info.AsString(), "142231");
    info.setAsTimeStamp(when);
    EXPECT_EQ(info.AsString(), "1005142231");
    info.setAsTimeStampSQL(when);
    EXPECT_EQ(info.AsString(), "20190510142231");
    info.setAsDate(0);
    EXPECT_EQ(info.AsString(), "");
    info.setNome("NSU");
    EXPECT_EQ(info.Nome(), "NSU");

    fiscal::TFisComponent component;
    EXPECT_EQ(component.AboutFis(), fiscal::TFisAboutInfo::FisAbout);
}
