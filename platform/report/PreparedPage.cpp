#include "platform/report/PreparedPage.h"

#include <algorithm>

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

std::vector<PreparedPage> PreparedPage::cutToHeight(Unit maxHeight) const
{
    const Unit room = maxHeight - marginTop - marginBottom;
    if (!continuous || height() <= maxHeight || room <= 0)
        return {*this};

    // Where each piece ends, in content coordinates; the last one runs to the end.
    std::vector<Unit> ends;
    Unit start = 0;
    while (contentHeight - start > room) {
        Unit end = start + room;
        auto after = std::upper_bound(bandTops.begin(), bandTops.end(), end);
        if (after != bandTops.begin() && *std::prev(after) > start)
            end = *std::prev(after);
        ends.push_back(end);
        start = end;
    }
    ends.push_back(contentHeight);

    std::vector<PreparedPage> out(ends.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        PreparedPage &piece = out[i];
        const Unit from = i == 0 ? 0 : ends[i - 1];
        piece.width = width;
        piece.continuous = true;
        piece.contentHeight = ends[i] - from;
        piece.marginLeft = marginLeft;
        piece.marginTop = marginTop;
        piece.marginRight = marginRight;
        piece.marginBottom = marginBottom;
        for (Unit top : bandTops)
            if (top >= from && top < ends[i])
                piece.bandTops.push_back(top - from);
    }
    for (const PreparedItem &item : items) {
        const auto at = std::upper_bound(ends.begin(), ends.end() - 1, item.top);
        PreparedPage &piece = out[static_cast<std::size_t>(at - ends.begin())];
        piece.items.push_back(item);
        piece.items.back().top -= at == ends.begin() ? 0 : *std::prev(at);
    }
    return out;
}

} // namespace platform::report
