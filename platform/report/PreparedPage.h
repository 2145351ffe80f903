#pragma once

#include "platform/report/ReportObject.h"

#include <QImage>

#include <memory>

#include <string>
#include <vector>

class QTextLayout;

namespace platform::report
{

struct TextLine {
    std::string text;
    Unit x = 0;        // from the item's left edge
    Unit baseline = 0; // from the item's top edge
    // The line's band of the item, from the item's top edge: a page is never cut inside it.
    Unit top = 0;
    Unit height = 0;
    // The line as the layout shaped it (line `shapedLine` of that layout, in page units): every
    // output draws these glyphs as they are instead of shaping the text again.
    std::shared_ptr<const QTextLayout> shaped;
    int shapedLine = -1;
};

// One laid-out thing on a prepared page. Positions are in hundredths of a millimetre from the
// top-left corner of the page's printable area, so changing a margin moves the whole content.
struct PreparedItem {
    enum class Kind { Text, Picture, Line, Rect } kind = Kind::Text;
    std::string name; // the template object it came from
    Unit left = 0, top = 0, width = 0, height = 0;

    std::vector<TextLine> lines;
    FontSpec font;
    std::uint32_t color = 0x000000;

    // Picture: drawn into exactly this item's box.
    QImage picture;
    bool smooth = true;

    // Line from (left, top) to (left + width, top + height); rectangle over the box.
    Unit lineWidth = 20;
    bool filled = false;
    std::uint32_t fillColor = 0xFFFFFF;
};

// A page after preparation: what the printer, the preview, the PDF and an image all draw.
struct PreparedPage {
    Unit width = 0;
    // Fixed pages: the sheet's height. Continuous pages grow: see height().
    Unit fixedHeight = 0;
    bool continuous = false;
    Unit contentHeight = 0;
    Unit marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    std::vector<PreparedItem> items;
    // Continuous pages: where each band starts, from the top of the content, in printing order.
    // A page is only ever cut there, so that no line of text is split across two pages.
    std::vector<Unit> bandTops;

    Unit height() const { return continuous ? marginTop + contentHeight + marginBottom : fixedHeight; }
    // Where an item lands on the sheet, with the page's current margins.
    Unit sheetLeft(const PreparedItem &item) const { return marginLeft + item.left; }
    Unit sheetTop(const PreparedItem &item) const { return marginTop + item.top; }
    // A continuous page taller than `maxHeight` cut at band boundaries into pages no taller than
    // that, each with this page's width and margins; any other page as it is. A band taller than
    // a page on its own is cut between the lines of its texts, so that every line prints whole on
    // one page; an item that fits a page moves whole to the next one rather than being cut, and
    // one taller than a page stays on the page where its top falls.
    std::vector<PreparedPage> cutToHeight(Unit maxHeight) const;
    // Texts of the page's items, one line per text line, top to bottom as laid out; handy for
    // checks and for finding what a page says.
    std::vector<std::string> textLines() const;
};

} // namespace platform::report
