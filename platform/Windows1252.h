#pragma once

#include <string>
#include <string_view>

// The single-byte code page of the shops' Windows machines, which the original used for every
// byte-oriented text (files without a BOM, hexadecimal and scrambled data, entity steps).
namespace platform {

// A text whose bytes are single characters (Windows-1252, or raw bytes), as opposed to a
// UTF-8 std::string. The alias documents which one a signature takes.
using ByteText = std::string;

// Every byte becomes its character. The five bytes that Windows-1252 leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same value, as Windows does, so
// all 256 bytes survive a round trip.
std::string windows1252ToUtf8(std::string_view bytes);

// Every character that Windows-1252 holds becomes its byte; any other character (and any
// malformed UTF-8 byte) becomes `replacement`.
ByteText utf8ToWindows1252(std::string_view utf8, char replacement = '?');

// The character of one byte, as UTF-8.
std::string windows1252Char(unsigned char byte);

} // namespace platform
