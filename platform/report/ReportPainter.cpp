#include "platform/report/ReportPainter.h"

#include "platform/report/TextLayout.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace platform::report
{

namespace
{

constexpr double UnitsPerInch = 2540;
// A sharp picture is never blown up past this many pixels a side.
constexpr int MaxSharpPixels = 4000;

QColor rgb(std::uint32_t value)
{
    return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

} // namespace

void paintPage(QPainter &painter, const PreparedPage &page)
{
    QPaintDevice *device = painter.device();
    const double dpiX = device ? device->logicalDpiX() : 72;
    const double dpiY = device ? device->logicalDpiY() : 72;
    const bool recording = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Picture;
    painter.save();
    painter.scale(dpiX / UnitsPerInch, dpiY / UnitsPerInch);
    painter.translate(page.marginLeft, page.marginTop);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    bool penSet = false;
    std::uint32_t penColor = 0;
    for (const PreparedItem &item : page.items) {
        switch (item.kind) {
        case PreparedItem::Kind::Text: {
            // Every state change is recorded by the preview: the pen only when the colour changes.
            if (!penSet || item.color != penColor) {
                painter.setPen(rgb(item.color));
                penColor = item.color;
                penSet = true;
            }
            bool fontSet = false;
            for (const TextLine &line : item.lines) {
                if (line.shaped && line.shapedLine >= 0 && line.shapedLine < line.shaped->lineCount()) {
                    // Shaped in page units: drawn under the page scale with the layout's own font.
                    const QTextLine shaped = line.shaped->lineAt(line.shapedLine);
                    shaped.draw(&painter, QPointF(item.left + line.x - shaped.x(),
                                                  item.top + line.baseline - shaped.ascent() - shaped.y()));
                    continue;
                }
                if (!fontSet) {
                    // The text was measured in page units; a font sized for this device under the
                    // page scale draws it at the same size on every output.
                    painter.setFont(textlayout::fontFor(item.font, dpiY));
                    fontSet = true;
                }
                painter.drawText(QPointF(item.left + line.x, item.top + line.baseline),
                                 QString::fromStdString(line.text));
            }
            break;
        }
        case PreparedItem::Kind::Picture:
            if (!item.picture.isNull()) {
                QRectF box(item.left, item.top, item.width, item.height);
                if (item.smooth || recording) {
                    // A recording (the preview) keeps the picture as it is and scales it when it
                    // is shown, sharp or smooth as the item asks.
                    painter.setRenderHint(QPainter::SmoothPixmapTransform, item.smooth);
                    painter.drawImage(box, item.picture);
                } else {
                    // Blown up to the device's own pixels here, so that no PDF viewer or printer
                    // driver blurs a QR code's modules when it scales the picture itself.
                    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                    painter.setRenderHint(QPainter::Antialiasing, false);
                    QRectF device = painter.transform().mapRect(box);
                    int w = std::clamp(static_cast<int>(std::lround(device.width())), 1, MaxSharpPixels);
                    int h = std::clamp(static_cast<int>(std::lround(device.height())), 1, MaxSharpPixels);
                    painter.drawImage(
                        box, item.picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation));
                    painter.setRenderHint(QPainter::Antialiasing, true);
                }
            }
            break;
        case PreparedItem::Kind::Line: {
            QPen pen(rgb(item.color), item.lineWidth);
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            penSet = false;
            painter.drawLine(QPointF(item.left, item.top),
                             QPointF(item.left + item.width, item.top + item.height));
            break;
        }
        case PreparedItem::Kind::Rect: {
            QPen pen(rgb(item.color), item.lineWidth);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(item.lineWidth > 0 ? pen : QPen(Qt::NoPen));
            penSet = false;
            painter.setBrush(item.filled ? QBrush(rgb(item.fillColor)) : QBrush(Qt::NoBrush));
            painter.drawRect(QRectF(item.left, item.top, item.width, item.height));
            painter.setBrush(Qt::NoBrush);
            break;
        }
        }
    }
    painter.restore();
}

} // namespace platform::report
