#pragma once

namespace platform {

// A date-time value: days since 1899-12-30 with the time of day as the fraction; 0 means none.
using TDateTime = double;

struct DateParts {
    int year = 0, month = 0, day = 0;
};

struct TimeParts {
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Raise EConvertError for a date or time that does not exist.
TDateTime encodeDate(int year, int month, int day);
TDateTime encodeTime(int hour, int minute, int second, int millisecond = 0);
TDateTime encodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond = 0);

// Decoding rounds to whole milliseconds first, so 14:22:31 never comes back as 14:22:30.999.
void decodeDateTime(TDateTime value, DateParts &date, TimeParts &time);
DateParts decodeDate(TDateTime value);
TimeParts decodeTime(TDateTime value);

bool isLeapYear(int year);
int daysInMonth(int year, int month);
// 1 = Sunday ... 7 = Saturday.
int dayOfWeek(TDateTime value);

// The machine's local wall-clock time.
TDateTime now();

} // namespace platform
