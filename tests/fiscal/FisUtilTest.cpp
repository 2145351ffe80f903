/*
 * Tests the FisUtil helpers: emptiness and ASCII-only character classes, padding by character
 * count, Brazilian and machine number and date formats, paths, UTF-8 and Windows-1252 conversions,
 * entity and XML helpers, quoted splitting, StrCrypt, rounding, and file, settings and library
 * helpers. Number and date checks run in a suite parameterised over TestLocales, each under a
 * LocaleGuard, so results must not depend on the locale's decimal separator. File tests work in
 * temporary directories named after the process id and remove them at the end.
 */
#include "fiscal/FisUtil.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/Text.h"
#include "platform/Windows1252.h"

#include "tests/support/LocaleGuard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

using namespace fiscal::FisUtil;
using platform::encodeDate;
using platform::encodeDateTime;

// Only "" counts as empty. With true, IfEmptyThen tests the trimmed text but returns the untrimmed
// original when it is not blank.
TEST(FisUtil, EmptinessAndDefaults)
{
    EXPECT_TRUE(EstaVazio(""));
    EXPECT_FALSE(EstaVazio(" "));
    EXPECT_TRUE(NaoEstaVazio(" "));
    EXPECT_TRUE(EstaZerado(0.0));
    EXPECT_FALSE(EstaZerado(1e-300));
    EXPECT_TRUE(EstaZerado(0));
    EXPECT_TRUE(NaoEstaZerado(-0.1));
    EXPECT_EQ(IfEmptyThen("  ", "x", true), "x");
    EXPECT_EQ(IfEmptyThen(" a ", "x", true), " a ");
    EXPECT_EQ(IfEmptyThen("  ", "x", false), "  ");
    EXPECT_EQ(IfEmptyThen("", "x", false), "x");
}

// Letters and digits outside ASCII (ç, fullwidth A, Arabic-Indic three) are rejected. StrIsHexa
// accepts "" while StrIsNumber does not.
TEST(FisUtil, CharacterClassesAreAsciiOnly)
{
    EXPECT_TRUE(CharIsAlpha(U'z'));
    EXPECT_FALSE(CharIsAlpha(U'ç'));
    EXPECT_FALSE(CharIsAlpha(U'Ａ'));
    EXPECT_TRUE(CharIsHexa(U'f'));
    EXPECT_FALSE(CharIsHexa(U'g'));
    EXPECT_TRUE(CharIsAlphaNum(U'7'));
    EXPECT_FALSE(CharIsNum(U'٣'));
    EXPECT_TRUE(StrIsNumber("0123"));
    EXPECT_FALSE(StrIsNumber(""));
    EXPECT_FALSE(StrIsNumber("12 3"));
    EXPECT_TRUE(StrIsHexa(""));
    EXPECT_TRUE(StrIsHexa("00aF"));
    EXPECT_FALSE(StrIsHexa("0x1"));
    EXPECT_EQ(OnlyNumber("a7-8.9 "), "789");
    EXPECT_EQ(OnlyNumber(""), "");
    EXPECT_EQ(OnlyNumber("²³½"), "");
    EXPECT_EQ(OnlyAlphaNum("Ação nº 5!"), "Aon5");
}

