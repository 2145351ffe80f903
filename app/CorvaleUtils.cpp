/*
 * Checks Brazilian CPF and CNPJ numbers by their two mod-11 check digits. ValidaCpfCnpj keeps only
 * the digits and picks CPF or CNPJ by how many there are. Both then share one weighted-sum
 * routine, which recomputes the two check digits and compares them with the two characters after
 * the weighted ones.
 */
#include "app/CorvaleUtils.h"

#include "platform/Exception.h"

#include <array>
#include <cstddef>

namespace app
{

namespace
{

int digitAt(std::string_view num, std::size_t i)
{
    const char c = num[i];
    // Only the weighted positions throw on a non-digit; the two check characters are compared as
    // text below, so a non-digit there only fails the check.
    if (c < '0' || c > '9')
        throw platform::EConvertError("'" + std::string(1, c) + "' não é um valor inteiro válido");
    return c - '0';
}

int checkDigit(int sum)
{
    // Remainders 0 and 1 give 0, and any other remainder r gives 11 - r: a sum of 162 leaves 8,
    // giving 3; a sum of 23 leaves 1, giving 0.
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

// Both check digits of a number whose first `weights1.size()` digits carry the weights; the
// second sum weighs the same digits with `weights2` and adds twice the first check digit.
template <std::size_t N>
bool checkDigitsFit(std::string_view num, const std::array<int, N> &weights1,
                    const std::array<int, N> &weights2)
{
    // A short number fails before any character is read, which keeps num[N + 1] below in range.
    if (num.size() < N + 2)
        return false;
    int s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const int d = digitAt(num, i);
        s1 += d * weights1[i];
        s2 += d * weights2[i];
    }
    const int d1 = checkDigit(s1);
    // For 111.444.777-35: s1 is 162, giving 3; s2 is 198 plus 2 × 3, which is 204, leaves 6 and
    // gives 5, so "35" fits.
    const int d2 = checkDigit(s2 + 2 * d1);
    return num[N] == '0' + d1 && num[N + 1] == '0' + d2;
}

} // namespace

std::string OnlyNumber(std::string_view S)
{
    std::string digits;
    for (const char c : S)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

bool CPF(std::string_view num)
{
    return checkDigitsFit<9>(num, {10, 9, 8, 7, 6, 5, 4, 3, 2}, {11, 10, 9, 8, 7, 6, 5, 4, 3});
}

bool CNPJ(std::string_view num)
{
    return checkDigitsFit<12>(num, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2},
                              {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3});
}

bool ValidaCpfCnpj(std::string_view FCPFCNPJ)
{
    const std::string digits = OnlyNumber(FCPFCNPJ);
    if (digits.size() == 11)
        return CPF(digits);
    if (digits.size() == 14)
        return CNPJ(digits);
    return false;
}

} // namespace app
