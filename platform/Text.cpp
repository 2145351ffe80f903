/*
 * String helpers in two families: byte-based functions with 1-based positions that give 0 for "not
 * found" (copy, pos, trim, case, replace), and UTF-8 functions that count code points. utf8Next is
 * the single decoder the other UTF-8 functions build on; length, offsets, cuts and padding all
 * step through text with it, so a malformed byte counts as one character everywhere. The integer
 * readers accept decimal or hexadecimal text with a sign, and their throwing forms raise
 * EConvertError.
 */
#include "platform/Text.h"

#include "platform/Exception.h"

#include <charconv>
#include <limits>

namespace platform {

namespace {

bool isBlankOrControl(char c)
{
    // Space and every byte below it count as blank; bytes of multi-byte UTF-8 characters are above
    // 0x7F and are never trimmed.
    return static_cast<unsigned char>(c) <= 0x20;
}

// Byte length of the code point that starts at `i` (1 for a malformed start).
std::size_t sequenceLength(std::string_view s, std::size_t i)
{
    // Always at least 1, because utf8Next advances one byte on a malformed start, so loops over it
    // cannot stall; needs i < s.size().
    std::size_t next = i;
    utf8Next(s, next);
    return next - i;
}

// Byte offset of code point number `n` (0-based), or s.size() when the text is shorter.
std::size_t byteOffsetOf(std::string_view s, std::size_t n)
{
    std::size_t i = 0;
    // Stops at the end of the text, so an n past the last code point gives s.size().
    while (n > 0 && i < s.size()) {
        i += sequenceLength(s, i);
        --n;
    }
    return i;
}

} // namespace

std::string copy(std::string_view s, std::ptrdiff_t index, std::ptrdiff_t count)
{
    // Positions are 1-based bytes; an index below 1 starts at the first byte without shortening
    // count, so copy("abc", 0, 2) is "ab".
    if (index < 1)
        index = 1;
    const auto size = static_cast<std::ptrdiff_t>(s.size());
    if (count <= 0 || index > size)
        return {};
    // Bytes left from index to the end; count is clamped to them, so copy("abc", 2, 10) is "bc",
    // and copyFrom's maximum count is safe to pass.
    const std::ptrdiff_t available = size - (index - 1);
    return std::string(s.substr(static_cast<std::size_t>(index - 1),
                                static_cast<std::size_t>(count < available ? count : available)));
}

std::string copyFrom(std::string_view s, std::ptrdiff_t index)
{
    return copy(s, index, std::numeric_limits<std::ptrdiff_t>::max());
}

std::ptrdiff_t pos(std::string_view sub, std::string_view s, std::ptrdiff_t offset)
{
    // The result is 1-based, and 0 means not found, an empty needle, or an offset outside the
    // text; offset is the 1-based byte where the search starts.
    if (sub.empty() || offset < 1 || offset > static_cast<std::ptrdiff_t>(s.size()))
        return 0;
    const std::size_t found = s.find(sub, static_cast<std::size_t>(offset - 1));
    return found == std::string_view::npos ? 0 : static_cast<std::ptrdiff_t>(found) + 1;
}

std::ptrdiff_t posLast(std::string_view sub, std::string_view s)
{
    if (sub.empty())
        return 0;
    // Finds the last occurrence, 1-based: posLast("a", "aba") is 3.
    const std::size_t found = s.rfind(sub);
    return found == std::string_view::npos ? 0 : static_cast<std::ptrdiff_t>(found) + 1;
}

std::string trimLeft(std::string_view s)
{
    std::size_t b = 0;
    while (b < s.size() && isBlankOrControl(s[b]))
        ++b;
    return std::string(s.substr(b));
}

std::string trimRight(std::string_view s)
{
    std::size_t e = s.size();
    while (e > 0 && isBlankOrControl(s[e - 1]))
        --e;
    return std::string(s.substr(0, e));
}

std::string trim(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && isBlankOrControl(s[b]))
        ++b;
    while (e > b && isBlankOrControl(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string asciiUpper(std::string_view s)
{
    // Only ASCII letters change; bytes of accented UTF-8 letters pass through untouched, in both
    // case functions.
    std::string r(s);
    for (char &c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string asciiLower(std::string_view s)
{
    std::string r(s);
    for (char &c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to)
{
    // An empty pattern would match everywhere, so the text comes back unchanged.
    if (from.empty())
        return std::string(s);
    std::string r;
    r.reserve(s.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t found = s.find(from, start);
        if (found == std::string_view::npos)
            break;
        r.append(s.substr(start, found - start));
        r.append(to);
        // The search resumes after the replaced match, so matches never overlap and inserted text
        // is never searched again: replaceAll("aaa", "aa", "b") is "ba".
        start = found + from.size();
    }
    r.append(s.substr(start));
    return r;
}

std::string repeat(std::string_view s, std::ptrdiff_t count)
{
    std::string r;
    // A zero or negative count gives an empty string.
    for (std::ptrdiff_t i = 0; i < count; ++i)
        r.append(s);
    return r;
}

char32_t utf8Next(std::string_view s, std::size_t &i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    // Needs i < s.size(). Decodes one code point and moves i past it; anything malformed moves i
    // by one byte only and returns U+FFFD, so decoding picks up again at the next byte.
    const unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // Lead bytes C0 and C1 could only start overlong two-byte forms, so they fall into the
    // malformed branch, as do F5 and above and stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        ++i;
        return U'\uFFFD';
    }
    // A sequence cut off by the end of the text is malformed.
    if (i + len > s.size()) {
        ++i;
        return U'\uFFFD';
    }
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char cc = byte(i + k);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return U'\uFFFD';
        }
        // Each continuation byte adds six bits: C3 A9 starts at 0x03, then (0x03 << 6) | 0x29
        // gives 0xE9.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below min 0x800), values past U+10FFFF, and
    // UTF-16 surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return U'\uFFFD';
    }
    i += len;
    return cp;
}

bool isValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const char32_t cp = utf8Next(s, i);
        // A real U+FFFD takes three bytes; a one-byte advance to U+FFFD marks a malformed byte.
        if (cp == U'\uFFFD' && i - start == 1)
            return false;
    }
    return true;
}

std::size_t utf8Length(std::string_view s)
{
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        utf8Next(s, i);
        // Each malformed byte counts as one code point.
        ++n;
    }
    return n;
}

