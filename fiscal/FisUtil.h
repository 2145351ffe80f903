#pragma once

#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "platform/Windows1252.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// General helpers of the fiscal toolkit: emptiness tests, character filters, padding, the
// Brazilian number and date formats, paths, XML text conversions, delimited lists and the
// byte scrambler. Texts are UTF-8; a platform::ByteText holds single bytes (Windows-1252 or raw
// data). Character counts (padding, cutting) are counted in characters, never splitting one.
namespace fiscal::FisUtil {

using platform::ByteText;
using platform::TDateTime;
using TSplitResult = std::vector<std::string>;

// --- Emptiness, zero and default ---------------------------------------------------------------

// True only for ""; blanks count as content.
bool EstaVazio(std::string_view AValue);
bool NaoEstaVazio(std::string_view AValue);
// Exactly zero, no tolerance.
bool EstaZerado(double AValue);
bool EstaZerado(int AValue);
bool NaoEstaZerado(double AValue);
// DefaultValue when AValue (trimmed first when DoTrim) is empty, else AValue untrimmed.
std::string IfEmptyThen(std::string_view AValue, std::string_view DefaultValue, bool DoTrim);

// --- Character classes and filters (ASCII only; any other character is in no class) -----------

bool CharIsAlpha(char32_t C);
bool CharIsNum(char32_t C);
bool CharIsAlphaNum(char32_t C);
bool CharIsHexa(char32_t C);
// Not empty and every character a digit.
bool StrIsNumber(std::string_view S);
// Every character a hexadecimal digit ("" gives true).
bool StrIsHexa(std::string_view S);
// The digits, in order.
std::string OnlyNumber(std::string_view AValue);
// The ASCII letters and digits, in order (accented letters are dropped).
std::string OnlyAlphaNum(std::string_view AValue);

// --- Padding and zeros -------------------------------------------------------------------------

// The length the original's UTF-16 strings had: code units (a character above U+FFFF counts 2).
int LenghtNativeString(std::string_view AString);
// Caracter repeated in front (PadLeft) or behind (PadRight) up to nLen characters; a longer
// text is cut to its first nLen characters.
std::string PadLeft(std::string_view AString, int nLen, char32_t Caracter = U' ');
std::string PadRight(std::string_view AString, int nLen, char32_t Caracter = U' ');
// PadLeft(Trim(Texto), Tamanho, '0').
std::string Poem_Zeros(std::string_view Texto, int Tamanho);
// The number's decimal text through the text form: a number longer than Tamanho keeps its
// FIRST Tamanho characters (nfAuxiliar::IntToStrZero keeps the last ones).
std::string Poem_Zeros(std::int64_t NumInteiro, int Tamanho);
std::string IntToStrZero(std::int64_t NumInteiro, int Tamanho);
// Leading '0' dropped, but never the last character ("000" gives "0").
std::string RemoveZerosEsquerda(std::string_view ANumStr);

// --- Numbers -----------------------------------------------------------------------------------

// "0" for DecimalDigits <= 0; otherwise "," (when grouping) + "0." + DecimalDigits zeros.
std::string FloatMask(int DecimalDigits = 2, bool UseThousandSeparator = true);
// AValue with the mask AFormat (FloatMask(2, true) when empty), ',' decimal and '.' thousands:
// FormatFloatBr(2500.5) is "2.500,50". Rounds the decimal value, halves away from zero.
std::string FormatFloatBr(double AValue, std::string_view AFormat = "");
// The machine form of a number: thousands separators dropped and the decimal separator
// written as SeparadorDecimal (FloatToString(4, '.', "0.00") is "4.00"). Without a mask, the
// general form with at most 15 significant digits.
std::string FloatToString(double AValue, char SeparadorDecimal = '.', std::string_view AFormat = "");
// Trims, takes every '.' and ',' as the decimal separator and converts; raises
// platform::EConvertError for anything else ("1.234,56" has two separators and fails).
double StringToFloat(std::string_view NumString);
// DefaultValue for "" or when StringToFloat fails.
double StringToFloatDef(std::string_view NumString, double DefaultValue);

// --- Dates and times ---------------------------------------------------------------------------

// Date mask AFormat ("DD/MM/YYYY hh:nn:ss" when empty), '/' and ':' as separators.
std::string FormatDateTimeBr(TDateTime ADate, std::string_view AFormat = "");
// The day part of ADateTime through FormatDateTimeBr, "DD/MM/YYYY" when AFormat is empty.
std::string FormatDateBr(TDateTime ADateTime, std::string_view AFormat = "");
// 0 for "" and "0". Otherwise reads day, month and year in the order of Format (the short date
// format "dd/mm/yyyy" when empty), '/' separated, optionally followed by a blank and h:n[:s].
// Raises platform::EConvertError when the text does not parse.
TDateTime StringToDateTime(std::string_view DateTimeString, std::string_view Format = "");
// DefaultValue for "" or when StringToDateTime fails.
TDateTime StringToDateTimeDef(std::string_view DateTimeString, TDateTime DefaultValue,
                              std::string_view Format = "");
// yyyymmddhhnnss text -> date-time; a part that is not a number counts 0; 0 when no valid date.
TDateTime StoD(std::string_view YYYYMMDDhhnnss);
// The mask "yyyymmddhhnnss".
std::string DTtoS(TDateTime ADateTime);

// --- Paths (this port joins paths with '/') ----------------------------------------------------

// Trimmed, with a '/' appended unless empty or already ending in '/' or '\'.
std::string PathWithDelim(std::string_view APath);
// The folder of the running executable, ending in '/'.
std::string ApplicationPath();

// --- Text encodings and XML text ---------------------------------------------------------------

// The toolkit's message texts pass through it unchanged.
std::string FisStr(std::string_view AString);
// The byte as one character of a byte text.
char AnsiChr(unsigned char b);
// UTF-8 bytes of a text. Texts are UTF-8 in memory, so the bytes are the text itself.
ByteText NativeStringToUTF8(std::string_view AString);
// Bytes that hold UTF-8 -> text; bytes that are not valid UTF-8 are read as Windows-1252.
std::string UTF8ToNativeString(std::string_view AUTF8String);
// Windows-1252 bytes -> text.
std::string AnsiToNativeString(std::string_view AAnsiString);
// UTF8ToNativeString when StrIsUTF8, else AnsiToNativeString.
std::string DecodeToString(std::string_view ABinaryString, bool StrIsUTF8);
// Decode: the bytes are decoded (UTF-8 when IsUTF8, else Windows-1252; texts already held in
// memory are UTF-8, so pass true for them), then the character entities are replaced, "&amp;"
// first (so "&amp;lt;" ends as "<"), then the other XML entities, the Portuguese accented
// letters and "&apos;". Encode (Decode false): & < > " ' become their entities.
// The replacement works on UTF-8 directly: no character is lost on the way.
std::string ParseText(std::string_view Texto, bool Decode = true, bool IsUTF8 = true);
// True when "encoding" occurs in the first 50 characters (lower-cased) and "utf-8" after it.
bool XmlEhUTF8(std::string_view AXML);
// AXML unchanged when it declares UTF-8; otherwise its declaration (if any) replaced by
// <?xml version="1.0" encoding="UTF-8"?>. The content is UTF-8 already.
std::string ConverteXMLtoUTF8(std::string_view AXML);
// When AXML declares UTF-8: decoded (see UTF8ToNativeString) and its declaration removed;
// otherwise unchanged. Reverses ConverteXMLtoUTF8.
std::string ConverteXMLtoNativeString(std::string_view AXML);
// From the first "<?" to the first "?>" after it, both included; "" when either is missing.
std::string ObtemDeclaracaoXML(std::string_view AXML);
// AXML without the first occurrence of its declaration.
std::string RemoverDeclaracaoXML(std::string_view AXML);
// <?xml version="1.0" encoding="UTF-8"?>, the declaration the toolkit writes.
inline constexpr std::string_view CUTF8DeclaracaoXML = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// ADeclaracao in front of AXML when it is a declaration ("<?" ... "?>") and AXML has none.
std::string InserirDeclaracaoXMLSeNecessario(std::string_view AXML,
                                             std::string_view ADeclaracao = CUTF8DeclaracaoXML);
// Each byte as two upper-case hexadecimal digits.
std::string AsciiToHex(std::string_view ABinaryString);
// Pairs of hexadecimal characters -> bytes (a pair that is not hexadecimal gives a blank; a
// last single character is ignored). The text is trimmed first.
ByteText HexToAscii(std::string_view HexStr);

// --- Lists -------------------------------------------------------------------------------------

// Splits AText at every ADelimiter (blanks are content) and appends the pieces to AStringList;
// a piece beginning with AQuoteChar is a quoted text (quotes dropped, a doubled quote is one
// quote, delimiters inside are content; characters after the closing quote are kept). Returns
// the number of pieces; 0 for "" (the list untouched).
int AddDelimitedTextToList(std::string_view AText, char ADelimiter, std::vector<std::string> &AStringList,
                           char AQuoteChar = '"');
// The pieces of AString ('"' as quote); none for "".
TSplitResult Split(char ADelimiter, std::string_view AString);
// The first of ADelimiters (";,|" when empty) that occurs in AText; ' ' when none does.
char FindDelimiterInText(std::string_view AText, std::string_view ADelimiters = "");

// --- Scrambler ---------------------------------------------------------------------------------

// Symmetric: each byte XORed with the key byte at its position (the key repeats), unless the
// two are equal, so no zero byte is produced. Applying it twice with the same key restores
// data that holds no zero byte (a zero byte XORed with a key byte cannot be told apart from
// data that equalled the key byte). Empty data or key: returned unchanged.
ByteText StrCrypt(std::string_view AString, std::string_view StrChave);

// --- Rounding ----------------------------------------------------------------------------------

// F = 10^ADigit; Int(AValue/F + 0.5) * F, halves away from zero for negative values too.
long double SimpleRoundToEX(long double AValue, int ADigit);
// SimpleRoundToEX(X, -9) truncated: noise below 1e-9 does not lower the integer.
std::int64_t TruncFix(long double X);
// 0 when |ValorUm - ValorDois| (rounded to 9 decimals) is not above Tolerancia; else 1 when
// ValorUm >= ValorDois, -1 when smaller.
int ComparaValor(double ValorUm, double ValorDois, double Tolerancia);
// Rounding after ABNT NBR 5891: a 5 followed by nothing rounds to the even digit, a 5
// followed by more digits rounds up.
double RoundABNT(double AValue, int Digits, double Delta = 0.00001);

// --- Other text helpers ------------------------------------------------------------------------

// A blank text unchanged; otherwise CR LF and lone CR become LF, and LF becomes NewLineBreak.
std::string ChangeLineBreak(std::string_view AText, std::string_view NewLineBreak);
// Text held in memory is lossless UTF-8, so the code-page trip of the original keeps it as is.
std::string FisStrToAnsi(std::string_view AString);
// Removes every tag, one after the other (see AcharProximaTag).
std::string StripHTML(std::string_view AHTMLString);
// PosTag = first '<' at or after PosIni; when a '>' follows, PosTag moves to the last '<' before
// it and ATag is the text from there to the '>' lower-cased; otherwise ATag "" and PosTag 0.
void AcharProximaTag(std::string_view AString, int PosIni, std::string &ATag, int &PosTag);
std::string RemoveString(std::string_view sSubStr, std::string_view sString);
int PosLast(std::string_view SubStr, std::string_view S);
// Plain ASCII for printers and layouts without accents: each accented letter to its plain
// letter (TiraAcento), every other character but BS, LF, CR and 32-126 to a blank (characters
// outside Windows-1252 become '?' first).
std::string TiraAcentos(std::string_view AString);
// One Windows-1252 byte without its accent.
unsigned char TiraAcento(unsigned char AChar);
// Bytes below 32 or above 127 as "\xHH"; the rest copied.
ByteText BinaryStringToString(std::string_view AString);
// Each "\xHH" back to its byte; any other "\x" stays.
ByteText StringToBinaryString(std::string_view AString);
// Bytes 32-126 as they are, control characters by name ("[CR]"), anything else "[n]".
std::string TranslateUnprintable(std::string_view ABinaryString);
// The content of the first element Chave (found without regard to case), with its tags when
// MantemChave; "" when missing. With PermitePrefixo a namespaced element ("ns:Chave") is tried
// when the plain one has no closing tag.
std::string SeparaDados(std::string_view AString, std::string_view Chave, bool MantemChave = false,
                        bool PermitePrefixo = true);
// The first non-blank SeparaDados over the keys, trimmed.
std::string SeparaDadosArray(const std::vector<std::string> &AArray, std::string_view AString,
                             bool MantemChave = false, bool PermitePrefixo = true);
// The text from the first Inicio to the next Fim (markers included when IncluiInicioFim).
std::string RetornarConteudoEntre(std::string_view Frase, std::string_view Inicio, std::string_view Fim,
                                  bool IncluiInicioFim = false);
// The text between <ATag> and the next </ATag> (to the end when missing); "" without <ATag>.
std::string LerTagXML(std::string_view AXML, std::string_view ATag, bool IgnoreCase = true);

// --- Files -------------------------------------------------------------------------------------

enum class TFindFileSortType { fstNone, fstDateTime, fstFileName };
enum class TFindFileSortDirection { fsdNone, fsdAscending, fsdDescending };

// Clears the list and adds every entry matching FileMask (a folder and a wildcard name),
// prefixed with the folder when IncludePath, sorted as asked.
void FindFiles(std::string_view FileMask, std::vector<std::string> &AStringList, bool IncludePath = true,
               TFindFileSortType SortType = TFindFileSortType::fstNone,
               TFindFileSortDirection SortDirection = TFindFileSortDirection::fsdAscending);
bool FilesExists(std::string_view FileMask);
// Flushes the file's data to the disk; true on success.
bool FlushFileToDisk(const std::string &sFile);
void WriteToFile(const std::string &Arq, std::string_view ABinaryString);
// Nothing for an empty name, nor for an existing file with empty data; creates the folder when
// ForceDirectory; appends when AppendIfExists and the file exists, else replaces it; CR LF after
// the data when AddLineBreak. Raises platform::Exception when the file cannot be written.
void WriteToTXT(const std::string &ArqTXT, std::string_view ABinaryString, bool AppendIfExists,
                bool AddLineBreak, bool ForceDirectory);
// Appends the data (TranslateUnprintable when Traduz) and CR LF; errors are ignored.
void WriteLog(const std::string &ArqTXT, std::string_view ABinaryString, bool Traduz = false);

// Starts Command with Params. Wait: the command line (trimmed Command, a blank, trimmed Params)
// runs through the shell in the command's folder and is waited for. Otherwise the desktop is
// asked to open Command with Params (xdg-open) and the call returns at once. WindowState has no
// meaning here and is ignored.
void RunCommand(std::string_view Command, std::string_view Params = "", bool Wait = false,
                int WindowState = 0);

// --- Settings text -----------------------------------------------------------------------------

// Loads the settings from the file of that name when the text holds no line feed and such a
// file exists; otherwise from the text itself (after StringToBinaryString).
void LerIniArquivoOuString(std::string_view IniArquivoOuString, platform::IniFile &AMemIni);

// --- Optional system libraries -----------------------------------------------------------------

// Entry points of optional libraries and their flags; only xBlockInput/BlockInputLoaded are set
// (by LoadBlockInput).
inline void *xInp32 = nullptr;
inline void *xOut32 = nullptr;
inline void *xBlockInput = nullptr;
inline bool InpOutLoaded = false;
inline bool BlockInputLoaded = false;
inline bool Randomized = false;

// Loads the library and looks up FuncName; false, with LibPointer empty, when a step fails.
bool FunctionDetect(const std::string &LibName, const std::string &FuncName, void *&LibPointer);
bool FunctionDetect(const std::string &LibName, const std::string &FuncName, void *&LibPointer,
                    void *&LibHandle);
// Frees the library when it is loaded; true when it was not loaded or freeing succeeded.
bool UnLoadLibrary(const std::string &LibName);
// On its first call looks up the keyboard/mouse blocking entry point (a Windows library, so
// here it stays empty) and sets BlockInputLoaded; later calls do nothing.
void LoadBlockInput();

} // namespace fiscal::FisUtil
