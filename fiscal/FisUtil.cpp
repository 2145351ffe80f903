/*
 * Gathers general helpers for the fiscal toolkit: emptiness and character tests, padding,
 * Brazilian number and date text built on FisConsts settings, XML slicing and declaration
 * handling, hex and escape conversions, delimited lists, a XOR scrambler, rounding, file search
 * and writing, process launching and library lookup. Text is handled as UTF-8 bytes. Many helpers
 * follow the 1-based convention of the platform pos and copy, where position 0 means not found.
 * The only shared state is the BlockInputLoaded flag and the xBlockInput pointer, which
 * LoadBlockInput fills once.
 */
#include "fiscal/FisUtil.h"

#include "fiscal/FisConsts.h"
#include "platform/DateFormat.h"
#include "platform/Exception.h"
#include "platform/NumberFormat.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace fiscal::FisUtil {

namespace fs = std::filesystem;
using namespace platform;

namespace {

std::string charText(char32_t c)
{
    return utf8Encode(c);
}

constexpr char HexDigits[] = "0123456789ABCDEF";

// Reads the number of a fixed-position part: 0 when it is not a number.
int partOf(std::string_view s, int index, int count)
{
    int v = 0;
    return tryStrToInt(copy(s, index, count), v) ? v : 0;
}

} // namespace

// --- Emptiness, zero and default ---

bool EstaVazio(std::string_view AValue)
{
    return AValue.empty();
}

bool NaoEstaVazio(std::string_view AValue)
{
    return !EstaVazio(AValue);
}

bool EstaZerado(double AValue)
{
    return AValue == 0;
}

bool EstaZerado(int AValue)
{
    return AValue == 0;
}

bool NaoEstaZerado(double AValue)
{
    return !EstaZerado(AValue);
}

// Trimming only decides emptiness: ("  x ", "d", true) returns "  x " untouched, while ("   ",
// "d", true) returns "d".
std::string IfEmptyThen(std::string_view AValue, std::string_view DefaultValue, bool DoTrim)
{
    const std::string tested = DoTrim ? trim(AValue) : std::string(AValue);
    return tested.empty() ? std::string(DefaultValue) : std::string(AValue);
}

// --- Character classes ---

bool CharIsAlpha(char32_t C)
{
    return (C >= U'A' && C <= U'Z') || (C >= U'a' && C <= U'z');
}

bool CharIsNum(char32_t C)
{
    return C >= U'0' && C <= U'9';
}

bool CharIsAlphaNum(char32_t C)
{
    return CharIsAlpha(C) || CharIsNum(C);
}

bool CharIsHexa(char32_t C)
{
    return CharIsNum(C) || (C >= U'A' && C <= U'F') || (C >= U'a' && C <= U'f');
}

bool StrIsNumber(std::string_view S)
{
    // An empty string is not a number here, yet StrIsHexa below accepts it, because all_of is true
    // on an empty range.
    return !S.empty() &&
           std::all_of(S.begin(), S.end(), [](char c) { return CharIsNum(static_cast<unsigned char>(c)); });
}

bool StrIsHexa(std::string_view S)
{
    return std::all_of(S.begin(), S.end(), [](char c) { return CharIsHexa(static_cast<unsigned char>(c)); });
}

std::string OnlyNumber(std::string_view AValue)
{
    // Keeps ASCII digits in order: "12.345-6" gives "123456".
    std::string r;
    for (char c : AValue)
        if (CharIsNum(static_cast<unsigned char>(c)))
            r += c;
    return r;
}

std::string OnlyAlphaNum(std::string_view AValue)
{
    // Bytes of multi-byte characters are >= 0x80 and never ASCII letters, so a byte walk drops
    // accented letters whole.
    std::string r;
    for (char c : AValue)
        if (CharIsAlphaNum(static_cast<unsigned char>(c)))
            r += c;
    return r;
}

// --- Padding and zeros ---

int LenghtNativeString(std::string_view AString)
{
    // Counts UTF-16 code units: a code point above 0xFFFF needs a surrogate pair, so "a" plus one
    // such character gives 3.
    int units = 0;
    std::size_t i = 0;
    while (i < AString.size())
        units += utf8Next(AString, i) > 0xFFFF ? 2 : 1;
    return units;
}

std::string PadLeft(std::string_view AString, int nLen, char32_t Caracter)
{
    return utf8PadLeft(AString, nLen, charText(Caracter));
}

std::string PadRight(std::string_view AString, int nLen, char32_t Caracter)
{
    return utf8PadRight(AString, nLen, charText(Caracter));
}

std::string Poem_Zeros(std::string_view Texto, int Tamanho)
{
    return PadLeft(trim(Texto), Tamanho, U'0');
}

std::string Poem_Zeros(std::int64_t NumInteiro, int Tamanho)
{
    return Poem_Zeros(intToStr(NumInteiro), Tamanho);
}

std::string IntToStrZero(std::int64_t NumInteiro, int Tamanho)
{
    return Poem_Zeros(NumInteiro, Tamanho);
}

std::string RemoveZerosEsquerda(std::string_view ANumStr)
{
    std::size_t i = 0;
    // Stops before the last character, so an all-zero string keeps one zero: "000" gives "0",
    // "0012" gives "12".
    while (i + 1 < ANumStr.size() && ANumStr[i] == '0')
        ++i;
    return std::string(ANumStr.substr(i));
}

