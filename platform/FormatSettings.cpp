/*
 * Hands out one default-built FormatSettings, created as a function-local static on the first
 * call.
 */
#include "platform/FormatSettings.h"

namespace platform {

const FormatSettings &brazilianFormat()
{
    static const FormatSettings settings;
    return settings;
}

} // namespace platform
