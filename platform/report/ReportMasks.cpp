#include "platform/report/ReportMasks.h"

#include "platform/DateFormat.h"
#include "platform/NumberFormat.h"

namespace platform::report
{

std::string formatNumberMask(double value, const std::string &mask)
{
    return platform::formatFloat(value, mask);
}

std::string formatDateMask(double value, const std::string &mask)
{
    // 0 is "no date" in every table the templates read: it prints as nothing, mask or not.
    if (value == 0)
        return {};
    return platform::formatDateTime(mask, value);
}

std::string formatPlainNumber(double value)
{
    return platform::formatFloatGeneral(value);
}

} // namespace platform::report