// --- Numbers ---

std::string FloatMask(int DecimalDigits, bool UseThousandSeparator)
{
    // (2, true) gives ",0.00", (3, false) gives "0.000", and zero or fewer decimals give "0".
    if (DecimalDigits <= 0)
        return "0";
    return std::string(UseThousandSeparator ? "," : "") + "0." +
           std::string(static_cast<std::size_t>(DecimalDigits), '0');
}

std::string FormatFloatBr(double AValue, std::string_view AFormat)
{
    // A private copy, so forcing comma decimals and dot grouping leaves other callers' settings
    // alone; an empty format means ",0.00".
    FormatSettings settings = FisConsts::CreateFormatSettings();
    settings.decimalSeparator = ',';
    settings.thousandSeparator = '.';
    return formatFloat(AValue, AFormat.empty() ? std::string_view(FloatMask(2, true)) : AFormat, settings);
}

std::string FloatToString(double AValue, char SeparadorDecimal, std::string_view AFormat)
{
    const FormatSettings &process = brazilianFormat();
    std::string text =
        AFormat.empty() ? formatFloatGeneral(AValue, process) : formatFloat(AValue, AFormat, process);
    // Grouping marks are removed only when they differ from the decimal mark, or the decimal point
    // would go too. With ',' decimals and '.' grouping, "1.234,5" and SeparadorDecimal '.' give
    // "1234.5".
    if (process.thousandSeparator != process.decimalSeparator)
        text = replaceAll(text, std::string(1, process.thousandSeparator), "");
    if (process.decimalSeparator != SeparadorDecimal)
        text = replaceAll(text, std::string(1, process.decimalSeparator), std::string(1, SeparadorDecimal));
    return text;
}

double StringToFloat(std::string_view NumString)
{
    const FormatSettings &process = brazilianFormat();
    std::string text = trim(NumString);
    // Either mark is taken as the decimal point, so "3.5" and "3,5" parse alike.
    for (char &c : text)
        if (c == '.' || c == ',')
            c = process.decimalSeparator;
    return strToFloat(text, process);
}

double StringToFloatDef(std::string_view NumString, double DefaultValue)
{
    // Empty input returns the default without parsing; blank input is still parsed, and only
    // EConvertError maps to the default.
    if (NumString.empty())
        return DefaultValue;
    double v = 0;
    try {
        v = StringToFloat(NumString);
    } catch (const EConvertError &) {
        return DefaultValue;
    }
    return v;
}

// --- Dates and times ---

std::string FormatDateTimeBr(TDateTime ADate, std::string_view AFormat)
{
    // A private copy whose separators are forced to '/' and ':'.
    FormatSettings settings = FisConsts::CreateFormatSettings();
    settings.dateSeparator = '/';
    settings.timeSeparator = ':';
    return formatDateTime(AFormat.empty() ? std::string_view("DD/MM/YYYY hh:nn:ss") : AFormat, ADate,
                          settings);
}

std::string FormatDateBr(TDateTime ADateTime, std::string_view AFormat)
{
    // trunc drops the fraction of the day, the time part of a TDateTime, so only the date is
    // printed.
    return FormatDateTimeBr(std::trunc(ADateTime),
                            AFormat.empty() ? std::string_view("DD/MM/YYYY") : AFormat);
}

TDateTime StringToDateTime(std::string_view DateTimeString, std::string_view Format)
{
    // "" and "0" both mean no date and return 0 without parsing.
    if (DateTimeString.empty() || DateTimeString == "0")
        return 0;
    FormatSettings settings = FisConsts::CreateFormatSettings();
    if (!Format.empty())
        settings.shortDateFormat = std::string(Format);
    // Slashes and colons are rewritten to the separators of the settings, so input written with
    // '/' and ':' parses whatever those hold. When Format is given, it replaces the short date
    // format.
    std::string text = replaceAll(DateTimeString, "/", std::string(1, settings.dateSeparator));
    text = trim(text);
    text = replaceAll(text, ":", std::string(1, settings.timeSeparator));
    return strToDateTime(text, settings);
}

TDateTime StringToDateTimeDef(std::string_view DateTimeString, TDateTime DefaultValue,
                              std::string_view Format)
{
    // Only empty input gives the default; "0" still returns 0.
    if (DateTimeString.empty())
        return DefaultValue;
    try {
        return StringToDateTime(DateTimeString, Format);
    } catch (const EConvertError &) {
        return DefaultValue;
    }
}

TDateTime StoD(std::string_view YYYYMMDDhhnnss)
{
    // Fixed 1-based slices of YYYYMMDDhhnnss: year 1-4, month 5-6, day 7-8, then hour, minute and
    // second. A slice that does not parse counts as 0, and an EConvertError gives 0.
    const std::string s = trim(YYYYMMDDhhnnss);
    try {
        return encodeDateTime(partOf(s, 1, 4), partOf(s, 5, 2), partOf(s, 7, 2), partOf(s, 9, 2),
                              partOf(s, 11, 2), partOf(s, 13, 2));
    } catch (const EConvertError &) {
        return 0;
    }
}

