#pragma once

#include "platform/FormatSettings.h"

// The conventions the fiscal toolkit formats with. The original copied them from the user's
// locale at start; a shop's machine is Brazilian, so they are the fixed Brazilian settings.
namespace fiscal::FisConsts {

// The captured conventions ("fmtst"): read-only.
const platform::FormatSettings &fmtst();

// A settings record to format with: the captured conventions, free for the caller to adjust.
platform::FormatSettings CreateFormatSettings();

} // namespace fiscal::FisConsts
