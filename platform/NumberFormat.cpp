/*
 * Formats doubles through number masks, prints them in a general form, rounds them by their
 * decimal value, and reads numbers typed with a configurable decimal separator. A masked value
 * takes this path: decimalOf turns the double into its shortest exact decimal digits, and
 * splitSections and shapeOf read the mask. Then roundTo rounds the digits to the section's number
 * of decimals, and applySection walks the section one character at a time, placing digits,
 * separators and literals. Working on digit strings, not on double arithmetic, keeps rounding on
 * the decimal value the user sees. Parsing rebuilds an ASCII number with '.' and leaves the
 * conversion to std::from_chars.
 */
#include "platform/NumberFormat.h"

#include "platform/Exception.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// A number as decimal digits: integer digits without leading zeros, fraction digits.
struct Decimal {
    // Set from the sign bit, so -0.0 counts as negative here too; callers drop the sign when the
    // digits are all zero.
    bool negative = false;
    // Empty for a magnitude below 1: 0.5 has integer "" and fraction "5".
    std::string integer;
    std::string fraction;
};

Decimal decimalOf(double value)
{
    Decimal d;
    d.negative = std::signbit(value);
    // The shortest fixed text that reads back as the same double: the value the user meant.
    std::vector<char> buf(1200);
    // Only the magnitude is printed; the sign is already in d.negative, so the text never starts
    // with '-'.
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value), std::chars_format::fixed);
    const std::string_view text(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
    const std::size_t point = text.find('.');
    d.integer = std::string(text.substr(0, point));
    if (point != std::string_view::npos)
        d.fraction = std::string(text.substr(point + 1));
    // Leading zeros go: 0.25 prints as "0.25" and leaves integer "", which isZero and the carry in
    // roundTo rely on.
    const std::size_t nz = d.integer.find_first_not_of('0');
    d.integer = nz == std::string::npos ? std::string() : d.integer.substr(nz);
    return d;
}

// Rounds to `decimals` fraction digits, halves away from zero; the fraction gets exactly that
// many digits.
void roundTo(Decimal &d, std::size_t decimals)
{
    // With no more digits than asked, the fraction is padded with zeros and not rounded: 2.5 to
    // two decimals gives fraction "50".
    if (d.fraction.size() <= decimals) {
        d.fraction.append(decimals - d.fraction.size(), '0');
        return;
    }
    // Only the first dropped digit decides, which holds because the fraction is the shortest exact
    // text: 2.675 to two decimals looks at '5' and rounds up.
    const bool up = d.fraction[decimals] >= '5';
    d.fraction.resize(decimals);
    if (!up)
        return;
    // The carry runs from the right over the integer and fraction digits as one string: 9.96 to
    // one decimal gives "99", both 9s become 0, and the loop ends with k at 0.
    std::string digits = d.integer + d.fraction;
    std::size_t k = digits.size();
    while (k > 0) {
        --k;
        if (digits[k] == '9') {
            digits[k] = '0';
        } else {
            ++digits[k];
            break;
        }
    }
    // A carry out of the leftmost digit needs a new leading 1: "00" becomes "100", which gives
    // integer "10" and fraction "0". The string is empty when decimals is 0 and the integer is "",
    // as with 0.6 to no decimals, which becomes 1.
    if (digits.empty() || (k == 0 && digits[0] == '0'))
        digits.insert(digits.begin(), '1');
    // The digits are split again at the same fraction length; the integer part may have gained a
    // digit.
    d.integer = digits.substr(0, digits.size() - decimals);
    d.fraction = digits.substr(digits.size() - decimals);
    const std::size_t nz = d.integer.find_first_not_of('0');
    d.integer = nz == std::string::npos ? std::string() : d.integer.substr(nz);
}

bool isZero(const Decimal &d)
{
    // Zero after rounding means no integer digits and only zeros in the fraction; this test
    // decides whether the sign or the zero section is used.
    return d.integer.empty() && d.fraction.find_first_not_of('0') == std::string::npos;
}

// One section of a mask, split at ';' outside quotes.
std::vector<std::string_view> splitSections(std::string_view mask)
{
    // At most three sections: after two splits, any further ';' stays in the last section, and a
    // quoted ';' never splits.
    std::vector<std::string_view> sections;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const char c = mask[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';' && sections.size() < 2) {
            sections.push_back(mask.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(mask.substr(start));
    return sections;
}

// For "###,##0.00": integerPlaces 6, firstIntegerZero 5, fractionPlaces 2, lastFractionZero 1,
// grouping true.
struct MaskShape {
    std::size_t pointAt = std::string_view::npos; // index of the decimal point in the section
    int integerPlaces = 0;
    int firstIntegerZero = -1; // placeholder index of the first '0' before the point
    int fractionPlaces = 0;
    int lastFractionZero = -1; // placeholder index of the last '0' after the point
    bool grouping = false;
};

MaskShape shapeOf(std::string_view section)
{
    MaskShape s;
    // Quoted text is skipped entirely, so digits or a '.' inside quotes are not placeholders.
    char quote = 0;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '.' && s.pointAt == std::string_view::npos) {
            s.pointAt = i;
        } else if (c == '0' || c == '#') {
            if (s.pointAt == std::string_view::npos) {
                if (c == '0' && s.firstIntegerZero < 0)
                    s.firstIntegerZero = s.integerPlaces;
                ++s.integerPlaces;
            } else {
                if (c == '0')
                    s.lastFractionZero = s.fractionPlaces;
                ++s.fractionPlaces;
            }
        } else if (c == ',' && s.pointAt == std::string_view::npos) {
            // A ',' after the point does not switch on grouping; it is printed as a literal.
            s.grouping = true;
        }
    }
    return s;
}