std::string DTtoS(TDateTime ADateTime)
{
    return formatDateTime("yyyymmddhhnnss", ADateTime);
}

// --- Paths ---

std::string PathWithDelim(std::string_view APath)
{
    std::string path = trim(APath);
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path;
}

std::string ApplicationPath()
{
    std::error_code ec;
    // On Linux /proc/self/exe links to the running executable; if it cannot be read, the current
    // directory is used.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return PathWithDelim(fs::current_path().string());
    return PathWithDelim(exe.parent_path().string());
}

// --- Text encodings and XML text ---

std::string FisStr(std::string_view AString)
{
    return std::string(AString);
}

char AnsiChr(unsigned char b)
{
    return static_cast<char>(b);
}

ByteText NativeStringToUTF8(std::string_view AString)
{
    return ByteText(AString);
}

std::string UTF8ToNativeString(std::string_view AUTF8String)
{
    // Valid UTF-8 passes through; other bytes are read as Windows-1252 and converted to UTF-8.
    if (isValidUtf8(AUTF8String))
        return std::string(AUTF8String);
    return windows1252ToUtf8(AUTF8String);
}

std::string AnsiToNativeString(std::string_view AAnsiString)
{
    return windows1252ToUtf8(AAnsiString);
}

std::string DecodeToString(std::string_view ABinaryString, bool StrIsUTF8)
{
    return StrIsUTF8 ? UTF8ToNativeString(ABinaryString) : AnsiToNativeString(ABinaryString);
}

std::string ParseText(std::string_view Texto, bool Decode, bool IsUTF8)
{
    // '&' goes first; done later it would also catch the '&' of entities just written, so "<"
    // would become "&amp;lt;".
    if (!Decode) {
        std::string r(Texto);
        r = replaceAll(r, "&", "&amp;");
        r = replaceAll(r, "<", "&lt;");
        r = replaceAll(r, ">", "&gt;");
        r = replaceAll(r, "\"", "&quot;");
        return replaceAll(r, "'", "&#39;");
    }
    static constexpr std::pair<const char *, const char *> Entities[] = {
        {"&amp;", "&"},    {"&lt;", "<"},     {"&gt;", ">"},     {"&quot;", "\""},  {"&#39;", "'"},
        {"&aacute;", "á"}, {"&Aacute;", "Á"}, {"&acirc;", "â"},  {"&Acirc;", "Â"},  {"&atilde;", "ã"},
        {"&Atilde;", "Ã"}, {"&agrave;", "à"}, {"&Agrave;", "À"}, {"&eacute;", "é"}, {"&Eacute;", "É"},
        {"&ecirc;", "ê"},  {"&Ecirc;", "Ê"},  {"&iacute;", "í"}, {"&Iacute;", "Í"}, {"&oacute;", "ó"},
        {"&Oacute;", "Ó"}, {"&otilde;", "õ"}, {"&Otilde;", "Õ"}, {"&ocirc;", "ô"},  {"&Ocirc;", "Ô"},
        {"&uacute;", "ú"}, {"&Uacute;", "Ú"}, {"&uuml;", "ü"},   {"&Uuml;", "Ü"},   {"&ccedil;", "ç"},
        {"&Ccedil;", "Ç"}, {"&apos;", "'"},
    };
    // The input is decoded to UTF-8 first; the find test avoids rebuilding the string for absent
    // entities.
    std::string r = DecodeToString(Texto, IsUTF8);
    for (const auto &[entity, character] : Entities)
        if (r.find(entity) != std::string::npos)
            r = replaceAll(r, entity, character);
    return r;
}

bool XmlEhUTF8(std::string_view AXML)
{
    // Only the first 50 characters are read, lowercased: "encoding" must appear with "utf-8" after
    // it. A document without a declaration counts as not UTF-8.
    const std::string head = asciiLower(utf8Left(AXML, 50));
    const std::ptrdiff_t encoding = pos("encoding", head);
    return encoding > 0 && pos("utf-8", head) > encoding;
}

std::string ConverteXMLtoUTF8(std::string_view AXML)
{
    if (XmlEhUTF8(AXML))
        return std::string(AXML);
    // The old declaration names another encoding: keeping it beside the new one would leave a
    // document with two declarations, which no XML reader accepts.
    const std::string declaracao = ObtemDeclaracaoXML(AXML);
    std::string r;
    r.reserve(CUTF8DeclaracaoXML.size() + AXML.size());
    r += CUTF8DeclaracaoXML;
    if (declaracao.empty()) {
        r += AXML;
        return r;
    }
    // The old declaration is cut out by its text and the body bytes are copied unchanged, so a
    // Latin-1 declaration before "<a/>" becomes CUTF8DeclaracaoXML followed by "<a/>".
    const std::size_t at = AXML.find(declaracao);
    r += AXML.substr(0, at);
    r += AXML.substr(at + declaracao.size());
    return r;
}

std::string ConverteXMLtoNativeString(std::string_view AXML)
{
    if (!XmlEhUTF8(AXML))
        return std::string(AXML);
    return RemoverDeclaracaoXML(UTF8ToNativeString(AXML));
}

