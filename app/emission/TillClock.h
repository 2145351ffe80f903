#pragma once

#include "platform/DateTime.h"

namespace app
{

// The till's clock is the machine's local time, which may be set to any zone; the NFC-e state
// Brasília's time (UTC-3). Every box the cashier reads gives one clock: Brasília's, as the NFC-e
// says. 0 stays 0 (no time).
platform::TDateTime brasiliaTime(platform::TDateTime tillClock);

} // namespace app