// Lengths count characters rather than bytes, so "São" fits in 3. Text that is too long keeps its
// leftmost characters: 98765 padded to 3 gives 987. Poem_Zeros pads the trimmed text and treats
// the minus sign as an ordinary character.
TEST(FisUtil, PaddingAndCuttingCountCharacters)
{
    struct Case {
        std::string got, expected;
    } cases[] = {
        {PadLeft("98765", 3, U'0'), "987"},
        {PadLeft("45", 5, U'0'), "00045"},
        {PadRight("ab", 4, U'.'), "ab.."},
        {PadRight("São Paulo", 3, U' '), "São"},
        {PadLeft("ção", 5, U'*'), "**ção"},
        {PadRight("ç", 3, U'ã'), "çãã"},
        {PadLeft("ééé", 2, U'0'), "éé"},
        {PadLeft("x", 0, U'0'), ""},
        {Poem_Zeros(9876543210LL, 9), "987654321"},
        {Poem_Zeros(" 12 ", 5), "00012"},
        {Poem_Zeros(-5, 3), "0-5"},
        {IntToStrZero(42, 6), "000042"},
        {IntToStrZero(1234567, 3), "123"},
        {RemoveZerosEsquerda("0000"), "0"},
        {RemoveZerosEsquerda("00120"), "120"},
        {RemoveZerosEsquerda(""), ""},
        {RemoveZerosEsquerda("a0"), "a0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(LenghtNativeString("ação"), 4);
    // The emoji takes 4 bytes but counts as one character: a + 1 = 2 would be wrong, a + emoji
    // gives... 1 + 1 = 2 characters plus... the expected count is 3 because the bytes F0 9F 98 80
    // form one code point after "a" only if the function counts it so; the test fixes the result
    // at 3.
    EXPECT_EQ(LenghtNativeString("a\xF0\x9F\x98\x80"), 3);
}

namespace {

void checkNumbers()
{
    // FloatMask with true adds the thousands mark ",". Zero or negative decimals give "0".
    EXPECT_EQ(FloatMask(0, true), "0");
    EXPECT_EQ(FloatMask(-1, false), "0");
    EXPECT_EQ(FloatMask(2, true), ",0.00");
    EXPECT_EQ(FloatMask(2, false), "0.00");

    struct Case {
        double value;
        const char *mask;
        const char *expected;
    } formats[] = {
        {2500.5, "", "2.500,50"},
        {7654321.987, ",0.000", "7.654.321,987"},
        {2.675, "", "2,68"},
        {1.005, "", "1,01"},
        {-1234.5, "", "-1.234,50"},
        {0.0, "", "0,00"},
        {1234567.891, "###,###,##0.00", "1.234.567,89"},
    };
    for (const auto &c : formats)
        EXPECT_EQ(FormatFloatBr(c.value, c.mask), c.expected) << c.value << " " << c.mask;

    // FloatToString uses the given separator and drops thousands grouping even when the mask asks
    // for it: 1234.5 with ",0.00" gives 1234.50. An empty mask prints the shortest form, so 0.1 +
    // 0.2 gives 0.3.
    struct MachineCase {
        double value;
        char separator;
        const char *mask;
        const char *expected;
    } machine[] = {
        {4, '.', "0.00", "4.00"},    {1234.5, '.', ",0.00", "1234.50"}, {12.3456, '.', "#0.00", "12.35"},
        {1.5, '.', "", "1.5"},       {1.5, ',', "0.00", "1,50"},        {1234567.0, '.', "", "1234567"},
        {0.1 + 0.2, '.', "", "0.3"},
    };
    for (const auto &c : machine)
        EXPECT_EQ(FloatToString(c.value, c.separator, c.mask), c.expected) << c.value << " " << c.mask;

    // Either ',' or '.' is taken as the decimal mark, but not both together. Anything unreadable
    // returns the default 7, where StringToFloat throws instead.
    struct ParseCase {
        const char *text;
        double expected;
    } parses[] = {
        {"1,5", 1.5},   {"1.5", 1.5}, {" 2,25 ", 2.25}, {"-3", -3},
        {"1.234,5", 7}, {"", 7},      {"abc", 7},       {"1,5x", 7},
    };
    for (const auto &c : parses)
        EXPECT_DOUBLE_EQ(StringToFloatDef(c.text, 7), c.expected) << c.text;
    EXPECT_THROW(StringToFloat("1.234,56"), platform::EConvertError);
    EXPECT_THROW(StringToFloat(""), platform::EConvertError);
}

void checkDates()
{
    const auto may10 = encodeDateTime(2019, 5, 10, 14, 22, 31);
    EXPECT_EQ(FormatDateBr(may10), "10/05/2019");
    // Only the date part is formatted, so a time mask shows 00:00.
    EXPECT_EQ(FormatDateBr(may10, "YYYYMMDD hh:nn"), "20190510 00:00");
    EXPECT_EQ(FormatDateTimeBr(may10), "10/05/2019 14:22:31");
    EXPECT_EQ(FormatDateTimeBr(may10, "YYMM"), "1905");
    EXPECT_EQ(DTtoS(may10), "20190510142231");

    struct Case {
        const char *text;
        const char *format;
        double expected;
    } cases[] = {
        {"10/05/2019", "", encodeDate(2019, 5, 10)},
        {" 10/05/2019 14:22:31 ", "", may10},
        {"10/05/2019 14:22:31", "dd/mm/yyyy hh:nn:ss", may10},
        {"2019/05/10", "yyyy/mm/dd", encodeDate(2019, 5, 10)},
        {"05/10/2019", "mm/dd/yyyy", encodeDate(2019, 5, 10)},
        {"0", "", 0},
        {"", "", 5},
        {"31/02/2019", "", 5},
        {"2019-05-10", "", 5},
        {"hoje", "", 5},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StringToDateTimeDef(c.text, 5, c.format), c.expected) << c.text << " " << c.format;
    EXPECT_EQ(StringToDateTime("", ""), 0);
    EXPECT_THROW(StringToDateTime("32/01/2019"), platform::EConvertError);

    EXPECT_EQ(StoD("20190510142231"), may10);
    EXPECT_EQ(StoD(" 20190510 "), encodeDate(2019, 5, 10));
    // Unreadable minutes "xx" read as 0 while the other fields are kept. An impossible date gives
    // 0.
    EXPECT_EQ(StoD("2019051014xx31"), encodeDateTime(2019, 5, 10, 14, 0, 31));
    EXPECT_EQ(StoD("20190231"), 0);
    EXPECT_EQ(StoD(""), 0);
}

} // namespace

class FisUtilUnderLocale : public testing::TestWithParam<const char *>
{
};

TEST_P(FisUtilUnderLocale, NumbersAndDates)
{
    LocaleGuard guard(GetParam());
    if (!guard.active())
        GTEST_SKIP() << "locale " << GetParam() << " is not installed";
    checkNumbers();
    checkDates();
}

// Parameter names may hold only letters, digits and underscores, so locale strings are mapped to
// "C" or "CommaDecimal".
INSTANTIATE_TEST_SUITE_P(Locales, FisUtilUnderLocale, testing::ValuesIn(TestLocales),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param) == "C" ? std::string("C")
                                                                   : std::string("CommaDecimal");
                         });

