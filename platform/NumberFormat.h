#pragma once

#include "platform/FormatSettings.h"

#include <string>
#include <string_view>

// Number masks and number parsing in fixed conventions (never the machine's locale).
namespace platform {

// Formats `value` with a number mask such as ",0.00", "0.0000", "###,###,##0.00" or "#0.00":
// - '0' is a digit always printed (0 when missing), '#' a digit printed only when significant;
// - the first '.' is the decimal point, printed as settings.decimalSeparator (and left out when
//   no decimal digit is printed);
// - a ',' anywhere before the point groups the integer part in threes with
//   settings.thousandSeparator;
// - the count of '0'/'#' after the point is the number of decimals: the decimal value of the
//   number (its shortest exact text, so 2.675 is 2.675 and not 2.67499...) is rounded to them,
//   halves away from zero; trailing '#' decimals are dropped when zero;
// - text between quotes ("..." or '...') and any other character is copied as it stands;
// - up to three sections separated by ';' serve positive, negative (printed without a sign) and
//   zero values; without a negative section a negative value gets '-' in front. A value that
//   rounds to zero is printed without a sign.
// An empty mask gives formatFloatGeneral. NaN and infinities give "NAN", "INF", "-INF".
std::string formatFloat(double value, std::string_view mask,
                        const FormatSettings &settings = brazilianFormat());

// The general form: at most 15 significant digits, no needless trailing zeros, an exponent
// ("1E20", "1E-7") only for very large or very small magnitudes.
std::string formatFloatGeneral(double value, const FormatSettings &settings = brazilianFormat());

// `value` rounded to `decimals` decimals by its decimal value, halves away from zero
// (roundDecimal(2.675, 2) is 2.68, roundDecimal(-1.005, 2) is -1.01).
double roundDecimal(double value, int decimals);

// Reads a number written with settings.decimalSeparator: blanks around it, an optional sign,
// digits with at most one decimal separator, an optional exponent (E, sign, digits). No thousands
// separators. False (value untouched) for anything else, or a magnitude a double cannot hold.
bool tryStrToFloat(std::string_view text, double &value, const FormatSettings &settings = brazilianFormat());
// The same, raising EConvertError ("'x' não é um valor de ponto flutuante válido").
double strToFloat(std::string_view text, const FormatSettings &settings = brazilianFormat());

} // namespace platform
