#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Text helpers with the string semantics the original program was written in: positions count
// from 1, a copy past the end is simply shorter, a search that fails answers 0, trimming strips
// every character up to the blank. Nothing here ever reads past the end of a text.
//
// Texts are UTF-8. Copy/Pos/Length work on bytes (they are used where the original searches for
// ASCII markers, where byte offsets are as good as character offsets); the utf8* helpers count
// code points and never split a multi-byte sequence (used where the original counts characters:
// field sizes, padding, "the first n characters").
namespace platform {

// Bytes from position `index` (1-based), at most `count` of them. An index below 1 starts at 1;
// an index past the end or a count <= 0 gives "".
std::string copy(std::string_view s, std::ptrdiff_t index, std::ptrdiff_t count);
// Everything from position `index` to the end.
std::string copyFrom(std::string_view s, std::ptrdiff_t index);

// 1-based position of the first `sub` in `s` at or after `offset`; 0 when absent, when `sub`
// is empty or when `offset` is below 1 or past the end.
std::ptrdiff_t pos(std::string_view sub, std::string_view s, std::ptrdiff_t offset = 1);
// 1-based position of the last `sub` in `s`; 0 when absent or `sub` is empty.
std::ptrdiff_t posLast(std::string_view sub, std::string_view s);

// Strip every character <= U+0020 (control characters and the blank) at both ends / one end.
std::string trim(std::string_view s);
std::string trimLeft(std::string_view s);
std::string trimRight(std::string_view s);

// Fold A-Z / a-z only; every other byte (accented letters included) is kept as it is.
std::string asciiUpper(std::string_view s);
std::string asciiLower(std::string_view s);
// Equal but for the case of A-Z. Usable at compile time: the code tables compare identifiers
// with it, and it allocates nothing where a lookup runs it for every field.
constexpr bool sameTextAscii(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

// Every occurrence of `from` replaced by `to`, scanning left to right without re-reading
// replaced text. An empty `from` leaves the text unchanged.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);

// The text `count` times ("" for count <= 0).
std::string repeat(std::string_view s, std::ptrdiff_t count);

// --- Code points -------------------------------------------------------------------------------

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, <= U+10FFFF).
bool isValidUtf8(std::string_view s);
// The number of code points. A malformed byte counts as one.
std::size_t utf8Length(std::string_view s);
// The first `count` code points (the whole text when shorter; "" for count <= 0).
std::string utf8Left(std::string_view s, std::ptrdiff_t count);
// Code points from `index` (1-based), at most `count`; Copy's rules, counted in code points.
std::string utf8Copy(std::string_view s, std::ptrdiff_t index, std::ptrdiff_t count);
// `fill` repeated in front (padLeft) or behind (padRight) up to `length` code points; a longer
// text is cut to its first `length` code points. `fill` is one character (may be multi-byte).
std::string utf8PadLeft(std::string_view s, std::ptrdiff_t length, std::string_view fill = " ");
std::string utf8PadRight(std::string_view s, std::ptrdiff_t length, std::string_view fill = " ");
// The UTF-8 form of one code point (U+FFFD for a value that is not a scalar value).
std::string utf8Encode(char32_t cp);
// Decodes the code point starting at byte `i` and advances `i` past it. A malformed sequence
// gives U+FFFD and advances one byte. Requires i < s.size().
char32_t utf8Next(std::string_view s, std::size_t &i);

// --- Integers ----------------------------------------------------------------------------------

// Exactly `n` decimal digits at byte `i` read into `out`, `i` moved past them; false when the
// text is shorter or one of them is not a digit (`i` then stays where it was).
bool readDigits(std::string_view s, std::size_t &i, std::size_t n, int &out);
// The value of one hexadecimal digit (either case); -1 for any other character.
int hexDigitValue(char c);

// Decimal text of an integer.
std::string intToStr(std::int64_t value);
// Integer text as the original's runtime reads it: optional leading blanks, optional sign, then
// decimal digits, or '$' / "0x" and hexadecimal digits; nothing after them. False when the text
// is not such an integer or does not fit.
bool tryStrToInt64(std::string_view s, std::int64_t &value);
bool tryStrToInt(std::string_view s, int &value);
// The same, raising EConvertError ("'x' não é um valor inteiro válido").
std::int64_t strToInt64(std::string_view s);
int strToInt(std::string_view s);
int strToIntDef(std::string_view s, int defaultValue);

} // namespace platform