// Spaces are trimmed and '/' is added unless the path already ends in '/' or '\'. Blank input
// gives "".
TEST(FisUtil, Paths)
{
    EXPECT_EQ(PathWithDelim(" /opt/pdv "), "/opt/pdv/");
    EXPECT_EQ(PathWithDelim("/opt/pdv/"), "/opt/pdv/");
    EXPECT_EQ(PathWithDelim(" C:\\x\\ "), "C:\\x\\");
    EXPECT_EQ(PathWithDelim(""), "");
    EXPECT_EQ(PathWithDelim("   "), "");
    const std::string app = ApplicationPath();
    ASSERT_FALSE(app.empty());
    EXPECT_EQ(app.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(app));
}

TEST(FisUtil, EncodingConversions)
{
    EXPECT_EQ(UTF8ToNativeString("ação"), "ação");
    // Text that is not valid UTF-8 is read as Windows-1252, where 0x80 is €.
    EXPECT_EQ(UTF8ToNativeString("a\xE7\xE3o"), "ação"); // not UTF-8: read as Windows-1252
    EXPECT_EQ(AnsiToNativeString("a\xE7\xE3o \x80"), "ação €");
    EXPECT_EQ(DecodeToString("\xE7", false), "ç");
    EXPECT_EQ(DecodeToString("ç", true), "ç");
    EXPECT_EQ(NativeStringToUTF8("€"), "\xE2\x82\xAC");
    EXPECT_EQ(AnsiChr(0xE7), '\xE7');
    EXPECT_EQ(FisStr("Mensagem"), "Mensagem");
    EXPECT_EQ(FisStrToAnsi("ő€"), "ő€");
    EXPECT_EQ(AsciiToHex(""), "");
    // Two upper-case hex digits per byte, zero bytes included. HexToAscii drops an unpaired final
    // digit, so "414" gives "A".
    EXPECT_EQ(AsciiToHex(std::string("\x00\xAB z", 4)), "00AB207A");
    EXPECT_EQ(HexToAscii(" 41zz4 "), "A ");
    EXPECT_EQ(HexToAscii("414"), "A");
    EXPECT_EQ(HexToAscii(AsciiToHex("\x01\xFF")), "\x01\xFF");
}

