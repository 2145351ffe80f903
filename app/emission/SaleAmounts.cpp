/*
 * Converts the sale screen's double amounts to fixed-point Currency, with a range check before
 * conversion and an overflow check on each integer sum or product, then turns the results back
 * into doubles. Rounding to cents works on the integer units, so a half is decided on exact
 * ten-thousandths rather than on binary fractions.
 */
#include "app/emission/SaleAmounts.h"

#include "platform/Exception.h"
#include "platform/NumberFormat.h"

#include <cmath>

namespace app
{

namespace
{

[[noreturn]] void outOfRange()
{
    throw platform::EConvertError("O valor excede o limite permitido para a venda.");
}

} // namespace

std::string formatAmount(double amount, const char *mask)
{
    return platform::formatFloat(amount, mask);
}

platform::Currency toCurrency(double amount)
{
    // 9.2e14 times 10000 units is 9.2e18, just below the int64 limit of about 9.22e18, so any
    // amount that passes this check fits.
    if (!std::isfinite(amount) || std::fabs(amount) >= 9.2e14)
        outOfRange();
    return platform::Currency::fromDouble(amount);
}

platform::Currency addCurrency(platform::Currency a, platform::Currency b)
{
    std::int64_t units = 0;
    if (__builtin_add_overflow(a.units(), b.units(), &units))
        outOfRange();
    return platform::Currency::fromUnits(units);
}

platform::Currency multiplyCurrency(platform::Currency amount, std::int64_t quantity)
{
    std::int64_t units = 0;
    if (__builtin_mul_overflow(amount.units(), quantity, &units))
        outOfRange();
    return platform::Currency::fromUnits(units);
}

double addAmounts(double a, double b)
{
    return addCurrency(toCurrency(a), toCurrency(b)).toDouble();
}

double subtractAmounts(double a, double b)
{
    return addCurrency(toCurrency(a), -toCurrency(b)).toDouble();
}

double multiplyAmount(double amount, std::int64_t quantity)
{
    return multiplyCurrency(toCurrency(amount), quantity).toDouble();
}

std::int64_t roundedCents(double amount, Halves halves)
{
    return roundedCents(toCurrency(amount), halves);
}

std::int64_t roundedCents(platform::Currency amount, Halves halves)
{
    const std::int64_t units = amount.units();
    std::int64_t cents = units / 100;
    const std::int64_t rest = units % 100; // carries the sign of units
    const std::int64_t half = rest < 0 ? -rest : rest;
    // Example: units 12350 (1,2350) give cents 123 and half 50. Away from zero this gives 124, and
    // to even it also gives 124 because 123 is odd. Units 12250 to even stay at 122.
    const bool up = half > 50 || (half == 50 && (halves == Halves::AwayFromZero || cents % 2 != 0));
    if (up)
        cents += units < 0 ? -1 : 1;
    return cents;
}

int compareCents(double a, double b, Halves halves)
{
    const std::int64_t x = roundedCents(a, halves), y = roundedCents(b, halves);
    return x < y ? -1 : x > y ? 1 : 0;
}

} // namespace app