std::string utf8Left(std::string_view s, std::ptrdiff_t count)
{
    if (count <= 0)
        return {};
    // byteOffsetOf steps over whole sequences, so the cut never splits a well-formed character.
    return std::string(s.substr(0, byteOffsetOf(s, static_cast<std::size_t>(count))));
}

std::string utf8Copy(std::string_view s, std::ptrdiff_t index, std::ptrdiff_t count)
{
    if (index < 1)
        index = 1;
    if (count <= 0)
        return {};
    // index is a 1-based code point position; past the end the offset is s.size() and the result
    // is empty.
    const std::size_t b = byteOffsetOf(s, static_cast<std::size_t>(index - 1));
    return utf8Left(s.substr(b), count);
}

std::string utf8PadLeft(std::string_view s, std::ptrdiff_t length, std::string_view fill)
{
    const auto n = static_cast<std::ptrdiff_t>(utf8Length(s));
    // fill is repeated once for each missing code point, length - n times; a text already long
    // enough is cut to length code points.
    if (n < length)
        return repeat(fill, length - n) + std::string(s);
    return utf8Left(s, length);
}

std::string utf8PadRight(std::string_view s, std::ptrdiff_t length, std::string_view fill)
{
    const auto n = static_cast<std::ptrdiff_t>(utf8Length(s));
    // Same rule as utf8PadLeft, with the fill placed after the text.
    if (n < length)
        return std::string(s) + repeat(fill, length - n);
    return utf8Left(s, length);
}

std::string utf8Encode(char32_t cp)
{
    // Values that cannot be encoded become U+FFFD, not invalid bytes.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = U'\uFFFD';
    std::string r;
    if (cp < 0x80) {
        r += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // The lead byte carries the high bits and the length marker, and each following byte
        // carries six bits: 0xE9 encodes as C3 A9.
        r += static_cast<char>(0xC0 | (cp >> 6));
        r += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        r += static_cast<char>(0xE0 | (cp >> 12));
        r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        r += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        r += static_cast<char>(0xF0 | (cp >> 18));
        r += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        r += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return r;
}

bool readDigits(std::string_view s, std::size_t &i, std::size_t n, int &out)
{
    // Needs exactly n ASCII digits; i advances only on success, but out may hold partial digits
    // after a failure.
    if (i + n > s.size())
        return false;
    out = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const char c = s[i + k];
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    i += n;
    return true;
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string intToStr(std::int64_t value)
{
    char buf[24];
    // 24 bytes hold any int64 text: at most 19 digits and a sign.
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

bool tryStrToInt64(std::string_view s, std::int64_t &value)
{
    std::size_t i = 0;
    // Only leading spaces and tabs are skipped; a trailing blank leaves unread bytes and the call
    // fails.
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    int base = 10;
    // '$' or 0x/0X after the sign selects hexadecimal: "-$1F" reads -31.
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    const std::string_view digits = s.substr(i);
    // Rejects a second sign before the digits, as in "--5" or "0x-1".
    if (digits.empty() || digits.front() == '+' || digits.front() == '-')
        return false;
    std::uint64_t magnitude = 0;
    // The digits are read as an unsigned magnitude, so 9223372036854775808 can become INT64_MIN
    // when negative.
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size())
        return false;
    constexpr std::uint64_t maxPositive =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // A negative magnitude may reach 2^63, one more than the positive limit.
        if (magnitude > maxPositive + 1)
            return false;
        value = magnitude == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                             : -static_cast<std::int64_t>(magnitude);
    } else {
        if (magnitude > maxPositive)
            return false;
        value = static_cast<std::int64_t>(magnitude);
    }
    return true;
}

bool tryStrToInt(std::string_view s, int &value)
{
    std::int64_t v = 0;
    // Values outside the int range fail instead of wrapping.
    if (!tryStrToInt64(s, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(v);
    return true;
}

std::int64_t strToInt64(std::string_view s)
{
    std::int64_t v = 0;
    if (!tryStrToInt64(s, v))
        throw EConvertError("'" + std::string(s) + "' não é um valor inteiro válido");
    return v;
}

int strToInt(std::string_view s)
{
    int v = 0;
    if (!tryStrToInt(s, v))
        throw EConvertError("'" + std::string(s) + "' não é um valor inteiro válido");
    return v;
}

int strToIntDef(std::string_view s, int defaultValue)
{
    int v = 0;
    // Any text that does not read as an int, the empty text included, gives defaultValue.
    return tryStrToInt(s, v) ? v : defaultValue;
}

} // namespace platform