std::string ObtemDeclaracaoXML(std::string_view AXML)
{
    // Sought in whole documents, where a search that stops at every "<" is slow: "?" is rare.
    std::ptrdiff_t start = 0;
    // The search starts at index 1, so i - 1 is valid, and the first '<?' of any kind is taken.
    // The index of the '?' equals the 1-based position of its '<', as pos and copy expect.
    for (std::size_t i = AXML.find('?', 1); i != std::string_view::npos; i = AXML.find('?', i + 1))
        if (AXML[i - 1] == '<') {
            start = static_cast<std::ptrdiff_t>(i);
            break;
        }
    if (start == 0)
        return {};
    const std::ptrdiff_t end = pos("?>", AXML, start);
    if (end == 0)
        return {};
    // end is the 1-based position of "?>": in "<?xml?><a/>", start 1 and end 6 give a length of 7,
    // "<?xml?>".
    return copy(AXML, start, end + 2 - start);
}

std::string RemoverDeclaracaoXML(std::string_view AXML)
{
    const std::string declaration = ObtemDeclaracaoXML(AXML);
    if (declaration.empty())
        return std::string(AXML);
    // The declaration is the text from the first '<?', so find returns that same spot.
    const std::size_t at = AXML.find(declaration);
    std::string r(AXML);
    r.erase(at, declaration.size());
    return r;
}

std::string InserirDeclaracaoXMLSeNecessario(std::string_view AXML, std::string_view ADeclaracao)
{
    if (ADeclaracao.starts_with("<?") && ADeclaracao.ends_with("?>") && ObtemDeclaracaoXML(AXML).empty())
        return std::string(ADeclaracao) + std::string(AXML);
    return std::string(AXML);
}

std::string AsciiToHex(std::string_view ABinaryString)
{
    std::string r;
    r.reserve(ABinaryString.size() * 2);
    for (char c : ABinaryString) {
        const auto b = static_cast<unsigned char>(c);
        r += HexDigits[b >> 4];
        r += HexDigits[b & 0x0F];
    }
    return r;
}

ByteText HexToAscii(std::string_view HexStr)
{
    const std::string hex = trim(HexStr);
    ByteText r;
    // Pairs are read after trimming. An odd trailing digit is ignored, and a pair with a non-hex
    // character becomes a space: "41G1" gives "A ".
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = hexDigitValue(hex[i]);
        const int lo = hexDigitValue(hex[i + 1]);
        r += hi < 0 || lo < 0 ? ' ' : static_cast<char>(hi * 16 + lo);
    }
    return r;
}

// --- Lists ---

