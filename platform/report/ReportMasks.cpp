#include "platform/report/ReportMasks.h"

#include "platform/report/ReportError.h"

// MASKS-PENDING: forwards to the toolkit's mask engine once it is on main.
namespace platform::report {

std::string formatNumberMask(double, const std::string &mask)
{
    throw ReportError("máscara \"" + mask + "\" ainda não suportada");
}

std::string formatDateMask(double, const std::string &mask)
{
    throw ReportError("máscara \"" + mask + "\" ainda não suportada");
}

} // namespace platform::report
