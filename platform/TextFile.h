#pragma once

#include <string>
#include <string_view>

// Reading text files written by other programs (settings, service tables, XML, templates).
namespace platform {

// Turns a file's bytes into UTF-8 text. A byte-order mark decides the encoding (UTF-8, UTF-16LE,
// UTF-16BE) and is dropped; without one, valid UTF-8 is taken as it is and anything else is read
// as Windows-1252. Unpaired UTF-16 surrogates and a dangling odd byte become U+FFFD.
std::string decodeTextBytes(std::string_view bytes);

// The whole file, as raw bytes. Raises platform::Exception naming the file when it cannot be read.
std::string readFileBytes(const std::string &path);

// decodeTextBytes(readFileBytes(path)).
std::string loadTextFile(const std::string &path);

} // namespace platform
