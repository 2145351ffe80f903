#include "platform/report/PreparedPage.h"

#include <algorithm>
#include <iterator>

namespace platform::report
{

namespace
{

// A part of a page that a cut must not go through: a line of text, or a whole item that is not
// text. From the top of the content.
struct Block {
    Unit top = 0, bottom = 0;
};

// Where an item reaches on the page; a line may be drawn upwards.
Block extentOf(const PreparedItem &item)
{
    return {std::min(item.top, item.top + item.height), std::max(item.top, item.top + item.height)};
}

std::vector<Block> blocksOf(const std::vector<PreparedItem> &items)
{
    std::vector<Block> out;
    for (const PreparedItem &item : items) {
        if (item.kind == PreparedItem::Kind::Text) {
            for (const TextLine &line : item.lines)
                out.push_back({item.top + line.top, item.top + line.top + line.height});
        } else {
            out.push_back(extentOf(item));
        }
    }
    std::sort(out.begin(), out.end(), [](const Block &a, const Block &b) { return a.top < b.top; });
    return out;
}

// Where a piece that starts at `start` ends when no band starts inside it: as low as `limit`
// but above every block that starts inside the piece and would run past the limit, unless that
// block is taller than a whole piece and could never fit one.
Unit cutBetweenBlocks(const std::vector<Block> &blocks, Unit start, Unit limit, Unit room)
{
    Unit end = limit;
    auto first = std::upper_bound(blocks.begin(), blocks.end(), start,
                                  [](Unit y, const Block &b) { return y < b.top; });
    for (auto b = first; b != blocks.end() && b->top < end; ++b)
        if (b->bottom > limit && b->bottom - b->top <= room)
            end = b->top;
    return end;
}

} // namespace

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
    std::vector<Block> blocks;
    Unit start = 0;
    while (contentHeight - start > room) {
        Unit end = start + room;
        auto after = std::upper_bound(bandTops.begin(), bandTops.end(), end);
        if (after != bandTops.begin() && *std::prev(after) > start) {
            end = *std::prev(after);
        } else {
            if (blocks.empty())
                blocks = blocksOf(items);
            end = cutBetweenBlocks(blocks, start, end, room);
        }
        ends.push_back(end);
        start = end;
    }
    ends.push_back(contentHeight);

    std::vector<PreparedPage> out(ends.size());
    auto from = [&](std::size_t piece) { return piece == 0 ? 0 : ends[piece - 1]; };
    auto pieceAt = [&](Unit y) {
        return static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end() - 1, y) - ends.begin());
    };
    for (std::size_t i = 0; i < out.size(); ++i) {
        PreparedPage &piece = out[i];
        piece.width = width;
        piece.continuous = true;
        piece.contentHeight = ends[i] - from(i);
        piece.marginLeft = marginLeft;
        piece.marginTop = marginTop;
        piece.marginRight = marginRight;
        piece.marginBottom = marginBottom;
        for (Unit top : bandTops)
            if (top >= from(i) && top < ends[i])
                piece.bandTops.push_back(top - from(i));
    }
    auto put = [&](std::size_t at, PreparedItem item) {
        PreparedPage &piece = out[at];
        item.top -= from(at);
        // Lines of a text beside the one the cut follows may end a little below the cut.
        piece.contentHeight = std::max(piece.contentHeight, std::min(room, extentOf(item).bottom));
        piece.items.push_back(std::move(item));
    };
    for (const PreparedItem &item : items) {
        const std::size_t home = pieceAt(extentOf(item).top);
        if (item.kind != PreparedItem::Kind::Text ||
            std::all_of(item.lines.begin(), item.lines.end(),
                        [&](const TextLine &line) { return pieceAt(item.top + line.top) == home; })) {
            put(home, item);
            continue;
        }
        // Each run of lines that falls on one piece becomes a part of the text of its own.
        PreparedItem shell = item;
        shell.lines.clear();
        std::size_t first = 0;
        while (first < item.lines.size()) {
            const std::size_t at = pieceAt(item.top + item.lines[first].top);
            std::size_t last = first;
            while (last + 1 < item.lines.size() && pieceAt(item.top + item.lines[last + 1].top) == at)
                ++last;
            const Unit shift = first == 0 && at == home ? 0 : item.lines[first].top;
            PreparedItem part = shell;
            part.lines.assign(item.lines.begin() + static_cast<std::ptrdiff_t>(first),
                              item.lines.begin() + static_cast<std::ptrdiff_t>(last + 1));
            for (TextLine &line : part.lines) {
                line.top -= shift;
                line.baseline -= shift;
            }
            part.top += shift;
            part.height = part.lines.back().top + part.lines.back().height;
            put(at, std::move(part));
            first = last + 1;
        }
    }
    return out;
}

} // namespace platform::report
