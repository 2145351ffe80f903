#pragma once

#include <string>

// The bridge from template masks ("[Dataset.Field|mask]") to the toolkit's Brazilian formats.
namespace platform::report {

std::string formatNumberMask(double value, const std::string &mask);
std::string formatDateMask(double value, const std::string &mask);

} // namespace platform::report
