/*
 * Exercises the fiscal helpers with GoogleTest: access-key checks, check digits and field reads,
 * key generation and printing, signature search in XML, state codes, XML date texts,
 * daylight-saving and feast dates, time-zone offsets, XML escape reversal and small layout
 * validators. Two guards in the anonymous namespace keep the tests apart. TimeZoneEnv sets the
 * process TZ variable and puts it back. ModuleTimeZone snapshots the module-wide TTimeZoneConf
 * returned by TimeZoneConf() and assigns it back. The time-zone tests declare TimeZoneEnv first.
 * Destructors run in reverse, so the configuration is restored while the test's TZ is still set,
 * and only then is TZ restored.
 */
#include "fiscal/nfAuxiliar.h"
#include "fiscal/EFisDFeException.h"
#include "fiscal/FisDFeUtil.h"
#include "fiscal/TTimeZoneConf.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using namespace fiscal;
using namespace fiscal::nfAuxiliar;
using platform::encodeDate;
using platform::encodeDateTime;

namespace {

// Reference key of 44 digits that every test treats as valid. Read zero-based, as the tests'
// substr calls do: state 35 at 0-1, "1905" at 2-5, the CNPJ at 6-19, model 65 at 20-21, series at
// 22-24, number at 25-33, emission type 1 at 34, code 87654321 at 35-42 and check digit 0 at 43.
const std::string Key = "35190511222333000181650010000004561876543210";
// Same layout as Key, but the issuer field at 6-19 holds an 11-digit CPF left-padded with zeros.
// The series at 22-24 is 920, model 55 is at 20-21, and the check digit is 8.
// GenerationAndPrinting builds the same issuer field from "111.444.777-35" with series 920.
const std::string CpfKey = "35190500011144477735559200000004561876543218";

// Sets TZ for the test and puts the previous value back.
class TimeZoneEnv
{
public:
    // The old value is copied into a std::string before setenv, because the text getenv points at
    // is not guaranteed to outlive setenv. tzset makes the C library reread TZ, so code that
    // relies on localtime sees the new zone at once.
    explicit TimeZoneEnv(const char *tz)
    {
        if (const char *old = std::getenv("TZ"))
            previous_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // When TZ was absent at construction it is removed, not set to empty text. An empty TZ need
    // not mean the same zone as no TZ at all.
    ~TimeZoneEnv()
    {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was unset at construction; the destructor uses this to choose between setenv
    // and unsetenv.
    std::optional<std::string> previous_;
};

// Leaves the module's time-zone settings as it found them.
class ModuleTimeZone
{
public:
    // Snapshot of the module-wide configuration. setModoDeteccao and setTimeZoneStr calls made on
    // TimeZoneConf() inside a test are undone by the destructor's Assign, so later tests start
    // from the same mode and text.
    ModuleTimeZone() { saved_.Assign(TimeZoneConf()); }
    ~ModuleTimeZone() { TimeZoneConf().Assign(saved_); }

private:
    TTimeZoneConf saved_;
};

} // namespace

// Each row pairs an input with the expected verdict. Grouping spaces and an "NFe" prefix are
// accepted. A changed check digit, 43 or 45 digits, empty text and state 99 are refused. The two
// rows holding a CPF differ only at index 23 (series 920 against 820), and only the first passes.
TEST(AccessKey, Validation)
{
    struct Case {
        std::string key;
        bool valid;
    } cases[] = {
        {Key, true},
        {Key.substr(0, 43) + "1", false},
        {"3519 0511 2223 3300 0181 6500 1000 0004 5618 7654 3210", true},
        {"NFe" + Key, true},
        {Key.substr(0, 43), false},
        {Key + "0", false},
        {"", false},
        {CpfKey, true},
        // Same digits but a series outside 920-969: the CNPJ in 7-20 does not check.
        {"35190500011144477735558200000004561876543218", false},
        {"99190511222333000181650010000004561876543210", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ValidarChave(c.key), c.valid) << c.key;

    // State 99 and month 13 fail even with a right check digit.
    for (std::string bad : {"99" + Key.substr(2, 41), "351913" + Key.substr(6, 37)}) {
        // The test computes a correct check digit for each corrupted 43-digit prefix. That way the
        // key fails on the state or month field alone, not on a wrong last digit.
        int digit = -1;
        ASSERT_TRUE(GerarDigito(digit, bad));
        EXPECT_FALSE(ValidarChave(bad + std::to_string(digit))) << bad;
    }

    int digit = -1;
    // Forty-three digits is the input GerarDigito accepts. For Key's prefix it yields 0, which is
    // Key's own last digit.
    EXPECT_TRUE(GerarDigito(digit, Key.substr(0, 43)));
    EXPECT_EQ(digit, 0);
    digit = -1;
    // With 42 digits the call returns false, and digit keeps its -1, so this failure leaves the
    // output untouched.
    EXPECT_FALSE(GerarDigito(digit, Key.substr(0, 42)));
    EXPECT_EQ(digit, -1);
    EXPECT_FALSE(GerarDigito(digit, Key));
    EXPECT_EQ(digit, 0); // the first 43 digits were weighed
}

// The readers work from fixed positions. ExtrairTipoEmissaoChaveAcesso reads index 34 even after
// the last digit is spoiled, and gives 0 for "123". ExtrairModeloChaveAcesso returns empty text
// for a key with a wrong check digit, and ExtrairUFChaveAcesso returns 0 for "x".
TEST(AccessKey, Fields)
{
    EXPECT_EQ(ExtrairModeloChaveAcesso(Key), "65");
    EXPECT_EQ(ExtrairModeloChaveAcesso(Key.substr(0, 43) + "9"), "");
    EXPECT_EQ(ExtrairTipoEmissaoChaveAcesso(Key), 1);
    EXPECT_EQ(ExtrairTipoEmissaoChaveAcesso(Key.substr(0, 34) + "9" + Key.substr(35)),
              9); // invalid key still read
    EXPECT_EQ(ExtrairTipoEmissaoChaveAcesso("123"), 0);
    EXPECT_EQ(ExtrairUFChaveAcesso(Key), 35);
    EXPECT_EQ(ExtrairUFChaveAcesso("x"), 0);
    EXPECT_EQ(ExtrairCodigoChaveAcesso(Key), 87654321);
    EXPECT_EQ(ExtrairDigitoChaveAcesso(Key), 0);
    EXPECT_EQ(ExtrairDigitoChaveAcesso(CpfKey), 8);

    // A model 59 key keeps its code in 38-43 and has no emission type.
    const std::string sat =
        FisDFeUtil::GerarChaveAcesso(35, encodeDate(2019, 5, 10), "11222333000181", 1, 456, 1, 87654321, 59);
    // The generated key must pass ValidarChave before its fields are read. The 87654321 passed in
    // comes back as 654321, so only six of its eight digits are read from a model 59 key.
    ASSERT_TRUE(ValidarChave(sat)) << sat;
    EXPECT_EQ(ExtrairModeloChaveAcesso(sat), "59");
    EXPECT_EQ(ExtrairTipoEmissaoChaveAcesso(sat), 0);
    EXPECT_EQ(ExtrairCodigoChaveAcesso(sat), 654321);
}

// GerarChaveAcesso takes the state, date, CNPJ or CPF, series, number, emission type, code and
// model. It strips punctuation from the document number, and a CPF is left-padded to 14 digits.
// For the code argument, -2 writes eight zeros, 0 and -1 produce a nonzero code, and -3 raises
// EFisDFeException.
TEST(AccessKey, GenerationAndPrinting)
{
    EXPECT_EQ(FisDFeUtil::GerarChaveAcesso(35, encodeDate(2019, 5, 10), "11.222.333/0001-81", 1, 456, 1,
                                           87654321, 65),
              Key);
    EXPECT_EQ(
        FisDFeUtil::GerarChaveAcesso(35, encodeDate(2019, 5, 10), "111.444.777-35", 920, 456, 1, 87654321, 55)
            .substr(6, 14),
        "00011144477735");
    // The model argument is left out here, and the key still passes ValidarChave.
    const std::string fixedZero =
        FisDFeUtil::GerarChaveAcesso(35, encodeDate(2019, 5, 10), "11222333000181", 1, 456, 1, -2);
    EXPECT_EQ(fixedZero.substr(35, 8), "00000000");
    EXPECT_TRUE(ValidarChave(fixedZero));
    // Unlike -2 above, both 0 and -1 must give a key that validates and whose indices 35-42 are
    // not all zeros.
    for (int code : {-1, 0}) {
        const std::string drawn =
            FisDFeUtil::GerarChaveAcesso(35, encodeDate(2019, 5, 10), "11222333000181", 1, 456, 1, code);
        EXPECT_TRUE(ValidarChave(drawn)) << drawn;
        EXPECT_NE(drawn.substr(35, 8), "00000000");
    }
    // The message is compared byte for byte, accents included, through what().
    try {
        FisDFeUtil::GerarChaveAcesso(35, encodeDate(2019, 5, 10), "11222333000181", 1, 456, 1, -3);
        FAIL();
    } catch (const EFisDFeException &e) {
        EXPECT_STREQ(e.what(), "Código Numérico inválido, Chave não Gerada");
    }

    // Any text is grouped in fours from the left, and a shorter final group is kept: "98765" gives
    // "9876 5". Empty text stays empty.
    EXPECT_EQ(FisDFeUtil::FormatarChaveAcesso(Key), "3519 0511 2223 3300 0181 6500 1000 0004 5618 7654 3210");
    EXPECT_EQ(FisDFeUtil::FormatarChaveAcesso("98765"), "9876 5");
    EXPECT_EQ(FisDFeUtil::FormatarChaveAcesso(""), "");
    // The text is trimmed, zero-padded to nine digits and grouped in threes with dots. A tenth
    // digit is dropped from the end: "1234567890" gives "123.456.789".
    EXPECT_EQ(FisDFeUtil::FormatarNumeroDocumentoFiscal("456"), "000.000.456");
    EXPECT_EQ(FisDFeUtil::FormatarNumeroDocumentoFiscal(" 123456789 "), "123.456.789");
    EXPECT_EQ(FisDFeUtil::FormatarNumeroDocumentoFiscal("1234567890"), "123.456.789");
    EXPECT_TRUE(FisDFeUtil::XmlEstaAssinado("<NFe><Signature xmlns=\"x\">"));
    EXPECT_FALSE(FisDFeUtil::XmlEstaAssinado("<NFe><assinatura/>"));
}

// The signature is sought from the end of a long document backwards, a stretch at a time:
// wherever it stands, and in whichever letter case, it is found, and nothing else is taken for it.
TEST(XmlEstaAssinado, FindsTheSignatureAnywhereInALongDocument)
{
    // 20000 filler bytes plus the 11-byte "<Signature>" make the 20011-byte text the cases refer
    // to. Each case inserts its tag at onde, so the tag occupies onde to onde+10.
    const std::string enchimento(20000, 'x');
    // Lower-case and self-closing forms count, so the match is on "<signature" in any letter case
    // with no ">" needed right after it. "ignature>" and "<Xignature>" show that both the opening
    // bracket and the first letter are required.
    struct Case {
        std::size_t onde; // where the tag is put into the filler
        const char *tag;
        bool assinado;
    } cases[] = {
        {0, "<Signature>", true},          {19990, "<Signature>", true},  {20000, "<Signature>", true},
        // A stretch is 4096 bytes and the text 20011: these straddle the first stretch's start.
        {15906, "<Signature>", true},      {15910, "<Signature>", true},  {15913, "<Signature>", true},
        {15914, "<Signature>", true},      {20011 - 8192 - 4, "<Signature>", true},
        {7, "<signature/>", true},         {12000, "<SIGNATURE>", true},
        {12000, "<Assinatura>", false},   {12000, "ignature>", false},     {12000, "<Xignature>", false},
    };
    // Worked stretch starts: 20011 - 4096 = 15915, so tags placed at 15906, 15910, 15913 and 15914
    // each cross it. 20011 - 8192 = 11819 is the next start back, and 11815 crosses that one.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.onde) + " " + c.tag);
        std::string xml = enchimento;
        xml.insert(c.onde, c.tag);
        EXPECT_EQ(FisDFeUtil::XmlEstaAssinado(xml), c.assinado);
    }
    // Empty text gives a scan with no stretch to read. The filler alone is long enough to need
    // several stretches without a match.
    EXPECT_FALSE(FisDFeUtil::XmlEstaAssinado(""));
    EXPECT_FALSE(FisDFeUtil::XmlEstaAssinado(enchimento));
}

// CodigoParaUF maps numeric state codes to abbreviations, and 90 and 91 also give "DF" besides 53.
// ValidarCodigoUF agrees with it on every row. UFparaCodigo is case-sensitive and gives 0 for
// "EX", yet ValidarUF accepts "EX", so the abbreviation check admits more than the code table.
TEST(States, CodesAndAbbreviations)
{
    struct Case {
        int code;
        const char *uf;
    } cases[] = {{35, "SP"}, {53, "DF"}, {90, "DF"}, {91, "DF"}, {12, "AC"}, {17, "TO"}, {99, ""}, {0, ""}};
    for (const auto &c : cases) {
        EXPECT_EQ(CodigoParaUF(c.code), c.uf) << c.code;
        EXPECT_EQ(ValidarCodigoUF(c.code), std::string(c.uf) != "") << c.code;
    }
    EXPECT_EQ(UFparaCodigo("SP"), 35);
    EXPECT_EQ(UFparaCodigo("DF"), 53);
    EXPECT_EQ(UFparaCodigo("EX"), 0);
    EXPECT_EQ(UFparaCodigo("sp"), 0);
    EXPECT_TRUE(ValidarUF("EX"));
    EXPECT_TRUE(ValidarUF("RS"));
    EXPECT_FALSE(ValidarUF("rs"));
    EXPECT_FALSE(ValidarUF("XX"));
    // Counting the valid codes from 0 to 99 pins the table at 29 entries, consistent with 27 units
    // plus the extra codes 90 and 91 seen above.
    int known = 0;
    for (int code = 0; code < 100; ++code)
        known += ValidarCodigoUF(code);
    EXPECT_EQ(known, 29);
}

TEST(XmlDates, TextsAndSmallChecks)
{
    // Milliseconds are cut, not rounded: 999 ms still prints second 31.
    EXPECT_EQ(DateTimeTodh(encodeDateTime(2019, 5, 10, 14, 22, 31, 500)), "2019-05-10T14:22:31");
    EXPECT_EQ(DateTimeTodh(encodeDateTime(2019, 5, 10, 14, 22, 31, 999)), "2019-05-10T14:22:31");
    EXPECT_EQ(DateTimeTodh(encodeDate(2001, 1, 2)), "2001-01-02T00:00:00");
    // IntToStrZero zero-pads to the width and keeps the last digits when the number is wider:
    // 12345 at width 3 gives "345". Width 0 gives empty text.
    EXPECT_EQ(IntToStrZero(5, 3), "005");
    EXPECT_EQ(IntToStrZero(12345, 3), "345");
    EXPECT_EQ(IntToStrZero(0, 0), "");
    // ValidarAAMM wants exactly four digits, year then month, with month 01 to 12. Year 00 passes,
    // and month 00 or 13, a letter, or the wrong length fail.
    struct Case {
        const char *text;
        bool valid;
    } aamm[] = {{"1905", true}, {"0001", true},   {"1912", true},  {"1900", false}, {"1913", false},
                {"190", false}, {"19051", false}, {"19a5", false}, {"", false}};
    for (const auto &c : aamm)
        EXPECT_EQ(ValidarAAMM(c.text), c.valid) << c.text;
    EXPECT_TRUE(ValidarNumeros("123"));
    EXPECT_FALSE(ValidarNumeros(""));
    // RetornarPosEx returns a 1-based position, or 0 when nothing is found. The third argument is
    // a 1-based start: starting at 2 skips the "<a>" at 1 and finds the one at 5. A start past the
    // end gives 0.
    EXPECT_EQ(RetornarPosEx("<a>", "<a>x<a>"), 1);
    EXPECT_EQ(RetornarPosEx("<a>", "<a>x<a>", 2), 5);
    EXPECT_EQ(RetornarPosEx("<b>", "<a>x<a>"), 0);
    EXPECT_EQ(RetornarPosEx("<a>", "<a>", 9), 0);
}

// IsHorarioDeVerao is case-sensitive on the state, and BA never gets daylight saving while SP and
// MT do. The season includes its start date (SP 4 Nov 2018 is true). Midnight of the end date is
// still inside, but 10:00 that day is not. Every tested date from November 2019 on is false.
TEST(DaylightSaving, SeasonsAndFeasts)
{
    struct Case {
        const char *uf;
        double when;
        bool summer;
    } cases[] = {
        {"SP", encodeDate(2018, 12, 1), true},
        {"SP", encodeDate(2018, 10, 20), false},
        {"SP", encodeDate(2018, 11, 4), true},
        {"SP", encodeDate(2017, 10, 20), true},
        {"SP", encodeDate(2017, 10, 14), false},
        {"SP", encodeDate(2019, 2, 17), true},
        {"SP", encodeDateTime(2019, 2, 17, 10, 0, 0), false},
        {"BA", encodeDate(2018, 12, 1), false},
        {"MT", encodeDate(2018, 12, 1), true},
        {"sp", encodeDate(2018, 12, 1), false},
        // No daylight saving after its abolition.
        {"SP", encodeDate(2019, 11, 10), false},
        {"SP", encodeDate(2020, 1, 10), false},
        {"SP", encodeDate(2025, 12, 1), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsHorarioDeVerao(c.uf, c.when), c.summer) << c.uf << " " << c.when;

    // In 2018 and 2019 the end date is the third Sunday of February. In 2012 and 2023 it is a week
    // later, the 26th. The start is the third Sunday of October in 2017 and the first Sunday of
    // November in 2018. Carnival 2019, 5 March, lies 47 days before Easter on 21 April. December
    // 2026 opens on a Tuesday, so its first Sunday is the 6th and its third the 20th.
    struct Feast {
        double got, expected;
    } feasts[] = {
        {GetFimDoHorarioDeVerao(2018), encodeDate(2018, 2, 18)},
        {GetFimDoHorarioDeVerao(2019), encodeDate(2019, 2, 17)},
        {GetFimDoHorarioDeVerao(2012), encodeDate(2012, 2, 26)},
        {GetFimDoHorarioDeVerao(2023), encodeDate(2023, 2, 26)},
        {GetInicioDoHorarioDeVerao(2017), encodeDate(2017, 10, 15)},
        {GetInicioDoHorarioDeVerao(2018), encodeDate(2018, 11, 4)},
        {GetDataDaPascoa(2019), encodeDate(2019, 4, 21)},
        {GetDataDaPascoa(2049), encodeDate(2049, 4, 18)},
        {GetDataDaPascoa(2076), encodeDate(2076, 4, 19)},
        {GetDataDaPascoa(1981), encodeDate(1981, 4, 19)},
        {GetDataDaPascoa(2000), encodeDate(2000, 4, 23)},
        {GetDataDoCarnaval(2019), encodeDate(2019, 3, 5)},
        {GetPrimeiroDomingoDoMes(2026, 12), encodeDate(2026, 12, 6)},
        {GetTerceiroDomingoDoMes(2026, 12), encodeDate(2026, 12, 20)},
    };
    for (const auto &f : feasts)
        EXPECT_EQ(f.got, f.expected);
}

TEST(TimeZone, OffsetByMode)
{
    // The zone is named in POSIX form, where the number is hours west of UTC: "<-03>3" is
    // UTC-03:00 and "<+0530>-5:30" is UTC+05:30.
    TimeZoneEnv tz("<-03>3");
    ModuleTimeZone keep;
    EXPECT_EQ(GetUTCSistema(), "-03:00");
    EXPECT_EQ(TimeZoneConf().ModoDeteccao(), tzSistema);
    // In system mode GetUTC ignores the state and date and follows TZ. That is why the inner guard
    // also moves SP to +05:30.
    EXPECT_EQ(GetUTC("SP", encodeDate(2018, 12, 1)), "-03:00");
    {
        TimeZoneEnv east("<+0530>-5:30");
        EXPECT_EQ(GetUTCSistema(), "+05:30");
        EXPECT_EQ(GetUTC("SP", encodeDate(2018, 12, 1)), "+05:30");
    }

    // In state mode the offset comes from the state and the date. In December 2018 SP is in
    // daylight saving at -02:00, and empty text and "90" give the same. Unknown or lower-case text
    // gives -03:00. By December 2024 SP is back at -03:00.
    TimeZoneConf().setModoDeteccao(tzUF);
    const double dec2018 = encodeDate(2018, 12, 1);
    struct Case {
        const char *uf;
        const char *offset;
    } cases[] = {{"SP", "-02:00"}, {"MT", "-03:00"}, {"AM", "-04:00"}, {"AC", "-05:00"}, {"BA", "-03:00"},
                 {"", "-02:00"},   {"90", "-02:00"}, {"XX", "-03:00"}, {"sp", "-03:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(GetUTC(c.uf, dec2018), c.offset) << c.uf;
    EXPECT_EQ(GetUTC("SP", encodeDate(2024, 12, 1)), "-03:00");
    EXPECT_EQ(GetUTC("AM", encodeDate(2024, 12, 1)), "-04:00");

    // Entering manual mode fills the text from the system offset. From then on, the text set by
    // setTimeZoneStr is what GetUTC returns for SP.
    TimeZoneConf().setModoDeteccao(tzManual);
    EXPECT_EQ(TimeZoneConf().TimeZoneStr(), "-03:00"); // filled from the system
    TimeZoneConf().setTimeZoneStr("-04:00");
    EXPECT_EQ(GetUTC("SP", dec2018), "-04:00");
}

TEST(TimeZone, ManualTextChecks)
{
    TimeZoneEnv tz("<-03>3");
    TTimeZoneConf conf;
    // Outside manual mode setTimeZoneStr has no effect and TimeZoneStr reads empty. Switching to
    // manual fills the text from TZ.
    conf.setTimeZoneStr("-05:00");
    EXPECT_EQ(conf.TimeZoneStr(), ""); // not manual: no text
    conf.setModoDeteccao(tzManual);
    EXPECT_EQ(conf.TimeZoneStr(), "-03:00");

    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"-03:00", nullptr},
        {"-3:00", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
        {"03:00x", "Primeiro caractere deve ser \"+,-\". Ex: -03:00"},
        {"-03-00", "Quarto caractere deve ser \":\". Ex: -03:00"},
        {"+14:00", nullptr},
        {"+15:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
        {"+ab:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
        {"-03:60", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
        {"-03:5x", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
    };
    // Each row starts from +01:00, so a rejected text can be seen to leave the earlier value in
    // place. Non-digit hours or minutes fail the range message, not a separate one.
    for (const auto &c : cases) {
        conf.setTimeZoneStr("+01:00");
        if (!c.error) {
            conf.setTimeZoneStr(c.text);
            EXPECT_EQ(conf.TimeZoneStr(), c.text);
            continue;
        }
        try {
            conf.setTimeZoneStr(c.text);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const platform::Exception &e) {
            EXPECT_STREQ(e.what(), c.error) << c.text;
            EXPECT_EQ(conf.TimeZoneStr(), "+01:00");
        }
    }
    EXPECT_EQ(std::string("Primeiro caractere deve ser \"+,-\". Ex: -03:00").size(), 45u);
    EXPECT_EQ(std::string("Quarto caractere deve ser \":\". Ex: -03:00").size(), 41u);
    // In manual mode, blank text is not rejected: it resets the value to the system offset, here
    // -03:00 after the loop left +01:00.
    conf.setTimeZoneStr(" ");
    EXPECT_EQ(conf.TimeZoneStr(), "-03:00");

    TTimeZoneConf copy;
    copy.Assign(conf);
    EXPECT_EQ(copy.ModoDeteccao(), tzManual);
    EXPECT_EQ(copy.TimeZoneStr(), "-03:00");
    // Leaving manual mode empties TimeZoneStr, and a later setTimeZoneStr is ignored again.
    conf.setModoDeteccao(tzUF);
    EXPECT_EQ(conf.TimeZoneStr(), "");
    conf.setTimeZoneStr("-03:00");
    EXPECT_EQ(conf.TimeZoneStr(), "");
}

// ReverterFiltroTextoXML trims the ends, undoes named entities and turns hexadecimal references
// into UTF-8. A reference that is malformed, unterminated, empty, a lone surrogate, zero or
// decimal stays as written. An entity uncovered by undoing "&amp;" is undone too: "&amp;lt;" ends
// as "<" and "&amp;#x41;" as "A".
TEST(XmlText, EscapesAreReversed)
{
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {" a &amp;lt; b &#xE7; ", "a < b ç"},
        {"&quot;x&quot; &#39;y&#39; &gt;", "\"x\" 'y' >"},
        {"pre&#x20AC;o", "pre€o"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#xe7;&#xE3;", "çã"},
        {"&#xZZ; fica", "&#xZZ; fica"},
        {"sem fim &#x41", "sem fim &#x41"},
        {"&#x; vazio", "&#x; vazio"},
        {"&#xD800; metade", "&#xD800; metade"},
        {"&#x0; nulo", "&#x0; nulo"},
        {"&#231; decimal", "&#231; decimal"},
        {"&amp;#x41;", "A"},
        {"&#x41;&#xZZ;&#x42;", "A&#xZZ;B"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReverterFiltroTextoXML(c.text), c.expected) << c.text;

    // HexToAscii reads pairs of hex digits, and a trailing odd digit becomes a byte of its own:
    // "414" ends in 0x04. Non-hex digits raise EConvertError in both functions, and HexToInt also
    // raises it on empty text.
    EXPECT_EQ(HexToAscii("41E7"), "Aç");
    EXPECT_EQ(HexToAscii("414"), "A\x04");
    EXPECT_EQ(HexToInt("FF"), 255);
    EXPECT_THROW(HexToInt("G1"), platform::EConvertError);
    EXPECT_THROW(HexToInt(""), platform::EConvertError);
    EXPECT_THROW(HexToAscii("ZZ"), platform::EConvertError);
}

TEST(LayoutChecks, SmallHelpers)
{
    // Check digits are tested with punctuation present for the CPF and absent for the CNPJ. Empty
    // text is not a CNPJ.
    EXPECT_TRUE(ValidarCPF("111.444.777-35"));
    EXPECT_FALSE(ValidarCPF("111.444.777-30"));
    EXPECT_TRUE(ValidarCNPJ("11222333000181"));
    EXPECT_FALSE(ValidarCNPJ(""));
    EXPECT_FALSE(ValidarGTIN("7891234567895"));
    EXPECT_FALSE(ValidarPrefixoGTIN("789"));
    EXPECT_FALSE(ValidarIE("ISENTO", "SP"));

    // With the flag set, numeric text is trimmed and zero-padded to three digits, while
    // non-numeric text such as "S/N" is kept. With the flag clear, nothing changes.
    EXPECT_EQ(ExecutarAjusteTagNro(true, " 5 "), "005");
    EXPECT_EQ(ExecutarAjusteTagNro(true, "12"), "012");
    EXPECT_EQ(ExecutarAjusteTagNro(true, "123"), "123");
    EXPECT_EQ(ExecutarAjusteTagNro(true, "S/N"), "S/N");
    EXPECT_EQ(ExecutarAjusteTagNro(false, "5"), "5");

    // With the flags set, the text is trimmed, accents are removed, "&", "<" and ">" are escaped,
    // runs of spaces shrink to one and "\r\n" becomes the given ";". With them clear, the double
    // space survives.
    EXPECT_EQ(FiltrarTextoXML(true, "  Ação  &  <b>\r\nfim ", true, true, ";"), "Acao &amp; &lt;b&gt;;fim");
    EXPECT_EQ(FiltrarTextoXML(false, "a  b", false, false, ";"), "a  b");
    EXPECT_EQ(IIf(true, std::string("s"), std::string("n")), "s");
    EXPECT_EQ(IIf(false, 1, 2), 2);

    // The same first argument passes with one layout number and fails with another: 2 is accepted
    // with 4.0 but not with 3.10.
    EXPECT_TRUE(ValidarMod(2, 4.0));
    EXPECT_FALSE(ValidarMod(2, 3.10));
    EXPECT_TRUE(ValidarMod(1, 3.10));
    EXPECT_FALSE(ValidarMod(3, 4.0));

    // A change in the last digit turns a valid code invalid (3550308 against 3550307, 2201919
    // against 2201918). A six-digit code fails, 9999999 is accepted, and 9950308 fails.
    struct Municipality {
        int code;
        bool valid;
    } municipalities[] = {
        {3550308, true}, {3550307, false}, {9999999, true}, {2201919, true},  {2201918, false},
        {5300108, true}, {3500000, false}, {355030, false}, {9950308, false},
    };
    for (const auto &m : municipalities)
        EXPECT_EQ(ValidarMunicipio(m.code), m.valid) << m.code;

    // Nine characters weighted 9 down to 1, the ninth included: "100000001" sums 10 -> digit 1.
    struct Suframa {
        const char *isuf;
        bool valid;
    } suframas[] = {{"100000001", true},  {"100000002", false},  {"10000000", false},
                    {"1000000a1", false}, {"ABCDEFGHIJ", false}, {"", false}};
    for (const auto &s : suframas)
        EXPECT_EQ(ValidarISUF(s.isuf), s.valid) << s.isuf;

    // Both arguments are lists delimited by "|". "|02|" is found in "|01|02|", no item of
    // "|03|04|" is, and "||", whose only item is empty, does not match.
    EXPECT_TRUE(SubStrEmSubStr("|01|02|", "|02|"));
    EXPECT_FALSE(SubStrEmSubStr("|01|02|", "|03|04|"));
    EXPECT_FALSE(SubStrEmSubStr("|01|", "||"));
}

// EFisDFeException is caught through platform::Exception with its message intact, and
// EFisDFeExceptionNoPrivateKey is caught as EFisDFeException. Together these pin both derivations.
TEST(FiscalException, DerivesFromTheGeneralException)
{
    try {
        throw EFisDFeException::CreateDef("ERRO: sem serviço");
    } catch (const platform::Exception &e) {
        EXPECT_STREQ(e.what(), "ERRO: sem serviço");
        EXPECT_NE(dynamic_cast<const EFisDFeException *>(&e), nullptr);
    }
    EXPECT_THROW(throw EFisDFeExceptionNoPrivateKey("x"), EFisDFeException);
}
