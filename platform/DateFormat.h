#pragma once

#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

#include <string>
#include <string_view>

// Date masks and date parsing in fixed conventions (never the machine's locale).
namespace platform {

// Formats a date-time value with a date mask. Letters are case-insensitive:
//   d / dd      day (dd two digits); ddd, dddd short and long day names ("seg", "segunda-feira")
//   m / mm      month (two digits with mm), or minute when it directly follows an hour token;
//               mmm, mmmm short and long month names ("mai", "maio")
//   yy / yyyy   two- / four-digit year
//   h / hh      hour 0-23, n / nn minute, s / ss second, z / zzz milliseconds
//   '/' and ':' print settings.dateSeparator and settings.timeSeparator
//   "..." and '...' are copied without their quotes; every other character is copied.
// An empty mask prints the short date, and the long time when the value has one.
// Raises EConvertError for a value that is not a date-time (NaN, infinite, out of range).
std::string formatDateTime(std::string_view mask, TDateTime value,
                           const FormatSettings &settings = brazilianFormat());

// Reads a date, a date and time, or a time. The date is day, month and year in the order they
// appear in settings.shortDateFormat, separated by settings.dateSeparator (the year may be left
// out: the current year); a year of one or two digits is taken from the hundred years that begin
// settings.twoDigitYearCenturyWindow years before the current year. The time follows after
// blanks: hour, minute and optional second (and ".zzz" milliseconds) separated by
// settings.timeSeparator. Blanks around the text are ignored. False (value untouched) when the
// text is not such a date-time or names one that does not exist.
bool tryStrToDateTime(std::string_view text, TDateTime &value,
                      const FormatSettings &settings = brazilianFormat());
// The same, raising EConvertError ("'x' não é uma data e hora válida").
TDateTime strToDateTime(std::string_view text, const FormatSettings &settings = brazilianFormat());

} // namespace platform
