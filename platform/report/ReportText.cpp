/*
 * Byte-level text helpers: ASCII-only case folding, trimming, UTF-8-aware cutting by character
 * count, and reading a number with either decimal mark.
 */
#include "platform/report/ReportText.h"

#include <charconv>
#include <cmath>

namespace platform::report::text
{

namespace
{
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = lower(c);
    return out;
}

std::string_view trim(std::string_view s)
{
    // Every byte up to the space, control bytes included, counts as blank; bytes from 0x80 up
    // stay, so a UTF-8 character is never trimmed.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

std::string_view firstCharacters(std::string_view s, int count)
{
    if (count <= 0)
        return {};
    std::size_t i = 0;
    int seen = 0;
    while (i < s.size()) {
        // Only a lead byte starts a character; continuation bytes (10xxxxxx) belong to it.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // For "ação" with count 2: 'a' and the lead byte of 'ç' raise seen to 2, the
            // continuation byte is passed over, and the lead byte of 'ã' stops the loop, giving
            // "aç" in 3 bytes.
            if (seen == count)
                break;
            ++seen;
        }
        ++i;
    }
    return s.substr(0, i);
}

bool parseNumber(std::string_view s, double &value)
{
    std::string copy(trim(s));
    for (char &c : copy)
        if (c == ',')
            c = '.';
    if (copy.empty())
        return false;
    const char *first = copy.data();
    // from_chars refuses a leading '+', so it is skipped here: "+1,5" reads as 1.5, while "12abc"
    // fails because the parse must reach the end.
    if (*first == '+')
        ++first;
    auto result = std::from_chars(first, copy.data() + copy.size(), value);
    return result.ec == std::errc() && result.ptr == copy.data() + copy.size();
}

} // namespace platform::report::text
