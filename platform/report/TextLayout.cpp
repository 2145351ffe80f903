/*
 * Measures report text and breaks it into lines in page units, using Qt's text layout on an
 * off-screen image of 2540 dpi so that one pixel is one hundredth of a millimetre. layout splits
 * the text into paragraphs, shapes each with a QTextLayout, and places every resulting line at a
 * multiple of the line height, aligned by its width without trailing spaces. The shaped layouts
 * are shared with the returned lines for drawing. fontFor scales a style's point size for a
 * painter that works in page units on a device of another resolution.
 */
#include "platform/report/TextLayout.h"

#include "platform/report/ReportError.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextLayout>

#include <cmath>

namespace platform::report::textlayout
{

namespace
{

// 2540 dots per inch: one device pixel is exactly one page unit.
constexpr double UnitsPerInch = 2540;

// Built once on first call; 100000 dots per metre is 2540 dots per inch.
const QImage &measureDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setDotsPerMeterX(100000);
        image.setDotsPerMeterY(100000);
        return image;
    }();
    return device;
}

// Starts with one empty paragraph, so "" gives one empty line and a trailing break adds an empty
// last one. "a\r\nb" gives a, b; "a\n\nb" gives a, empty, b, because two equal characters are two
// breaks.
std::vector<std::string> paragraphs(const std::string &text)
{
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            // A pair of different break characters is one break, in either order.
            if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c)
                ++i;
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

} // namespace

QFont fontFor(const FontSpec &style, double dpi)
{
    QFont font(QString::fromStdString(style.family));
    // The size is scaled by 2540 / dpi: at 2540 dpi a 10 pt size stays 10 pt, and for a 254 dpi
    // device it becomes 100 pt.
    font.setPointSizeF(style.size * UnitsPerInch / dpi);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::ForceOutline);
    return font;
}

LaidText layout(const std::string &text, const FontSpec &style, Unit width, HAlign align, bool wordWrap)
{
    if (!QGuiApplication::instance())
        throw ReportError("O relatório precisa de uma aplicação Qt (QGuiApplication) para medir os textos");
    QFont font = fontFor(style, UnitsPerInch);
    QFontMetricsF metrics(font, &measureDevice());
    LaidText out;
    // Rounded up so that lines never overlap; every line advances by this same amount, and the
    // total height is the line count times it.
    out.lineHeight = static_cast<Unit>(std::ceil(metrics.lineSpacing()));
    const double ascent = metrics.ascent();

    // Each line keeps the layout that shaped it, so that printing, the preview and the PDF draw
    // the glyphs without shaping the text again.
    auto place = [&](const QString &line, const std::shared_ptr<QTextLayout> &shaped, int shapedLine) {
        // Trailing spaces are dropped before measuring, so centre and right alignment ignore them;
        // x turns negative when a line is wider than `width`.
        QString trimmed = line;
        while (!trimmed.isEmpty() && trimmed.back().isSpace())
            trimmed.chop(1);
        double w = metrics.horizontalAdvance(trimmed);
        double x = 0;
        if (align == HAlign::Center)
            x = (width - w) / 2;
        else if (align == HAlign::Right)
            x = width - w;
        const Unit top = static_cast<Unit>(out.lines.size()) * out.lineHeight;
        TextLine laid;
        laid.text = trimmed.toStdString();
        laid.x = static_cast<Unit>(std::lround(x));
        laid.baseline = static_cast<Unit>(std::lround(top + ascent));
        laid.top = top;
        laid.height = out.lineHeight;
        if (!trimmed.isEmpty()) {
            laid.shaped = shaped;
            laid.shapedLine = shapedLine;
        }
        out.lines.push_back(std::move(laid));
    };

    for (const std::string &paragraph : paragraphs(text)) {
        QString q = QString::fromStdString(paragraph);
        if (q.isEmpty()) {
            place(q, nullptr, -1);
            continue;
        }
        auto layout = std::make_shared<QTextLayout>(q, font, &measureDevice());
        QTextOption option;
        option.setWrapMode(wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        std::vector<QString> lines;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            // Only a wrapping layout gets a width; without one Qt yields a single line holding the
            // whole paragraph.
            if (wordWrap)
                line.setLineWidth(width);
            // Vertical placement comes from place(), not from Qt, so each QTextLine stays at the
            // origin.
            line.setPosition(QPointF(0, 0));
            lines.push_back(q.mid(line.textStart(), line.textLength()));
        }
        layout->endLayout();
        if (!wordWrap) {
            // One line, however long: the box cuts what does not fit.
            place(q, layout, 0);
            continue;
        }
        for (std::size_t i = 0; i < lines.size(); ++i)
            place(lines[i], layout, static_cast<int>(i));
    }
    out.height = static_cast<Unit>(out.lines.size()) * out.lineHeight;
    return out;
}

} // namespace platform::report::textlayout
