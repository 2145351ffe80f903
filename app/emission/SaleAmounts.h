#pragma once

#include "platform/Currency.h"

#include <cstdint>
#include <string>

// The sale screen's amounts are doubles, as the screen shows them; every sum, difference and
// product of them is worked out exactly in ten-thousandths and every comparison is made in
// rounded cents, so that 0,10 + 0,20 is 0,30 and a sale paid to the cent closes with no change.
namespace app
{

// How the sale screen writes amounts: the sale total, item totals and looked-up prices, and
// the prices and payment amounts the cashier edited.
inline constexpr const char *FormatValor = "###,###,##0.00";
inline constexpr const char *FormatValorLongo = "###,###,###,##0.00";

// `amount` in the Brazilian form of the mask ("2.345,67").
std::string formatAmount(double amount, const char *mask = FormatValor);

// Exact arithmetic on amounts. An amount or a result beyond what the fixed-point type holds
// raises platform::EConvertError instead of wrapping around.
platform::Currency toCurrency(double amount);
platform::Currency addCurrency(platform::Currency a, platform::Currency b);
platform::Currency multiplyCurrency(platform::Currency amount, std::int64_t quantity);
double addAmounts(double a, double b);
double subtractAmounts(double a, double b);
double multiplyAmount(double amount, std::int64_t quantity);

// How an amount exactly half-way between two cents rounds. The screen's masks round halves away
// from zero; the payment page rounds them to the even cent.
enum class Halves { AwayFromZero, ToEven };

// The amount in whole cents, rounded by its decimal value (to the ten-thousandth first).
std::int64_t roundedCents(double amount, Halves halves = Halves::AwayFromZero);
std::int64_t roundedCents(platform::Currency amount, Halves halves = Halves::AwayFromZero);
// -1, 0 or 1 as `a` is below, equal to or above `b`, both rounded to cents.
int compareCents(double a, double b, Halves halves = Halves::AwayFromZero);

} // namespace app
