/*
 * Converts between single Windows-1252 bytes and UTF-8. Bytes below 0x80 and from 0xA0 up keep
 * their value as their code point, as in Latin-1; only 0x80-0x9F go through HighControls, and
 * byteOf reverses that with a search of the same table.
 */
#include "platform/Windows1252.h"

#include "platform/Text.h"

namespace platform {

namespace {

// 0x80-0x9F, the only range where Windows-1252 differs from Latin-1.
constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t codePointOf(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return HighControls[byte - 0x80];
    return byte;
}

// -1 when the code point has no byte.
int byteOf(char32_t cp)
{
    // Any other code point, 0x80-0x9F included, resolves only through the table search below.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    for (int k = 0; k < 32; ++k)
        if (HighControls[k] == cp)
            return 0x80 + k;
    return -1;
}

} // namespace

std::string windows1252Char(unsigned char byte)
{
    return utf8Encode(codePointOf(byte));
}

std::string windows1252ToUtf8(std::string_view bytes)
{
    std::string r;
    r.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            r += c;
        else
            r += utf8Encode(codePointOf(b));
    }
    return r;
}

ByteText utf8ToWindows1252(std::string_view utf8, char replacement)
{
    ByteText r;
    r.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t start = i;
        const char32_t cp = utf8Next(utf8, i);
        // utf8Next reports malformed input as U+FFFD after one byte, while a real U+FFFD in the
        // text takes three bytes, so the step width separates the two cases.
        const bool malformed = cp == U'\uFFFD' && i - start == 1;
        const int b = malformed ? -1 : byteOf(cp);
        r += b < 0 ? replacement : static_cast<char>(b);
    }
    return r;
}

} // namespace platform