int AddDelimitedTextToList(std::string_view AText, char ADelimiter, std::vector<std::string> &AStringList,
                           char AQuoteChar)
{
    // Empty text adds nothing and returns 0. Otherwise every delimiter starts a new piece, so
    // "a,,b" appends three. The list is appended to, not cleared.
    if (AText.empty())
        return 0;
    int count = 0;
    std::size_t i = 0;
    for (;;) {
        std::string piece;
        // A quoted piece runs to its matching quote, keeping delimiters, and a doubled quote
        // yields one: "x,""y",z gives x,"y and z. Text after the closing quote joins the same
        // piece.
        if (i < AText.size() && AText[i] == AQuoteChar) {
            ++i;
            while (i < AText.size()) {
                if (AText[i] == AQuoteChar) {
                    if (i + 1 < AText.size() && AText[i + 1] == AQuoteChar) {
                        piece += AQuoteChar;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                piece += AText[i++];
            }
        }
        while (i < AText.size() && AText[i] != ADelimiter)
            piece += AText[i++];
        AStringList.push_back(std::move(piece));
        ++count;
        if (i >= AText.size())
            break;
        ++i; // the delimiter; a delimiter at the very end leaves one empty piece after it
    }
    return count;
}

TSplitResult Split(char ADelimiter, std::string_view AString)
{
    TSplitResult pieces;
    AddDelimitedTextToList(AString, ADelimiter, pieces, '"');
    return pieces;
}

char FindDelimiterInText(std::string_view AText, std::string_view ADelimiters)
{
    // The first listed delimiter found anywhere wins, not the first in the text: "a,b;c" gives ';'
    // with ";,|". If none is found, the result is a blank.
    const std::string_view delimiters = ADelimiters.empty() ? std::string_view(";,|") : ADelimiters;
    for (char d : delimiters)
        if (AText.find(d) != std::string_view::npos)
            return d;
    return ' ';
}

// --- Scrambler ---

ByteText StrCrypt(std::string_view AString, std::string_view StrChave)
{
    ByteText r(AString);
    if (AString.empty() || StrChave.empty())
        return r;
    const std::size_t keyLength = StrChave.size();
    // For 1-based i the key byte is StrChave[(i - 1) mod length], so with 3 key bytes, bytes 1-4
    // use 0, 1, 2, 0. A byte equal to its key byte is kept, so the XOR never writes a zero.
    for (std::size_t i = 1; i <= r.size(); ++i) {
        const std::size_t k = i % keyLength;
        const char key = k == 0 ? StrChave[keyLength - 1] : StrChave[k - 1];
        char &data = r[i - 1];
        if (data != key)
            data = static_cast<char>(data ^ key);
    }
    return r;
}

// --- Rounding ---

long double SimpleRoundToEX(long double AValue, int ADigit)
{
    // Dividing by 10^-n is multiplying by the exact integer 10^n: fewer rounding errors.
    if (ADigit < 0) {
        // A negative ADigit counts decimals and rounds halves away from zero: (1.25, -1) gives
        // trunc(12.5 + 0.5) / 10 = 1.3, and (-1.25, -1) gives -1.3.
        const long double scale = std::pow(10.0L, static_cast<long double>(-ADigit));
        const long double half = AValue < 0 ? -0.5L : 0.5L;
        return std::trunc(AValue * scale + half) / scale;
    }
    // ADigit 0 or more rounds to ones, tens, hundreds: (1234, 2) gives trunc(12.34 + 0.5) * 100 =
    // 1200.
    const long double factor = std::pow(10.0L, static_cast<long double>(ADigit));
    if (AValue < 0)
        return std::trunc(AValue / factor - 0.5L) * factor;
    return std::trunc(AValue / factor + 0.5L) * factor;
}

std::int64_t TruncFix(long double X)
{
    // Rounding to 9 places first lets a value a hair below an integer reach it: 0.9999999999 gives
    // 1, where plain truncation gives 0.
    return static_cast<std::int64_t>(std::trunc(SimpleRoundToEX(X, -9)));
}

int ComparaValor(double ValorUm, double ValorDois, double Tolerancia)
{
    // The difference is rounded to 9 places, so tiny binary errors fall within the tolerance;
    // outside it, the result is 1 when ValorUm is larger, else -1.
    const long double difference =
        SimpleRoundToEX(std::fabs(static_cast<long double>(ValorUm) - ValorDois), -9);
    if (difference <= Tolerancia)
        return 0;
    return ValorUm >= ValorDois ? 1 : -1;
}

// Rounds the magnitude to abs(Digits) places and restores the sign. intValue holds the tens, and
// powValue holds the units and kept decimals as a whole number. The next two digits decide: above
// 50 rounds up, and exactly 50 is a tie. A tie rounds up when the kept digit is odd or when digits
// after that 5 exceed Delta. With Delta at or above zero, 1.125 gives 1.12 and 1.375 gives 1.38.
double RoundABNT(double AValue, int Digits, double Delta)
{
    const bool negative = AValue < 0;
    const long double power = std::pow(10.0L, static_cast<long double>(std::abs(Digits)));
    const long double v = std::fabs(static_cast<long double>(AValue)) / 10;
    const long double intValue = std::trunc(v);
    const long double fracValue = v - intValue;
    const long double powValue = SimpleRoundToEX(fracValue * 10 * power, -9);
    long double intCalc = std::trunc(powValue);
    const long double powFraction = powValue - intCalc;
    const long double fracCalc = std::trunc(powFraction * 100);
    if (fracCalc > 50) {
        intCalc += 1;
    } else if (fracCalc == 50) {
        const bool odd = std::fmod(intCalc, 2.0L) != 0;
        const long double tenths = powFraction * 10;
        if (odd || tenths - std::trunc(tenths) > Delta)
            intCalc += 1;
    }
    const long double result = intValue * 10 + intCalc / power;
    return static_cast<double>(negative ? -result : result);
}

// --- Other text helpers ---

std::string ChangeLineBreak(std::string_view AText, std::string_view NewLineBreak)
{
    // Blank text comes back unchanged. CRLF is folded before lone CR, or each CRLF would become
    // two breaks.
    if (trim(AText).empty())
        return std::string(AText);
    std::string r = replaceAll(AText, "\r\n", "\n");
    r = replaceAll(r, "\r", "\n");
    if (NewLineBreak != "\n")
        r = replaceAll(r, "\n", NewLineBreak);
    return r;
}

std::string FisStrToAnsi(std::string_view AString)
{
    return std::string(AString);
}

void AcharProximaTag(std::string_view AString, int PosIni, std::string &ATag, int &PosTag)
{
    ATag.clear();
    // PosIni and PosTag are 1-based; PosTag 0 with an empty tag means no complete tag remains.
    PosTag = static_cast<int>(pos("<", AString, PosIni < 1 ? 1 : PosIni));
    if (PosTag == 0)
        return;
    const auto end = static_cast<int>(pos(">", AString, PosTag + 1));
    if (end == 0) {
        PosTag = 0;
        return;
    }
    const std::string_view before = AString.substr(0, static_cast<std::size_t>(end - 1));
    // Steps back to the last '<' before the '>', so "a < b <i>" yields "<i>"; in "x<b>y",
    // positions 2 and 4 give copy(2, 3).
    PosTag = static_cast<int>(before.rfind('<')) + 1;
    ATag = asciiLower(copy(AString, PosTag, end - PosTag + 1));
}

std::string StripHTML(std::string_view AHTMLString)
{
    std::string r(AHTMLString);
    std::string tag;
    int at = 0;
    AcharProximaTag(r, 1, tag, at);
    while (!tag.empty()) {
        // The search resumes at the same position, because the following text has moved left:
        // "a<b>c</b>" becomes "ac". A '<' with no later '>' stays.
        r.erase(static_cast<std::size_t>(at - 1), tag.size());
        AcharProximaTag(r, at, tag, at);
    }
    return r;
}

std::string RemoveString(std::string_view sSubStr, std::string_view sString)
{
    return replaceAll(sString, sSubStr, "");
}

int PosLast(std::string_view SubStr, std::string_view S)
{
    return static_cast<int>(posLast(SubStr, S));
}

unsigned char TiraAcento(unsigned char AChar)
{
    // Windows-1252 0xC0..0xFF without their marks.
    static constexpr char Plain[] = "AAAAAAACEEEEIIII"  // C0-CF
                                    "DNOOOOOx0UUUUYbB"  // D0-DF
                                    "aaaaaaaceeeeiiii"  // E0-EF
                                    "onooooo/0uuuuyby"; // F0-FF
    if (AChar < 0xC0)
        return AChar;
    return static_cast<unsigned char>(Plain[AChar - 0xC0]);
}

std::string TiraAcentos(std::string_view AString)
{
    // Windows-1252 makes each accented letter one byte for TiraAcento, so "ação" becomes "acao".
    // Any byte then outside printable ASCII, backspace, LF and CR becomes a space.
    ByteText bytes = utf8ToWindows1252(AString);
    for (char &c : bytes) {
        const unsigned char b = TiraAcento(static_cast<unsigned char>(c));
        const bool kept = b == 8 || b == 10 || b == 13 || (b >= 32 && b <= 126);
        c = kept ? static_cast<char>(b) : ' ';
    }
    return bytes;
}

ByteText BinaryStringToString(std::string_view AString)
{
    ByteText r;
    for (char c : AString) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes below 32 or above 127 become \x and two uppercase hex digits, so CR becomes \x0D;
        // 127 is kept.
        if (b < 32 || b > 127) {
            r += "\\x";
            r += HexDigits[b >> 4];
            r += HexDigits[b & 0x0F];
        } else {
            r += c;
        }
    }
    return r;
}

ByteText StringToBinaryString(std::string_view AString)
{
    ByteText r(AString);
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = r.find("\\x", from);
        if (at == std::string::npos)
            break;
        // A valid escape needs both hex digits inside the text. Identical escapes are replaced at
        // once and the search resumes past the produced byte; an invalid \x is skipped.
        if (at + 3 < r.size() && hexDigitValue(r[at + 2]) >= 0 && hexDigitValue(r[at + 3]) >= 0) {
            const std::string escape = r.substr(at, 4);
            const char byte = static_cast<char>(hexDigitValue(r[at + 2]) * 16 + hexDigitValue(r[at + 3]));
            r = replaceAll(r, escape, std::string(1, byte));
            from = at + 1;
        } else {
            from = at + 2;
        }
    }
    return r;
}

