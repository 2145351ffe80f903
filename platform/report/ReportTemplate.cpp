/*
 * Flattens a template's tree of bands into one list in print order and keeps a case-insensitive
 * name index over that list. all() visits title, page header, body bands, summary and page footer;
 * collect adds each band, then its header, its objects, its footer and its child. find() reads
 * only the index, so indexNames() must run again after any name changes.
 */
#include "platform/report/ReportTemplate.h"

#include <algorithm>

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
    // Objects on a band are added without descending into them, so only bands bring in headers,
    // footers and children.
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

bool ReportTemplate::IgnoreCase::operator()(std::string_view a, std::string_view b) const
{
    // Only ASCII letters fold and bytes compare as unsigned, so "Total" and "TOTAL" are one key
    // while UTF-8 letters keep their case and sort after ASCII.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
        return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
    });
}

void ReportTemplate::indexNames()
{
    byName_.clear();
    // The first of two equal names wins, as a search in template order would find it.
    for (ReportObject *object : all())
        if (!object->name.empty())
            byName_.emplace(object->name, object);
}

ReportObject *ReportTemplate::find(std::string_view name) const
{
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

} // namespace platform::report
