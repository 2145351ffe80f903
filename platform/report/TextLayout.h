#pragma once

#include "platform/report/PreparedPage.h"

#include <QFont>

#include <string>
#include <vector>

// Text measured and broken into lines in page units (hundredths of a millimetre), the same for
// every output: the painter only draws the lines laid out here.
namespace platform::report::textlayout
{

struct LaidText {
    std::vector<TextLine> lines; // baselines from the top of the text
    Unit lineHeight = 0;
    Unit height = 0;
};

// A QFont for `style` sized for a device of `dpi` dots per inch whose painter draws in page units.
QFont fontFor(const FontSpec &style, double dpi);

// Lays `text` out in `width`: line breaks (CR, LF, CR LF, LF CR) start new lines; with
// `wordWrap` long lines break between words (inside a word only when it alone is too wide).
// Raises ReportError when no QGuiApplication exists (fonts cannot be measured without one).
LaidText layout(const std::string &text, const FontSpec &font, Unit width, HAlign align, bool wordWrap);

} // namespace platform::report::textlayout
