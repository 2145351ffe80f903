#include "platform/report/PreparedPage.h"

namespace platform::report
{

std::vector<std::string> PreparedPage::textLines() const
{
    std::vector<std::string> out;
    for (const auto &item : items)
        for (const auto &line : item.lines)
            out.push_back(line.text);
    return out;
}

} // namespace platform::report
