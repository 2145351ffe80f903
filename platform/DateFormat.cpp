/*
 * Turns date-time values into text through a mask, and reads text back into them, both following a
 * FormatSettings. Formatting decodes the value once into a Formatter, then walks the mask run by
 * run, appending each token's text. Parsing trims the text and gives a Scanner cursor to scanDate,
 * then to scanTime; when no date is found it retries from the start as a time alone. Nothing may
 * follow the value that was read. A missing year, or a one- or two-digit year, depends on the
 * clock through now().
 */
#include "platform/DateFormat.h"

#include "platform/Exception.h"
#include "platform/Text.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace platform {

namespace {

constexpr std::array<const char *, 7> ShortDayNames = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
constexpr std::array<const char *, 7> LongDayNames = {
    "domingo", "segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sábado"};
constexpr std::array<const char *, 12> ShortMonthNames = {"jan", "fev", "mar", "abr", "mai", "jun",
                                                          "jul", "ago", "set", "out", "nov", "dez"};
constexpr std::array<const char *, 12> LongMonthNames = {"janeiro",  "fevereiro", "março",    "abril",
                                                         "maio",     "junho",     "julho",    "agosto",
                                                         "setembro", "outubro",   "novembro", "dezembro"};

// ASCII-only case folding: bytes outside A–Z, including the UTF-8 bytes of accented letters, come
// back unchanged.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Pads the magnitude with zeros up to `width`, then puts the sign in front: zeroPadded(7, 2) is
// "07" and zeroPadded(-5, 3) is "-005". The value is widened to 64 bits before it is negated, so
// INT_MIN does not overflow. A wider number is never cut.
std::string zeroPadded(int value, int width)
{
    std::string digits = intToStr(value < 0 ? -static_cast<std::int64_t>(value) : value);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

// The constructor decodes the value, so a NaN or out-of-range value raises before any mask is
// read. The nested runs for d-run date formats append to the same out_.
class Formatter
{
public:
    Formatter(TDateTime value, const FormatSettings &settings) : value_(value), settings_(settings)
    {
        decodeDateTime(value, date_, time_);
    }

    // Takes the mask as runs of one letter in either case, so "ddd" is one token and not "dd" plus
    // "d". A user mask starts at depth 0, and a format expanded at depth 1 is not expanded again,
    // so a format that names itself cannot loop.
    void run(std::string_view mask, int depth)
    {
        std::size_t i = 0;
        while (i < mask.size()) {
            const char c = mask[i];
            const char l = lower(c);
            std::size_t n = 1;
            while (i + n < mask.size() && lower(mask[i + n]) == l)
                ++n;
            // Copies up to the next quote of the same kind, or to the end when none closes it. The
            // run length n is ignored here.
            if (c == '"' || c == '\'') {
                const std::size_t close = mask.find(c, i + 1);
                const std::size_t end = close == std::string_view::npos ? mask.size() : close;
                out_.append(mask.substr(i + 1, end - i - 1));
                i = close == std::string_view::npos ? mask.size() : close + 1;
                continue;
            }
            switch (l) {
            // Five d's format shortDateFormat in place and six or more format longDateFormat. Day
            // names are indexed by dayOfWeek, where 1 is Sunday.
            case 'd':
                if (n == 1 || n == 2)
                    out_ += zeroPadded(date_.day, static_cast<int>(n));
                else if (n == 3)
                    out_ += ShortDayNames[static_cast<std::size_t>(dayOfWeek(value_) - 1)];
                else if (n == 4)
                    out_ += LongDayNames[static_cast<std::size_t>(dayOfWeek(value_) - 1)];
                else if (depth < 2)
                    run(n == 5 ? settings_.shortDateFormat : settings_.longDateFormat, depth + 1);
                lastWasHour_ = false;
                break;
            // Separators, quotes and other copied characters leave lastWasHour_ as it is, so in
            // "hh:mm" the mm is the minute. Any date, n, s or z token clears the flag.
            case 'm':
                if (lastWasHour_ && n <= 2)
                    out_ += zeroPadded(time_.minute, static_cast<int>(n));
                else if (n <= 2)
                    out_ += zeroPadded(date_.month, static_cast<int>(n));
                else if (n == 3)
                    out_ += ShortMonthNames[static_cast<std::size_t>(date_.month - 1)];
                else
                    out_ += LongMonthNames[static_cast<std::size_t>(date_.month - 1)];
                lastWasHour_ = false;
                break;
            // Up to two y's print the year modulo 100 in two digits, so 2025 gives "25". Three or
            // more print four digits.
            case 'y':
                out_ += n <= 2 ? zeroPadded(date_.year % 100, 2) : zeroPadded(date_.year, 4);
                lastWasHour_ = false;
                break;
            case 'h':
                out_ += zeroPadded(time_.hour, n == 1 ? 1 : 2);
                lastWasHour_ = true;
                break;
            case 'n':
                out_ += zeroPadded(time_.minute, n == 1 ? 1 : 2);
                lastWasHour_ = false;
                break;
            case 's':
                out_ += zeroPadded(time_.second, n == 1 ? 1 : 2);
                lastWasHour_ = false;
                break;
            // One or two z's print the bare milliseconds, so 7 ms is "7"; three or more pad to
            // "007".
            case 'z':
                out_ += zeroPadded(time_.millisecond, n >= 3 ? 3 : 1);
                lastWasHour_ = false;
                break;
            case '/':
                out_.append(n, settings_.dateSeparator);
                break;
            case ':':
                out_.append(n, settings_.timeSeparator);
                break;
            default:
                out_.append(mask.substr(i, n));
                break;
            }
            i += n;
        }
    }

    std::string result() const { return out_; }

private:
    TDateTime value_;
    const FormatSettings &settings_;
    DateParts date_;
    TimeParts time_;
    bool lastWasHour_ = false;
    std::string out_;
};

// A read cursor shared by scanDate and scanTime. Callers back out by saving and restoring i.
struct Scanner {
    std::string_view s;
    std::size_t i = 0;

    bool atEnd() const { return i >= s.size(); }
    void skipBlanks()
    {
        while (i < s.size() && s[i] == ' ')
            ++i;
    }
    bool take(char c)
    {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // Up to 9 digits; `digits` receives how many were read (0: nothing read).
    bool number(int &value, int &digits)
    {
        value = 0;
        digits = 0;
        // The cap of nine digits keeps value below 10^9, inside int. A tenth digit is left unread,
        // and the reads that follow then fail on it.
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 9) {
            value = value * 10 + (s[i] - '0');
            ++i;
            ++digits;
        }
        return digits > 0;
    }
};

int currentYear()
{
    return decodeDate(now()).year;
}

// Reads two or three numbers joined by the date separator, places them by the format's order and
// checks them through encodeDate. On failure it may leave sc partly advanced.
bool scanDate(Scanner &sc, const FormatSettings &settings, TDateTime &date)
{
    // The order of day, month and year in the short date format.
    std::string order;
    for (char c : settings.shortDateFormat) {
        const char l = lower(c);
        if ((l == 'd' || l == 'm' || l == 'y') && order.find(l) == std::string::npos)
            order += l;
    }
    // "dd/mm/yyyy" gives "dmy" and "mm/dd/yy" gives "mdy". A format that lacks d, m or y falls
    // back to "dmy".
    if (order.size() != 3)
        order = "dmy";

    int values[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int count = 0;
    if (!sc.number(values[0], digits[0]))
        return false;
    count = 1;
    while (count < 3) {
        // A separator with nothing after it is given back. So "25/12/" reads two numbers, and the
        // trailing "/" then fails the whole parse.
        const std::size_t save = sc.i;
        if (!sc.take(settings.dateSeparator))
            break;
        if (!sc.number(values[count], digits[count])) {
            sc.i = save;
            break;
        }
        ++count;
    }
    if (count < 2)
        return false;

    int day = 0, month = 0, year = 0, yearDigits = 0;
    if (count == 3) {
        for (int k = 0; k < 3; ++k) {
            if (order[static_cast<std::size_t>(k)] == 'd')
                day = values[k];
            else if (order[static_cast<std::size_t>(k)] == 'm')
                month = values[k];
            else
                year = values[k], yearDigits = digits[k];
        }
    } else {
        // Without a year: day and month in the order of the format.
        const bool monthFirst = order.find('m') < order.find('d');
        month = monthFirst ? values[0] : values[1];
        day = monthFirst ? values[1] : values[0];
        year = currentYear();
        yearDigits = 4;
    }
    // With a window of 50 in 2025 the base is 1975: "30" becomes 1930, which is below the base, so
    // it turns into 2030, while "80" stays 1980. A year typed with three or more digits is taken
    // as written.
    if (yearDigits <= 2) {
        const int base = currentYear() - settings.twoDigitYearCenturyWindow;
        year += base / 100 * 100;
        if (settings.twoDigitYearCenturyWindow > 0 && year < base)
            year += 100;
    }
    // A date that does not exist, such as 31/02, becomes a plain false.
    try {
        date = encodeDate(year, month, day);
    } catch (const EConvertError &) {
        return false;
    }
    return true;
}

bool scanTime(Scanner &sc, const FormatSettings &settings, TDateTime &time)
{
    int hour = 0, minute = 0, second = 0, ms = 0, digits = 0;
    if (!sc.number(hour, digits) || !sc.take(settings.timeSeparator) || !sc.number(minute, digits))
        return false;
    if (sc.take(settings.timeSeparator)) {
        if (!sc.number(second, digits))
            return false;
        // The milliseconds are a decimal fraction: ".5" is 500 and ".05" is 50. More than three
        // digits is rejected.
        if (sc.take('.')) {
            if (!sc.number(ms, digits) || digits > 3)
                return false;
            for (int k = digits; k < 3; ++k)
                ms *= 10;
        }
    }
    try {
        time = encodeTime(hour, minute, second, ms);
    } catch (const EConvertError &) {
        return false;
    }
    return true;
}

} // namespace

std::string formatDateTime(std::string_view mask, TDateTime value, const FormatSettings &settings)
{
    Formatter f(value, settings);
    if (mask.empty()) {
        // Depth 1 lets a d-run inside the short date format expand once. The blank and the long
        // time are added only for a nonzero time.
        f.run(settings.shortDateFormat, 1);
        const TimeParts t = decodeTime(value);
        if (t.hour || t.minute || t.second || t.millisecond) {
            f.run(" ", 1);
            f.run(settings.longTimeFormat, 1);
        }
    } else {
        f.run(mask, 0);
    }
    return f.result();
}

bool tryStrToDateTime(std::string_view text, TDateTime &value, const FormatSettings &settings)
{
    std::size_t b = 0;
    std::size_t e = text.size();
    // Trimming treats every byte up to the space, control characters included, as blank. Between
    // the date and the time only spaces are skipped.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    Scanner sc{text.substr(b, e - b)};
    if (sc.atEnd())
        return false;

    TDateTime date = 0;
    TDateTime time = 0;
    if (scanDate(sc, settings, date)) {
        if (!sc.atEnd()) {
            sc.skipBlanks();
            if (!scanTime(sc, settings, time))
                return false;
        }
    } else {
        // scanDate may have taken digits before it failed, so the time is read from the start.
        sc.i = 0;
        if (!scanTime(sc, settings, time))
            return false;
    }
    sc.skipBlanks();
    if (!sc.atEnd())
        return false;
    // Before 1899-12-30 the time is subtracted, so the fraction still reads as the time of day:
    // day -1 at 06:00 is -1.25. value is written only here, on success.
    value = date >= 0 ? date + time : date - time;
    return true;
}

TDateTime strToDateTime(std::string_view text, const FormatSettings &settings)
{
    TDateTime v = 0;
    if (!tryStrToDateTime(text, v, settings))
        throw EConvertError("'" + std::string(text) + "' não é uma data e hora válida");
    return v;
}

} // namespace platform
