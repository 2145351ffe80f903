#include "platform/report/ReportTemplate.h"

namespace platform::report
{

namespace
{
void collect(ReportObject *band, std::vector<ReportObject *> &out)
{
    if (!band)
        return;
    out.push_back(band);
    collect(band->header.get(), out);
    for (auto &object : band->objects)
        out.push_back(object.get());
    collect(band->footer.get(), out);
    collect(band->child.get(), out);
}
} // namespace

std::vector<ReportObject *> ReportTemplate::all() const
{
    std::vector<ReportObject *> out;
    collect(title.get(), out);
    collect(pageHeader.get(), out);
    for (auto &band : body)
        collect(band.get(), out);
    collect(summary.get(), out);
    collect(pageFooter.get(), out);
    return out;
}

} // namespace platform::report
