#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// The general exception type: every named exception of the system derives from it.
// Messages are Portuguese UTF-8 texts, kept byte for byte.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string &message) : std::runtime_error(message) {}
};

// A value could not be converted (a text that is not a number, a date that does not exist,
// a double that does not fit a fixed-point amount).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

} // namespace platform
