/*
 * Returns the fixed Brazilian settings, shared read-only or as a copy.
 */
#include "fiscal/FisConsts.h"

namespace fiscal::FisConsts {

const platform::FormatSettings &fmtst()
{
    return platform::brazilianFormat();
}

platform::FormatSettings CreateFormatSettings()
{
    return fmtst();
}

} // namespace fiscal::FisConsts
