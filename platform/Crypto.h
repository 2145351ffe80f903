#pragma once

#include <string>
#include <string_view>

namespace platform {

// MD5 of the bytes as 32 lower-case hexadecimal digits (the digest header, the password hash).
std::string md5Hex(std::string_view bytes);

// Standard Base64 (RFC 4648, with padding, no line breaks).
std::string base64Encode(std::string_view bytes);

} // namespace platform