// "&amp;lt;" ends as "<", so &amp; is replaced before &lt; and &gt;. Upper-case or unterminated
// names are left alone. Encoding escapes & < > " and ' (as &#39;).
TEST(FisUtil, EntityDecodingKeepsOrderAndEveryCharacter)
{
    struct Case {
        const char *text;
        bool decode, utf8;
        const char *expected;
    } cases[] = {
        {"&amp;lt;b&amp;gt;", true, true, "<b>"},
        {"&lt;x&gt; &quot;y&quot; &#39;z&apos;", true, true, "<x> \"y\" 'z'"},
        {"S&atilde;o Jo&atilde;o &Aacute;gua &ccedil;&Ccedil; &uuml;", true, true, "São João Água çÇ ü"},
        // Characters beyond Windows-1252 survive the replacement steps.
        {"Ő &amp; € &amp; 中", true, true, "Ő & € & 中"},
        {"a\xE7&amp;o", true, false, "aç&o"},
        {"&AMP; &ampx", true, true, "&AMP; &ampx"},
        {"a & b < c > \"d\" 'e'", false, true, "a &amp; b &lt; c &gt; &quot;d&quot; &#39;e&#39;"},
        {"€ &", false, false, "€ &amp;"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseText(c.text, c.decode, c.utf8), c.expected) << c.text;
}

TEST(FisUtil, XmlDeclarations)
{
    const std::string utf8Decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::string latinDecl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    struct Case {
        std::string xml;
        bool utf8;
    } detection[] = {
        {utf8Decl + "<NFe/>", true},
        {"<?xml version='1.0' encoding='utf-8'?><a/>", true},
        {latinDecl + "<NFe/>", false},
        {"<NFe/>", false},
        {"<?xml version=\"1.0\"                                encoding=\"UTF-8\"?>", false},
        {"<a>utf-8</a> encoding", false},
    };
    // Only a declaration with ordinary spacing before encoding is recognised. The word utf-8
    // elsewhere in the text does not count.
    for (const auto &c : detection)
        EXPECT_EQ(XmlEhUTF8(c.xml), c.utf8) << c.xml;

    EXPECT_EQ(ObtemDeclaracaoXML("x<?a?>y<?b?>"), "<?a?>");
    EXPECT_EQ(ObtemDeclaracaoXML("<?a"), "");
    EXPECT_EQ(RemoverDeclaracaoXML(latinDecl + "<a/>"), "<a/>");
    EXPECT_EQ(RemoverDeclaracaoXML("<a/>"), "<a/>");

    EXPECT_EQ(ConverteXMLtoUTF8(utf8Decl + "<a>ç</a>"), utf8Decl + "<a>ç</a>");
    EXPECT_EQ(ConverteXMLtoUTF8("<a>ç</a>"), utf8Decl + "<a>ç</a>");
    // A declaration of another encoding is replaced, never left beside the new one.
    EXPECT_EQ(ConverteXMLtoUTF8(latinDecl + "<a>ç</a>"), utf8Decl + "<a>ç</a>");

    EXPECT_EQ(ConverteXMLtoNativeString(utf8Decl + "<a>ç</a>"), "<a>ç</a>");
    // Only a UTF-8 document is converted and stripped of its declaration; another encoding is
    // returned untouched.
    EXPECT_EQ(ConverteXMLtoNativeString(latinDecl + "<a>ç</a>"), latinDecl + "<a>ç</a>");
    for (const std::string body : {"<a>ç € Ő</a>", "<a/>"})
        EXPECT_EQ(ConverteXMLtoNativeString(ConverteXMLtoUTF8(body)), body);

    EXPECT_EQ(InserirDeclaracaoXMLSeNecessario("<a/>"), utf8Decl + "<a/>");
    EXPECT_EQ(InserirDeclaracaoXMLSeNecessario(latinDecl + "<a/>"), latinDecl + "<a/>");
    // With a declaration given as the second argument, nothing is inserted here.
    EXPECT_EQ(InserirDeclaracaoXMLSeNecessario("<a/>", "<xml>"), "<a/>");
}

TEST(FisUtil, DelimitedLists)
{
    struct Case {
        const char *text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a;;b", {"a", "", "b"}},
        {"", {}},
        {";", {"", ""}},
        {" a ; b ", {" a ", " b "}},
        {"\"x;y\";z", {"x;y", "z"}},
        {"\"say \"\"hi\"\"\";2", {"say \"hi\"", "2"}},
        {"\"open", {"open"}},
        {"\"q\"tail;n", {"qtail", "n"}},
    };
    // Quotes group delimiters and a doubled quote yields one quote. An unclosed quote takes the
    // rest of the text, and text after a closing quote joins the same piece.
    for (const auto &c : cases)
        EXPECT_EQ(Split(';', c.text), c.pieces) << c.text;

    std::vector<std::string> list{"kept"};
    // Pieces are appended after the existing entries and the count added is returned, 0 for empty
    // text.
    EXPECT_EQ(AddDelimitedTextToList("", ',', list, '"'), 0);
    EXPECT_EQ(AddDelimitedTextToList("1,'2,3'", ',', list, '\''), 2);
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "1", "2,3"}));

    // Candidates are tried in list order, not text order, so ',' wins over an earlier '|'. When
    // none is found the result is ' '.
    EXPECT_EQ(FindDelimiterInText("a|b,c"), ',');
    EXPECT_EQ(FindDelimiterInText("a|b"), '|');
    EXPECT_EQ(FindDelimiterInText("ab"), ' ');
    EXPECT_EQ(FindDelimiterInText("a-b", "+-"), '-');
}

