#pragma once

#include <string>

// Values as templates print them, through the toolkit's Brazilian number and date formats.
namespace platform::report
{

// "[Dataset.Field|#,##0.00]" on a number.
std::string formatNumberMask(double value, const std::string &mask);
// "[Dataset.Field|dd/mm/yyyy]" on a date-time; with an empty mask the date, and the time when
// there is one. 0 (no date) prints as nothing.
std::string formatDateMask(double value, const std::string &mask);
// A number printed without a mask: "1234,5".
std::string formatPlainNumber(double value);

} // namespace platform::report