std::string applySection(const Decimal &number, std::string_view section, const MaskShape &shape,
                         const FormatSettings &settings)
{
    std::string digits = number.integer;
    // Every placeholder from the first '0' up to the point must print. With ',' as separator,
    // "#0.00" keeps at least one integer digit, so 0.5 prints "0,50", while "#.00" prints ",50".
    const int minimumDigits = shape.firstIntegerZero < 0 ? 0 : shape.integerPlaces - shape.firstIntegerZero;
    if (static_cast<int>(digits.size()) < minimumDigits)
        digits.insert(0, static_cast<std::size_t>(minimumDigits) - digits.size(), '0');
    std::string fraction = number.fraction;
    // Trailing zeros may be cut only after the last '0' placeholder: "0.0#" on 1.5 keeps fraction
    // "5" and prints "1,5", while "0.##" on 2 prints "2" with no separator.
    const std::size_t keepFraction = static_cast<std::size_t>(shape.lastFractionZero + 1);
    while (fraction.size() > keepFraction && fraction.back() == '0')
        fraction.pop_back();

    const int totalDigits = static_cast<int>(digits.size());
    std::string out;
    bool digitWritten = false;
    // fromRight counts integer digits from the units digit, which is 0. A separator follows each
    // digit whose place is a nonzero multiple of three, so 1234567 grouped with '.' reads
    // 1.234.567.
    auto writeDigit = [&](int fromRight) {
        out += digits[static_cast<std::size_t>(totalDigits - 1 - fromRight)];
        digitWritten = true;
        if (shape.grouping && fromRight > 0 && fromRight % 3 == 0)
            out += settings.thousandSeparator;
    };
    // Digits that have no placeholder of their own go where the integer part begins.
    auto writeExcess = [&]() {
        // Writes the digits beyond the count of integer placeholders, leftmost first. "#0.00" on
        // 1234.5 writes "12" here, the two placeholders write "3" and "4", and the result is
        // "1234,50".
        for (int r = totalDigits - 1; r >= shape.integerPlaces; --r)
            writeDigit(r);
    };

    int integerPlace = 0;
    int fractionPlace = 0;
    char quote = 0;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        // Characters before the point, or every character when the section has no point, belong to
        // the integer part.
        const bool beforePoint = shape.pointAt == std::string_view::npos || i < shape.pointAt;
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (i == shape.pointAt) {
            // A section with no integer placeholder, such as ".00", prints the whole integer part
            // just before the point.
            if (shape.integerPlaces == 0)
                writeExcess();
            if (!fraction.empty())
                out += settings.decimalSeparator;
        } else if ((c == '0' || c == '#') && beforePoint) {
            if (integerPlace == 0)
                writeExcess();
            const int fromRight = shape.integerPlaces - 1 - integerPlace;
            // A placeholder to the left of the number's digits prints nothing; the padding zeros
            // for '0' placeholders are already in digits.
            if (fromRight < totalDigits)
                writeDigit(fromRight);
            ++integerPlace;
        } else if (c == '0' || c == '#') {
            // The fraction digits are already rounded to fractionPlaces and trimmed, so a '#' with
            // no digit left prints nothing.
            if (static_cast<std::size_t>(fractionPlace) < fraction.size())
                out += fraction[static_cast<std::size_t>(fractionPlace)];
            ++fractionPlace;
        } else if (c == ',' && beforePoint) {
            // Grouping marker: it only switches grouping on.
        } else if (beforePoint && integerPlace > 0 && !digitWritten) {
            // A literal among integer placeholders that printed nothing yet stays out, so "#-##"
            // does not print a lone "-" for a short number.
        } else {
            out += c;
        }
    }
    // With neither integer placeholders nor a point, the digits have had no place yet, so they go
    // at the end.
    if (shape.integerPlaces == 0 && shape.pointAt == std::string_view::npos)
        writeExcess();
    return out;
}

} // namespace