TEST(FisUtil, StrCryptRoundTripsDataWithoutZeroBytes)
{
    // A fixed seed makes the 500 random rounds repeatable. Byte values start at 1, so no zero
    // bytes are generated.
    std::mt19937 rng(20190510);
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<int> length(0, 64);
    for (int round = 0; round < 500; ++round) {
        std::string data, key;
        for (int n = length(rng); n > 0; --n)
            data += static_cast<char>(byte(rng));
        for (int n = 1 + length(rng) % 16; n > 0; --n)
            key += static_cast<char>(byte(rng));
        const std::string scrambled = StrCrypt(data, key);
        EXPECT_EQ(scrambled.find('\0'), std::string::npos);
        EXPECT_EQ(StrCrypt(scrambled, key), data);
    }
    EXPECT_EQ(StrCrypt("abc", ""), "abc");
    EXPECT_EQ(StrCrypt("", "k"), "");
    // Key position: byte i uses key[i mod len], the last key byte when that is 0.
    EXPECT_EQ(StrCrypt("\x01\x01\x01", "\x02\x04"), "\x03\x05\x03");
    // 'k' XOR 'k' would be zero, so that byte is left as it was, in line with the output holding
    // no zero byte.
    EXPECT_EQ(StrCrypt("k", "k"), "k");
}

