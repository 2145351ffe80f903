#include "platform/Currency.h"

#include "platform/Exception.h"

#include <cmath>

namespace platform {

Currency Currency::fromDouble(double value)
{
    const double scaled = std::nearbyint(value * Scale);
    // 2^63 is exactly representable; anything at or beyond it cannot be held.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(scaled) || scaled >= limit || scaled < -limit)
        throw EConvertError("Valor fora da faixa de moeda");
    return Currency(static_cast<std::int64_t>(scaled));
}

} // namespace platform
