#pragma once

#include <string>

// The Brazilian conventions every number, amount and date of the system is shown and read in.
// They are fixed: the machine's locale is never consulted.
namespace platform {

struct FormatSettings {
    std::string currencyString = "R$";
    unsigned char currencyFormat = 2; // "R$ 1,00": symbol, blank, amount
    unsigned char negCurrFormat = 9;  // "-R$ 1,00"
    char thousandSeparator = '.';
    char decimalSeparator = ',';
    unsigned char currencyDecimals = 2;
    char dateSeparator = '/';
    std::string shortDateFormat = "dd/mm/yyyy";
    std::string longDateFormat = "dddd, d' de 'mmmm' de 'yyyy";
    char timeSeparator = ':';
    std::string timeAMString = "";
    std::string timePMString = "";
    std::string shortTimeFormat = "hh:nn";
    std::string longTimeFormat = "hh:nn:ss";
    // A two-digit year is read in the hundred years that begin this many years before now.
    unsigned short twoDigitYearCenturyWindow = 50;
    char listSeparator = ';';
};

// The shared, read-only Brazilian settings.
const FormatSettings &brazilianFormat();

} // namespace platform