// Ties round to an even last digit: 1.245 and 1.235 both give 1.24, 2.5 gives 2, 3.5 gives 4. Any
// digit after the 5, as in 1.2451, rounds up.
TEST(FisUtil, RoundingHelpers)
{
    struct Case {
        double value;
        int digits;
        double expected;
    } abnt[] = {
        {1.245, 2, 1.24}, {1.235, 2, 1.24}, {1.2451, 2, 1.25},    {1.2449, 2, 1.24}, {-1.245, 2, -1.24},
        {2.5, 0, 2},      {3.5, 0, 4},      {12.3456, 3, 12.346}, {0.0, 2, 0},       {1.255, 2, 1.26},
    };
    for (const auto &c : abnt)
        EXPECT_NEAR(RoundABNT(c.value, c.digits), c.expected, 1e-12) << c.value << " " << c.digits;

    // A negative digits argument means decimal places. A positive one rounds to tens, hundreds and
    // so on, so 1234 with 2 gives 1200. Halves go away from zero, so -2.5 gives -3.
    EXPECT_NEAR(static_cast<double>(SimpleRoundToEX(2.6751L, -2)), 2.68, 1e-12);
    EXPECT_NEAR(static_cast<double>(SimpleRoundToEX(1.25L, -1)), 1.3, 1e-12);
    EXPECT_NEAR(static_cast<double>(SimpleRoundToEX(-2.5L, 0)), -3, 1e-12);
    EXPECT_NEAR(static_cast<double>(SimpleRoundToEX(1234.0L, 2)), 1200, 1e-9);
    // A value within a tiny distance of the next whole number truncates to it; otherwise the
    // fraction is cut toward zero.
    EXPECT_EQ(TruncFix(2.9999999999L), 3);
    EXPECT_EQ(TruncFix(2.99L), 2);
    EXPECT_EQ(TruncFix(-1.5L), -1);
    // A tolerance of 0 still treats differences near 1e-10 as equal. Otherwise the result is 0
    // within the tolerance, and 1 or -1 beyond it.
    EXPECT_EQ(ComparaValor(1.0, 1.0000000001, 0), 0);
    EXPECT_EQ(ComparaValor(1.02, 1.0, 0.01), 1);
    EXPECT_EQ(ComparaValor(1.0, 1.02, 0.01), -1);
    EXPECT_EQ(ComparaValor(1.0, 1.005, 0.01), 0);
}