std::string TranslateUnprintable(std::string_view ABinaryString)
{
    std::string r;
    for (char c : ABinaryString) {
        const auto b = static_cast<unsigned char>(c);
        // Printable ASCII is kept, listed control codes get a bracketed name and other bytes their
        // decimal value, such as "[127]".
        if (b >= 32 && b <= 126) {
            r += c;
            continue;
        }
        switch (b) {
        case 0:
            r += "[NUL]";
            break;
        case 1:
            r += "[SOH]";
            break;
        case 2:
            r += "[STX]";
            break;
        case 3:
            r += "[ETX]";
            break;
        case 5:
            r += "[ENQ]";
            break;
        case 6:
            r += "[ACK]";
            break;
        case 8:
            r += "[BS]";
            break;
        case 9:
            r += "[TAB]";
            break;
        case 10:
            r += "[LF]";
            break;
        case 12:
            r += "[FF]";
            break;
        case 13:
            r += "[CR]";
            break;
        case 17:
            r += "[WAK]";
            break;
        case 21:
            r += "[NAK]";
            break;
        case 27:
            r += "[ESC]";
            break;
        case 28:
            r += "[FS]";
            break;
        case 29:
            r += "[GS]";
            break;
        default:
            r += "[" + intToStr(b) + "]";
            break;
        }
    }
    return r;
}

std::string SeparaDados(std::string_view AString, std::string_view Chave, bool MantemChave,
                        bool PermitePrefixo)
{
    // Lowercasing keeps byte positions, so slices are taken from the original text with its own
    // case.
    const std::string lower = asciiLower(AString);
    const std::string key = asciiLower(Chave);
    const std::string closing = "</" + key + ">";
    // The opening tag: "<key>" or "<key" followed by its attributes.
    std::size_t open = 0;
    std::size_t contentStart = std::string::npos;
    while ((open = lower.find("<" + key, open)) != std::string::npos) {
        const std::size_t after = open + 1 + key.size();
        // The byte after "<key" must be '>' or at most a space, so key "nfe" skips "<nfeProc>";
        // content starts after the next '>'.
        if (after < lower.size() &&
            (lower[after] == '>' || static_cast<unsigned char>(lower[after]) <= ' ')) {
            const std::size_t gt = lower.find('>', after);
            if (gt != std::string::npos)
                contentStart = gt + 1;
            break;
        }
        open = after;
    }
    const std::size_t close =
        contentStart == std::string::npos ? std::string::npos : lower.find(closing, contentStart);
    if (close == std::string::npos) {
        if (!PermitePrefixo)
            return {};
        // The first ":key" gives the prefix after the '<' before it, minus a '/' from a closing
        // tag. One retry with prefixo off follows: "<ns:nome>X</ns:nome>" with "nome" gives "X".
        const std::size_t colon = lower.find(":" + key);
        if (colon == std::string::npos)
            return {};
        const std::size_t lt = lower.rfind('<', colon);
        if (lt == std::string::npos)
            return {};
        std::string_view prefix = std::string_view(AString).substr(lt + 1, colon - lt - 1);
        if (!prefix.empty() && prefix.front() == '/')
            prefix.remove_prefix(1);
        if (prefix.empty())
            return {};
        return SeparaDados(AString, std::string(prefix) + ":" + std::string(Chave), MantemChave, false);
    }
    // MantemChave returns everything from the opening '<' through the closing tag.
    if (MantemChave)
        return std::string(AString.substr(open, close + closing.size() - open));
    return std::string(AString.substr(contentStart, close - contentStart));
}

