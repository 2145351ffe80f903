/*
 * Checks the number and date routines: masks applied by formatFloat and formatDateTime, and text
 * read by tryStrToFloat, strToFloat, tryStrToDateTime and strToDateTime. The checks are plain
 * functions so that the UnderLocale suite can run each once per entry of TestLocales, with a
 * LocaleGuard set for that test. The expected text is the same under every locale, with comma
 * decimals, dot thousands and Portuguese day and month names, so any leak of the machine locale
 * fails a case.
 */
#include "platform/DateFormat.h"
#include "platform/Exception.h"
#include "platform/NumberFormat.h"

#include "tests/support/LocaleGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform;

namespace {

void checkNumberMasks()
{
    // Rounding is decimal and half away from zero: 2.675 and 1.005 round up though a double holds
    // them just below the half, 2.5 with mask "0" gives 3, -2.5 gives -3, and -0.001 shows 0,00
    // without a sign. A leading comma turns on grouping, # digits drop zeros, quoted text and a
    // prefix are copied, and ';' splits positive, negative and zero sections.
    struct Case {
        double value;
        const char *mask;
        const char *expected;
    } cases[] = {
        {2500.5, ",0.00", "2.500,50"},
        {2.675, "0.00", "2,68"},
        {1.005, "0.00", "1,01"},
        {-1.005, "0.00", "-1,01"},
        {0.125, "0.00", "0,13"},
        {7654321.987, ",0.000", "7.654.321,987"},
        {1234567.891, "###,###,##0.00", "1.234.567,89"},
        {0.5, "###,###,##0.00", "0,50"},
        {999.999, ",0.00", "1.000,00"},
        {9.995, "0.00", "10,00"},
        {4.0, "0.00", "4,00"},
        {12.3456, "0.0000", "12,3456"},
        {3.14159, "#0.00", "3,14"},
        {1.5, "0", "2"},
        {2.5, "0", "3"},
        {-2.5, "0", "-3"},
        {1234.0, "0", "1234"},
        {0.0, "#.##", ""},
        {0.5, "#.##", ",5"},
        {1.0, "0.##", "1"},
        {1.25, "0.0#", "1,25"},
        {1.2, "0.0#", "1,2"},
        {5.0, "000", "005"},
        {123456.0, "0", "123456"},
        {123456.0, ",0", "123.456"},
        {-1234.5, ",0.00", "-1.234,50"},
        {-0.001, "0.00", "0,00"},
        {1.5, "R$ ,0.00", "R$ 1,50"},
        {1.5, "\"Total: \"0.0", "Total: 1,5"},
        {-3.0, "0.00;(0.00)", "(3,00)"},
        {0.0, "0.00;-0.00;zero", "zero"},
        {1e15, ",0", "1.000.000.000.000.000"},
        {0.1 + 0.2, "0.00", "0,30"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatFloat(c.value, c.mask), c.expected) << c.value << " with " << c.mask;

    // NaN and infinities print as text instead of throwing; an empty mask falls back to the
    // general form with a comma.
    EXPECT_EQ(formatFloat(std::numeric_limits<double>::quiet_NaN(), "0.00"), "NAN");
    EXPECT_EQ(formatFloat(-std::numeric_limits<double>::infinity(), "0.00"), "-INF");
    EXPECT_EQ(formatFloat(1.5, ""), "1,5");
    EXPECT_EQ(formatFloatGeneral(0.1), "0,1");
    // The general form keeps up to 15 significant digits, so 123456789.123456789 shows as
    // 123456789,123457, and large values switch to E notation.
    EXPECT_EQ(formatFloatGeneral(1e20), "1E20");
    EXPECT_EQ(formatFloatGeneral(123456789.123456789), "123456789,123457");

    // roundDecimal returns the rounded double itself, compared with == against the literal.
    EXPECT_EQ(roundDecimal(2.675, 2), 2.68);
    EXPECT_EQ(roundDecimal(-1.005, 2), -1.01);
    EXPECT_EQ(roundDecimal(1.994, 2), 1.99);
}

void checkNumberParsing()
{
    // The comma is the decimal mark and no grouping is read. Spaces around the number, a bare
    // leading or trailing comma and an exponent are allowed, while a dot, trailing text, an empty
    // exponent, the overflowing 1e999 and a lone comma are refused.
    struct Case {
        const char *text;
        bool ok;
        double value;
    } cases[] = {
        {"1,5", true, 1.5},    {" -2,25 ", true, -2.25}, {"10", true, 10},       {",5", true, 0.5},
        {"1,", true, 1},       {"1E3", true, 1000},      {"1,5e-1", true, 0.15}, {"1.5", false, 0},
        {"1.234,5", false, 0}, {"", false, 0},           {"abc", false, 0},      {"1,5x", false, 0},
        {"1e", false, 0},      {"1e999", false, 0},      {",", false, 0},
    };
    for (const auto &c : cases) {
        double v = -99;
        EXPECT_EQ(tryStrToFloat(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    // A FormatSettings whose decimalSeparator is '.' makes the dot the decimal mark for that call
    // only.
    FormatSettings dot;
    dot.decimalSeparator = '.';
    double v = 0;
    EXPECT_TRUE(tryStrToFloat("1.5", v, dot));
    EXPECT_EQ(v, 1.5);
    try {
        strToFloat("x1");
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_STREQ(e.what(), "'x1' não é um valor de ponto flutuante válido");
    }
}

void checkDateMasks()
{
    // One fixed moment with a nonzero millisecond, so zzz and the rounding of seconds both show.
    const TDateTime v = encodeDateTime(2019, 5, 10, 14, 22, 31, 500);
    struct Case {
        const char *mask;
        const char *expected;
    } cases[] = {
        {"dd/mm/yyyy", "10/05/2019"},
        {"DD/MM/YYYY hh:nn:ss", "10/05/2019 14:22:31"},
        {"yyyymmddhhnnss", "20190510142231"},
        {"YYMM", "1905"},
        {"hh:mm", "14:22"},
        {"d/m/yy", "10/5/19"},
        {"yyyy-mm-dd\"T\"hh:nn:ss.zzz", "2019-05-10T14:22:31.500"},
        {"ddd dddd", "sex sexta-feira"},
        {"mmm mmmm", "mai maio"},
        {"dddddd", "sexta-feira, 10 de maio de 2019"},
        {"ddddd", "10/05/2019"},
        {"", "10/05/2019 14:22:31"},
        {"x-dd", "x-10"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatDateTime(c.mask, v), c.expected) << c.mask;
    EXPECT_EQ(formatDateTime("", encodeDate(2019, 5, 10)), "10/05/2019");
    // 14:22:31 must never print as :30 through binary noise.
    EXPECT_EQ(formatDateTime("hh:nn:ss", 43595.0 + (14 * 3600 + 22 * 60 + 31) / 86400.0), "14:22:31");
    // A NaN moment throws EConvertError rather than printing.
    EXPECT_THROW(formatDateTime("dd", std::numeric_limits<double>::quiet_NaN()), EConvertError);
}

void checkDateParsing()
{
    // Day comes before month, seconds and milliseconds are optional, and a time alone decodes to
    // 30/12/1899. Impossible days or hours, other separators, trailing text and a lone number are
    // refused.
    struct Case {
        const char *text;
        bool ok;
        int y, mo, d, h, mi, s, ms;
    } cases[] = {
        {"10/05/2019", true, 2019, 5, 10, 0, 0, 0, 0},
        {" 10/05/2019 14:22:31 ", true, 2019, 5, 10, 14, 22, 31, 0},
        {"10/05/2019 14:22", true, 2019, 5, 10, 14, 22, 0, 0},
        {"1/2/2020 1:02:03.5", true, 2020, 2, 1, 1, 2, 3, 500},
        {"29/02/2024", true, 2024, 2, 29, 0, 0, 0, 0},
        {"14:22:31", true, 1899, 12, 30, 14, 22, 31, 0},
        {"29/02/2023", false, 0, 0, 0, 0, 0, 0, 0},
        {"32/01/2020", false, 0, 0, 0, 0, 0, 0, 0},
        {"10-05-2019", false, 0, 0, 0, 0, 0, 0, 0},
        {"10/05/2019 25:00", false, 0, 0, 0, 0, 0, 0, 0},
        {"10/05/2019x", false, 0, 0, 0, 0, 0, 0, 0},
        {"abc", false, 0, 0, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0, 0, 0},
        {"10", false, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        TDateTime v = -1;
        EXPECT_EQ(tryStrToDateTime(c.text, v), c.ok) << c.text;
        if (!c.ok)
            continue;
        DateParts d;
        TimeParts t;
        decodeDateTime(v, d, t);
        EXPECT_EQ(d.year, c.y) << c.text;
        EXPECT_EQ(d.month, c.mo) << c.text;
        EXPECT_EQ(d.day, c.d) << c.text;
        EXPECT_EQ(t.hour, c.h) << c.text;
        EXPECT_EQ(t.minute, c.mi) << c.text;
        EXPECT_EQ(t.second, c.s) << c.text;
        EXPECT_EQ(t.millisecond, c.ms) << c.text;
    }

    // Two-digit years fall in the hundred years that begin 50 years back.
    const int thisYear = decodeDate(now()).year;
    const int base = thisYear - 50;
    for (int yy : {0, 19, 49, 50, 75, 99}) {
        // Pads 0 to "00" so every year is written with two digits.
        const std::string text = "01/01/" + std::string(yy < 10 ? "0" : "") + std::to_string(yy);
        const int year = decodeDate(strToDateTime(text)).year;
        EXPECT_GE(year, base) << text;
        EXPECT_LT(year, base + 100) << text;
        EXPECT_EQ(year % 100, yy) << text;
    }
    // The order of day and month follows the short date format.
    FormatSettings iso;
    iso.shortDateFormat = "yyyy/mm/dd";
    const DateParts d = decodeDate(strToDateTime("2019/05/10", iso));
    EXPECT_EQ(d.day, 10);
    EXPECT_EQ(d.month, 5);
    try {
        strToDateTime("31/02/2020");
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_STREQ(e.what(), "'31/02/2020' não é uma data e hora válida");
    }
}

} // namespace

// Runs one test under the locale named by its parameter. The LocaleGuard lives only from SetUp to
// TearDown, and the test is skipped when the locale cannot be set.
class UnderLocale : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        guard_ = std::make_unique<LocaleGuard>(GetParam());
        if (!guard_->active())
            GTEST_SKIP() << "locale " << GetParam() << " is not installed";
    }
    void TearDown() override { guard_.reset(); }

private:
    std::unique_ptr<LocaleGuard> guard_;
};

TEST_P(UnderLocale, NumberMasks)
{
    checkNumberMasks();
}
TEST_P(UnderLocale, NumberParsing)
{
    checkNumberParsing();
}
TEST_P(UnderLocale, DateMasks)
{
    checkDateMasks();
}
TEST_P(UnderLocale, DateParsing)
{
    checkDateParsing();
}

// Names each instance C for the C locale and CommaDecimal for any other entry, and gtest adds that
// name to each test's name.
INSTANTIATE_TEST_SUITE_P(Locales, UnderLocale, testing::ValuesIn(TestLocales),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param) == "C" ? std::string("C")
                                                                   : std::string("CommaDecimal");
                         });