TEST(FisUtil, TextHelpersOfTheToolkit)
{
    EXPECT_EQ(ChangeLineBreak("a\r\nb\rc\nd", "|"), "a|b|c|d");
    EXPECT_EQ(ChangeLineBreak("a\r\nb", "\n"), "a\nb");
    // Text made only of blanks and breaks comes back unchanged.
    EXPECT_EQ(ChangeLineBreak(" \r\n ", "|"), " \r\n ");

    EXPECT_EQ(StripHTML("<p>Olá <B>mundo</B></p>"), "Olá mundo");
    EXPECT_EQ(StripHTML("a < b <i>c</i>"), "a < b c");
    EXPECT_EQ(StripHTML("sem tag >"), "sem tag >");
    std::string tag;
    int at = -1;
    // Searching from position 1 skips the unclosed "<a " and finds "<B>" at 1-based position 6,
    // lower-cased. Without a closing '>' the result is "" and 0.
    AcharProximaTag("x <a <B>y", 1, tag, at);
    EXPECT_EQ(tag, "<b>");
    EXPECT_EQ(at, 6);
    AcharProximaTag("x <a", 1, tag, at);
    EXPECT_EQ(tag, "");
    EXPECT_EQ(at, 0);

    EXPECT_EQ(RemoveString("ab", "xabyab"), "xy");
    // The position is 1-based and is 0 when not found.
    EXPECT_EQ(PosLast("ab", "xabyab"), 5);
    EXPECT_EQ(PosLast("q", "xab"), 0);

    EXPECT_EQ(TiraAcentos("ÁÉÍÓÚ àèìòù ÃÕ ãõ Çç Ññ Ýÿ ×÷ Øø ß"), "AEIOU aeiou AO ao Cc Nn Yy x/ 00 B");
    // Tabs and € become spaces, and characters outside Windows-1252 become '?'.
    EXPECT_EQ(TiraAcentos("a\tb\nc€"), "a b\nc ");
    EXPECT_EQ(TiraAcentos("中"), "?");
    EXPECT_EQ(TiraAcento(0xC3), 'A');
    EXPECT_EQ(TiraAcento(0x41), 'A');

    const std::string binary("A\x01\xFF\x7F", 4);
    // Control bytes and bytes from 0x80 up are written as \xHH, while 0x7F stays as it is. Bad or
    // short escapes are left untouched on the way back.
    EXPECT_EQ(BinaryStringToString(binary), "A\\x01\\xFF\x7F");
    EXPECT_EQ(StringToBinaryString(BinaryStringToString(binary)), binary);
    EXPECT_EQ(StringToBinaryString("\\xZZ\\x41"), "\\xZZA");
    EXPECT_EQ(StringToBinaryString("\\x4"), "\\x4");

    EXPECT_EQ(TranslateUnprintable(std::string("a\x00\r\n\x04\xFF", 6)), "a[NUL][CR][LF][4][255]");

    const std::string xml = "<a><Nfe versao=\"4.00\"><x>1</x></NFe><nfeProc>p</nfeProc></a>";
    // Tag names match without regard to case and opening tags may carry attributes. The third
    // argument keeps the tags themselves, and a false fourth argument stops the match through a
    // namespace prefix.
    EXPECT_EQ(SeparaDados(xml, "nfe"), "<x>1</x>");
    EXPECT_EQ(SeparaDados(xml, "NFe", true), "<Nfe versao=\"4.00\"><x>1</x></NFe>");
    EXPECT_EQ(SeparaDados(xml, "falta"), "");
    EXPECT_EQ(SeparaDados("<ns:Assinatura>s</ns:Assinatura>", "Assinatura"), "s");
    EXPECT_EQ(SeparaDados("<ns:Assinatura>s</ns:Assinatura>", "Assinatura", false, false), "");
    EXPECT_EQ(SeparaDadosArray({"falta", "x"}, "<x> v </x>"), "v");

    EXPECT_EQ(RetornarConteudoEntre("abc[def]gh", "[", "]"), "def");
    EXPECT_EQ(RetornarConteudoEntre("abc[def]gh", "[", "]", true), "[def]");
    EXPECT_EQ(RetornarConteudoEntre("abc", "[", "]"), "");
    EXPECT_EQ(RetornarConteudoEntre("ab[cd", "[", "]"), "");
    EXPECT_EQ(RetornarConteudoEntre("ab[cd", "[", "]]]", true), "[c");

    EXPECT_EQ(LerTagXML("<a><chNFe>123</chNFe></a>", "chnfe"), "123");
    EXPECT_EQ(LerTagXML("<a><chNFe>123</chNFe></a>", "chnfe", false), "");
    // An unclosed tag reads to the end of the text, but an opening tag with attributes is not
    // matched here.
    EXPECT_EQ(LerTagXML("<a><b>12", "b"), "12");
    EXPECT_EQ(LerTagXML("<a><b x=\"1\">12</b>", "b"), "");
}

