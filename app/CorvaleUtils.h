#pragma once

#include <string>
#include <string_view>

// The application's own document checks on what the cashier types (CPF and CNPJ check digits),
// apart from the fiscal toolkit's validator.
namespace app
{

// The characters "0" to "9" of the text, in order; empty when there is none.
std::string OnlyNumber(std::string_view S);

// The check digits of a CPF given as digits: false for fewer than 11 characters; characters
// after the 11th are not looked at. A non-digit among the first nine raises
// platform::EConvertError.
bool CPF(std::string_view num);
// The same for a CNPJ: 14 characters, the first twelve weighted, characters 13 and 14 checked.
bool CNPJ(std::string_view num);

// A CPF of 11 digits or a CNPJ of 14 whose check digits fit, whatever punctuation surrounds
// the digits; any other number of digits is no document.
bool ValidaCpfCnpj(std::string_view FCPFCNPJ);

} // namespace app
