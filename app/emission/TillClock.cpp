#include "app/emission/TillClock.h"

#include <ctime>

namespace app
{

platform::TDateTime brasiliaTime(platform::TDateTime tillClock)
{
    if (tillClock == 0)
        return 0;
    platform::DateParts date;
    platform::TimeParts time;
    platform::decodeDateTime(tillClock, date, time);
    // The machine's offset from UTC at that moment (summer time included), as its zone says.
    std::tm local{};
    local.tm_year = date.year - 1900;
    local.tm_mon = date.month - 1;
    local.tm_mday = date.day;
    local.tm_hour = time.hour;
    local.tm_min = time.minute;
    local.tm_sec = time.second;
    local.tm_isdst = -1;
    if (std::mktime(&local) == static_cast<std::time_t>(-1))
        return tillClock;
    constexpr double brasiliaOffsetHours = -3;
    return tillClock - static_cast<double>(local.tm_gmtoff) / 86400.0 + brasiliaOffsetHours / 24.0;
}

} // namespace app