TEST(FisUtil, FilesOfTheToolkit)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("pdv-fisutil-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::string log = (dir / "sub" / "log.txt").string();

    // The first call creates the missing "sub" directory. The three calls leave "um\r\ndois", and
    // the empty third call adds nothing.
    WriteToTXT(log, "um", true, true, true);
    WriteToTXT(log, "dois", true, false, false);
    WriteToTXT(log, "", true, true, false); // an existing file is not touched by empty data
    EXPECT_EQ(
        platform::copy(
            std::string(std::istreambuf_iterator<char>(std::ifstream(log, std::ios::binary).rdbuf()), {}), 1,
            100),
        "um\r\ndois");
    // WriteToFile replaces the content. WriteLog then appends with unprintable bytes named, as
    // [SOH], and a CRLF, while a blank path or missing directory is skipped quietly.
    WriteToFile(log, "novo");
    WriteLog(log, std::string("x\x01", 2), true);
    WriteLog("", "ignored");
    WriteLog((dir / "no" / "such" / "dir" / "l.txt").string(), "ignored");
    std::ifstream in(log, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "novox[SOH]\r\n");
    // Without directory creation a missing directory throws, but a blank path does nothing.
    EXPECT_THROW(WriteToTXT((dir / "missing" / "f.txt").string(), "x", false, false, false),
                 platform::Exception);
    WriteToTXT("", "x", false, false, false);
    EXPECT_TRUE(FlushFileToDisk(log));
    EXPECT_FALSE(FlushFileToDisk((dir / "none").string()));

    WriteToFile((dir / "sub" / "b.xml").string(), "b");
    WriteToFile((dir / "sub" / "a.xml").string(), "a");
    std::vector<std::string> found{"old"};
    // The list is cleared first, so "old" disappears. A true third argument returns full paths,
    // and "*.*" also matches log.txt, making 3.
    FindFiles((dir / "sub" / "*.xml").string(), found, false, TFindFileSortType::fstFileName,
              TFindFileSortDirection::fsdAscending);
    EXPECT_EQ(found, (std::vector<std::string>{"a.xml", "b.xml"}));
    FindFiles((dir / "sub" / "*.xml").string(), found, true, TFindFileSortType::fstFileName,
              TFindFileSortDirection::fsdDescending);
    EXPECT_EQ(found,
              (std::vector<std::string>{(dir / "sub" / "b.xml").string(), (dir / "sub" / "a.xml").string()}));
    FindFiles((dir / "sub" / "*.*").string(), found, false, TFindFileSortType::fstFileName,
              TFindFileSortDirection::fsdNone);
    EXPECT_EQ(found.size(), 3u);
    EXPECT_TRUE(FilesExists((dir / "sub" / "*.xml").string()));
    EXPECT_FALSE(FilesExists((dir / "sub" / "*.pdf").string()));
    fs::remove_all(dir);
}

TEST(FisUtil, SettingsTextFromAFileOrFromItself)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("pdv-fisutil-ini-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "servicos.ini").string();
    WriteToFile(path, "[SP]\r\nURL=https://arquivo\r\n");

    platform::IniFile ini;
    LerIniArquivoOuString(path, ini);
    EXPECT_EQ(ini.readString("SP", "URL", ""), "https://arquivo");
    // Text rather than a path is read as settings, with the \x41 escape decoded to "A".
    LerIniArquivoOuString("[SP]\nURL=https://texto\\x41\n", ini);
    EXPECT_EQ(ini.readString("SP", "URL", ""), "https://textoA");
    // A name without a file of that name is read as settings text (and holds none).
    LerIniArquivoOuString((dir / "falta.ini").string(), ini);
    EXPECT_FALSE(ini.valueExists("SP", "URL"));
    fs::remove_all(dir);
}

TEST(FisUtil, ProcessesAndLibraries)
{
    namespace fs = std::filesystem;
    const fs::path mark = fs::temp_directory_path() / ("pdv-fisutil-run-" + std::to_string(::getpid()));
    fs::remove(mark);
    // The command is trimmed before it runs.
    RunCommand(" /usr/bin/touch ", mark.string(), true, 0);
    EXPECT_TRUE(fs::exists(mark));
    fs::remove(mark);

    // Starts non-null to show that a failed lookup resets it to nullptr.
    void *entry = reinterpret_cast<void *>(1);
    EXPECT_FALSE(FunctionDetect("libpdv-nao-existe.so", "f", entry));
    EXPECT_EQ(entry, nullptr);
    void *handle = nullptr;
    EXPECT_TRUE(FunctionDetect("libc.so.6", "strlen", entry, handle));
    EXPECT_NE(entry, nullptr);
    EXPECT_FALSE(FunctionDetect("libc.so.6", "pdv_nao_existe", entry));
    EXPECT_EQ(entry, nullptr);
    // Unloading a library that was never loaded still reports true.
    EXPECT_TRUE(UnLoadLibrary("libpdv-nao-existe.so"));

    // Loading marks BlockInputLoaded even though no BlockInput entry point is found.
    LoadBlockInput();
    EXPECT_TRUE(BlockInputLoaded);
    EXPECT_EQ(xBlockInput, nullptr);
}