std::string SeparaDadosArray(const std::vector<std::string> &AArray, std::string_view AString,
                             bool MantemChave, bool PermitePrefixo)
{
    // Keys are tried in order and results trimmed; the first non-blank wins.
    for (const std::string &key : AArray) {
        const std::string found = trim(SeparaDados(AString, key, MantemChave, PermitePrefixo));
        if (!found.empty())
            return found;
    }
    return {};
}

std::string RetornarConteudoEntre(std::string_view Frase, std::string_view Inicio, std::string_view Fim,
                                  bool IncluiInicioFim)
{
    const std::ptrdiff_t start = pos(Inicio, Frase);
    if (start == 0)
        return {};
    const std::ptrdiff_t afterStart = start + static_cast<std::ptrdiff_t>(Inicio.size());
    const std::ptrdiff_t end = pos(Fim, Frase, afterStart);
    if (end == 0)
        return IncluiInicioFim ? copy(Frase, start, static_cast<std::ptrdiff_t>(Fim.size()) - 1)
                               : std::string();
    // In "[a]b" with '[' and ']', start 1 and end 3 give "a", or "[a]" with IncluiInicioFim.
    if (IncluiInicioFim)
        return copy(Frase, start, end + static_cast<std::ptrdiff_t>(Fim.size()) - start);
    return copy(Frase, afterStart, end - afterStart);
}

std::string LerTagXML(std::string_view AXML, std::string_view ATag, bool IgnoreCase)
{
    // Uppercasing keeps byte positions, so the search ignores case but content keeps AXML's case.
    // Only a bare "<TAG>" matches; with no closing tag, everything after the opening is returned.
    const std::string text = IgnoreCase ? asciiUpper(AXML) : std::string(AXML);
    const std::string tag = IgnoreCase ? asciiUpper(ATag) : std::string(ATag);
    const std::string opening = "<" + tag + ">";
    const std::ptrdiff_t start = pos(opening, text);
    if (start == 0)
        return {};
    const std::ptrdiff_t contentStart = start + static_cast<std::ptrdiff_t>(opening.size());
    const std::ptrdiff_t end = pos("</" + tag + ">", text, contentStart);
    if (end == 0)
        return copyFrom(AXML, contentStart);
    return copy(AXML, contentStart, end - contentStart);
}

// --- Files ---

void FindFiles(std::string_view FileMask, std::vector<std::string> &AStringList, bool IncludePath,
               TFindFileSortType SortType, TFindFileSortDirection SortDirection)
{
    AStringList.clear();
    const fs::path mask{std::string(FileMask)};
    // Without a folder, the current directory is searched. "*.*" becomes "*" since fnmatch would
    // demand a dot. Read errors end the listing quietly, and matching directories are listed too.
    const fs::path folder = mask.has_parent_path() ? mask.parent_path() : fs::path(".");
    std::string pattern = mask.filename().string();
    if (pattern == "*.*")
        pattern = "*";
    struct Entry {
        std::string text;
        std::string stamp;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == "." || name == ".." || fnmatch(pattern.c_str(), name.c_str(), 0) != 0)
            continue;
        Entry e;
        // Paths are prefixed only when IncludePath is set and the mask named a folder.
        e.text = IncludePath && mask.has_parent_path() ? PathWithDelim(folder.string()) + name : name;
        if (SortType == TFindFileSortType::fstDateTime) {
            struct stat info {
            };
            if (::stat(it->path().c_str(), &info) == 0)
                e.stamp = DTtoS(25569.0 + static_cast<double>(info.st_mtime) / 86400.0);
        }
        entries.push_back(std::move(e));
    }
    if (SortType == TFindFileSortType::fstDateTime)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry &a, const Entry &b) { return a.stamp < b.stamp; });
    else if (SortType == TFindFileSortType::fstFileName)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry &a, const Entry &b) { return a.text < b.text; });
    // Descending reverses the stable ascending sort, so equal keys come out in reverse listing
    // order; fstNone keeps directory order.
    if (SortType != TFindFileSortType::fstNone && SortDirection == TFindFileSortDirection::fsdDescending)
        std::reverse(entries.begin(), entries.end());
    for (Entry &e : entries)
        AStringList.push_back(std::move(e.text));
}

