#pragma once

#include <compare>
#include <cstdint>

namespace platform {

// A fixed-point amount of money: a signed 64-bit count of ten-thousandths (four decimals).
// Amounts stay integers from the wire to the screen; doubles enter and leave through
// fromDouble/toDouble only.
class Currency {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;

    // The amount of `units` ten-thousandths (fromUnits(12345) is 1,2345).
    static constexpr Currency fromUnits(std::int64_t units) { return Currency(units); }
    // Rounds to the nearest ten-thousandth (ties to even, as the FPU does); NaN, infinity or a
    // value outside the range raises EConvertError.
    static Currency fromDouble(double value);

    constexpr std::int64_t units() const { return units_; }
    double toDouble() const { return static_cast<double>(units_) / Scale; }

    constexpr Currency operator-() const { return Currency(-units_); }
    constexpr Currency &operator+=(Currency other) { units_ += other.units_; return *this; }
    constexpr Currency &operator-=(Currency other) { units_ -= other.units_; return *this; }
    friend constexpr Currency operator+(Currency a, Currency b) { return a += b; }
    friend constexpr Currency operator-(Currency a, Currency b) { return a -= b; }
    friend constexpr auto operator<=>(Currency, Currency) = default;

private:
    constexpr explicit Currency(std::int64_t units) : units_(units) {}
    std::int64_t units_ = 0;
};

} // namespace platform
