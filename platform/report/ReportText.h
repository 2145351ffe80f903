#pragma once

#include <string>
#include <string_view>

// Small text helpers the report engine shares between its files.
namespace platform::report::text
{

// ASCII letters fold; every other byte compares as it is.
bool equalsIgnoreCase(std::string_view a, std::string_view b);
std::string lowerAscii(std::string_view s);
std::string_view trim(std::string_view s);

// The first `count` characters of a UTF-8 text, never ending inside a multi-byte sequence.
std::string_view firstCharacters(std::string_view s, int count);

// Reads "12.5" or "12,5" (no thousands separators); false when the whole text is not a number.
bool parseNumber(std::string_view s, double &value);

} // namespace platform::report::text