bool FilesExists(std::string_view FileMask)
{
    std::vector<std::string> found;
    FindFiles(FileMask, found, false, TFindFileSortType::fstNone, TFindFileSortDirection::fsdNone);
    return !found.empty();
}

bool FlushFileToDisk(const std::string &sFile)
{
    // The file must exist and be writable; false means the open or the fsync failed.
    const int fd = ::open(sFile.c_str(), O_WRONLY | O_SYNC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void WriteToFile(const std::string &Arq, std::string_view ABinaryString)
{
    WriteToTXT(Arq, ABinaryString, false, false, false);
}

void WriteToTXT(const std::string &ArqTXT, std::string_view ABinaryString, bool AppendIfExists,
                bool AddLineBreak, bool ForceDirectory)
{
    if (ArqTXT.empty())
        return;
    std::error_code ec;
    const bool exists = fs::exists(ArqTXT, ec);
    // An existing file is left untouched when there is nothing to write, while a missing one is
    // still created empty. Only an existing file with AppendIfExists is appended to; anything else
    // truncates.
    if (exists && ABinaryString.empty())
        return;
    const fs::path folder = fs::path(ArqTXT).parent_path();
    if (ForceDirectory && !folder.empty())
        fs::create_directories(folder, ec);
    std::ofstream out(ArqTXT,
                      std::ios::binary | (AppendIfExists && exists ? std::ios::app : std::ios::trunc));
    if (!out)
        throw Exception("Não foi possível gravar o arquivo \"" + ArqTXT + "\"");
    out.write(ABinaryString.data(), static_cast<std::streamsize>(ABinaryString.size()));
    if (AddLineBreak)
        out.write("\r\n", 2);
    out.close();
    if (!out)
        throw Exception("Erro ao gravar o arquivo \"" + ArqTXT + "\"");
}

void WriteLog(const std::string &ArqTXT, std::string_view ABinaryString, bool Traduz)
{
    if (ArqTXT.empty())
        return;
    try {
        // Each call appends the data and a CRLF; with Traduz, control bytes are spelled out first.
        const std::string data = Traduz ? TranslateUnprintable(ABinaryString) : std::string(ABinaryString);
        std::ofstream out(ArqTXT, std::ios::binary | std::ios::app);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.write("\r\n", 2);
    } catch (...) {
        // A log line must never stop the program.
    }
}

void RunCommand(std::string_view Command, std::string_view Params, bool Wait, int /*WindowState*/)
{
    const std::string command = trim(Command);
    const std::string params = trim(Params);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::vector<std::string> args;
    // With Wait, the command runs via /bin/sh -c in its own folder and the call blocks until it
    // exits. Otherwise, command and parameters go to xdg-open as one argument, not awaited.
    // WindowState is ignored.
    if (Wait) {
        const std::string folder = fs::path(command).parent_path().string();
        if (!folder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        args = {"/bin/sh", "-c", command + " " + params};
    } else {
        args = {"xdg-open", params.empty() ? command : command + " " + params};
    }
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw Exception("Não foi possível executar \"" + command + "\"");
    if (Wait) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

void LerIniArquivoOuString(std::string_view IniArquivoOuString, IniFile &AMemIni)
{
    const std::string text(IniArquivoOuString);
    std::error_code ec;
    // Taken as a file name only when it is one non-empty line naming a regular file; otherwise it
    // is INI text, whose \xHH escapes become bytes before decoding.
    if (text.find('\n') == std::string::npos && !text.empty() && fs::is_regular_file(text, ec)) {
        AMemIni = IniFile::load(text);
        return;
    }
    AMemIni = IniFile::fromText(decodeTextBytes(StringToBinaryString(text)));
}

bool FunctionDetect(const std::string &LibName, const std::string &FuncName, void *&LibPointer)
{
    void *handle = nullptr;
    return FunctionDetect(LibName, FuncName, LibPointer, handle);
}

bool FunctionDetect(const std::string &LibName, const std::string &FuncName, void *&LibPointer,
                    void *&LibHandle)
{
    LibPointer = nullptr;
    // RTLD_NOW resolves every symbol at load. LibPointer is null on any failure, and a handle that
    // opened stays open.
    LibHandle = ::dlopen(LibName.c_str(), RTLD_NOW);
    if (!LibHandle)
        return false;
    LibPointer = ::dlsym(LibHandle, FuncName.c_str());
    return LibPointer != nullptr;
}

bool UnLoadLibrary(const std::string &LibName)
{
    // RTLD_NOLOAD gives a handle only for a library already loaded, so one not loaded counts as
    // unloaded.
    void *handle = ::dlopen(LibName.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return true;
    // One close for the reference just taken, one for the load being undone.
    ::dlclose(handle);
    return ::dlclose(handle) == 0;
}

void LoadBlockInput()
{
    // The flag is set even when the lookup fails, so the search runs once and xBlockInput stays
    // null after a failure.
    if (BlockInputLoaded)
        return;
    void *entry = nullptr;
    FunctionDetect("USER32.DLL", "BlockInput", entry);
    xBlockInput = entry;
    BlockInputLoaded = true;
}

} // namespace fiscal::FisUtil