std::string formatFloat(double value, std::string_view mask, const FormatSettings &settings)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    if (mask.empty())
        return formatFloatGeneral(value, settings);

    // splitSections always pushes a final section, so sections[0] exists even for a mask with no
    // ';'.
    const std::vector<std::string_view> sections = splitSections(mask);
    std::string_view section = sections[0];
    Decimal number = decimalOf(value);
    MaskShape shape = shapeOf(section);
    // Rounding with the first section's decimals decides the sign: -0.004 with "0.00" rounds to
    // zero and prints "0,00" with no '-'.
    roundTo(number, static_cast<std::size_t>(shape.fractionPlaces));
    bool sign = number.negative && !isZero(number);

    // Switching sections reads the shape again and rounds afresh from the value, since the other
    // section may ask for a different number of decimals.
    auto useSection = [&](std::string_view other) {
        section = other;
        shape = shapeOf(section);
        number = decimalOf(value);
        roundTo(number, static_cast<std::size_t>(shape.fractionPlaces));
    };
    // The negative section prints the magnitude with no sign; an empty negative section, as in
    // "0.00;;zero", keeps the first section and the '-'.
    if (sign && sections.size() > 1 && !sections[1].empty()) {
        useSection(sections[1]);
        sign = false;
    }
    // This test runs after the negative switch, so a value that rounds to zero only with the
    // negative section's decimals also takes the zero section.
    if (isZero(number) && sections.size() > 2 && !sections[2].empty()) {
        useSection(sections[2]);
        sign = false;
    }
    std::string out = applySection(number, section, shape, settings);
    return sign ? "-" + out : out;
}

std::string formatFloatGeneral(double value, const FormatSettings &settings)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    char buf[64];
    // Fifteen significant digits in the printf %g style: trailing zeros are dropped, and an
    // exponent is used below 1e-4 or from 1e15 upward, so 1e20 gives "1e+20".
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string text(buf, res.ptr);
    std::string mantissa = text;
    std::string exponent;
    if (const std::size_t e = text.find('e'); e != std::string::npos) {
        mantissa = text.substr(0, e);
        std::string_view exp = std::string_view(text).substr(e + 1);
        const bool negative = !exp.empty() && exp.front() == '-';
        if (!exp.empty() && (exp.front() == '-' || exp.front() == '+'))
            exp.remove_prefix(1);
        // Leading zeros of the exponent go but one digit stays: "e-07" becomes "E-7", and "e+20"
        // becomes "E20".
        while (exp.size() > 1 && exp.front() == '0')
            exp.remove_prefix(1);
        exponent = std::string("E") + (negative ? "-" : "") + std::string(exp);
    }
    // Only the mantissa can hold '.', so replacing it there applies the configured decimal
    // separator.
    for (char &c : mantissa)
        if (c == '.')
            c = settings.decimalSeparator;
    return mantissa + exponent;
}

double roundDecimal(double value, int decimals)
{
    if (!std::isfinite(value) || decimals < 0)
        return value;
    Decimal d = decimalOf(value);
    roundTo(d, static_cast<std::size_t>(decimals));
    // The trailing "0" keeps a digit after '.' when decimals is 0: 2.5 rounded to no decimals
    // reads back from "3.0".
    const std::string text =
        (d.negative ? "-" : "") + (d.integer.empty() ? "0" : d.integer) + "." + d.fraction + "0";
    double r = 0;
    std::from_chars(text.data(), text.data() + text.size(), r);
    return r;
}

bool tryStrToFloat(std::string_view text, double &value, const FormatSettings &settings)
{
    std::size_t b = 0;
    std::size_t e = text.size();
    // Every byte up to space, control characters included, counts as blank.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    const std::string_view s = text.substr(b, e - b);

    std::string ascii;
    std::size_t i = 0;
    // A '+' is accepted but not copied, so the rebuilt text carries only a '-' sign.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-')
            ascii += '-';
        ++i;
    }
    bool anyDigit = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ascii += s[i++];
        anyDigit = true;
    }
    // Only settings.decimalSeparator marks the fraction, and it is turned into '.' for from_chars.
    // Under ',' settings, "1.234" stops at the '.' and fails the end check, since thousands
    // separators are not read.
    if (i < s.size() && s[i] == settings.decimalSeparator) {
        ascii += '.';
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ascii += s[i++];
            anyDigit = true;
        }
    }
    // Digits on one side of the separator are enough: ",5" and "5," pass, while a lone sign or
    // separator does not.
    if (!anyDigit)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ascii += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ascii += s[i++];
        bool expDigit = false;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ascii += s[i++];
            expDigit = true;
        }
        // An exponent mark must carry digits; "1E" is rejected, not read as 1.
        if (!expDigit)
            return false;
    }
    if (i != s.size())
        return false;
    double result = 0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), result);
    // A magnitude outside the double range makes from_chars report an error, so the call fails and
    // value keeps its old content.
    if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size())
        return false;
    value = result;
    return true;
}

double strToFloat(std::string_view text, const FormatSettings &settings)
{
    double v = 0;
    if (!tryStrToFloat(text, v, settings))
        throw EConvertError("'" + std::string(text) + "' não é um valor de ponto flutuante válido");
    return v;
}

} // namespace platform
