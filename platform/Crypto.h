#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform
{

// MD5 of the bytes as 32 lower-case hexadecimal digits (the digest header, the password hash).
std::string md5Hex(std::string_view bytes);

// SHA-1 digest of the bytes: 20 raw bytes (the NFC-e QR-code hash).
std::string sha1(std::string_view bytes);

// The bytes as lower-case hexadecimal digits, two per byte.
std::string hexText(std::string_view bytes);

// `count` bytes from the system's cryptographic random source, for identifiers that must never
// repeat between runs or machines. Raises platform::Exception when the source fails.
std::string randomBytes(std::size_t count);

// Standard Base64 (RFC 4648, with padding, no line breaks).
std::string base64Encode(std::string_view bytes);

// The bytes of a Base64 text (padding optional; blanks and line breaks are skipped). Raises
// platform::EConvertError for any other character or a length no encoder produces.
std::string base64Decode(std::string_view text);

} // namespace platform
