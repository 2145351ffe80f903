#pragma once

#include "platform/report/PreparedPage.h"

class QPainter;

namespace platform::report
{

// Draws a prepared page with its top-left corner at the painter's origin, scaled to the
// painter's device resolution. The printer, the preview, the PDF and the images all go through
// here, so they show the same thing.
void paintPage(QPainter &painter, const PreparedPage &page);

} // namespace platform::report
