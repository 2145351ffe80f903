#include "platform/report/ReportOutput.h"

#include "platform/report/ReportError.h"
#include "platform/report/ReportPainter.h"
#include "platform/report/ReportText.h"

#include <QEvent>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace platform::report
{

namespace
{

constexpr double UnitsPerInch = 2540;

QPageLayout layoutFor(const PreparedPage &page)
{
    // The page size is the page itself; the template's margins are drawn by paintPage, so the
    // device adds none of its own.
    QSizeF size(page.width / 100.0, page.height() / 100.0);
    return QPageLayout(QPageSize(size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

bool isPdfName(const std::string &name)
{
    return name.size() > 4 && text::equalsIgnoreCase(std::string_view(name).substr(name.size() - 4), ".pdf");
}

void requirePages(const std::vector<PreparedPage> &pages)
{
    if (pages.empty())
        throw ReportError("Não há páginas preparadas para imprimir");
}

// Points a printer at the printer the options name: a PDF file, a named queue, or the default.
void selectPrinter(QPrinter &printer, const PrintOptions &options)
{
    printer.setFullPage(true);
    printer.setDocName(QString::fromStdString(options.jobName));
    if (isPdfName(options.printer)) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(options.printer));
        return;
    }
    QPrinterInfo info = options.printer.empty()
                            ? QPrinterInfo::defaultPrinter()
                            : QPrinterInfo::printerInfo(QString::fromStdString(options.printer));
    if (info.isNull()) {
        if (options.printer.empty())
            throw ReportError("Nenhuma impressora padrão configurada");
        throw ReportError("Impressora \"" + options.printer + "\" não encontrada");
    }
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(info.printerName());
}

} // namespace

std::vector<PreparedPage> pdfPages(const std::vector<PreparedPage> &pages)
{
    std::vector<PreparedPage> out;
    for (const PreparedPage &page : pages) {
        if (page.height() <= MaxPdfPageHeight) {
            out.push_back(page);
            continue;
        }
        for (PreparedPage &piece : page.cutToHeight(MaxPdfPageHeight))
            out.push_back(std::move(piece));
    }
    return out;
}

namespace
{

bool anyTooTallForPdf(const std::vector<PreparedPage> &pages)
{
    return std::any_of(pages.begin(), pages.end(),
                       [](const PreparedPage &page) { return page.height() > MaxPdfPageHeight; });
}

} // namespace

void paintPages(QPrinter &printer, const std::vector<PreparedPage> &allPages, int copies)
{
    requirePages(allPages);
    std::vector<PreparedPage> cut;
    if (printer.outputFormat() == QPrinter::PdfFormat && anyTooTallForPdf(allPages))
        cut = pdfPages(allPages);
    const std::vector<PreparedPage> &pages = cut.empty() ? allPages : cut;
    printer.setFullPage(true);
    // Copies are painted one after the other: every printer and the PDF file then get the same
    // sheets, whether or not the driver knows how to repeat a job.
    printer.setCopyCount(1);
    printer.setPageLayout(layoutFor(pages.front()));
    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError("Não foi possível iniciar a impressão em \"" + printer.printerName().toStdString() +
                          printer.outputFileName().toStdString() + "\"");
    const bool canChangeLayout = printer.paintEngine() && printer.paintEngine()->type() == QPaintEngine::Pdf;
    bool first = true;
    for (int copy = 0; copy < std::max(1, copies); ++copy)
        for (const PreparedPage &page : pages) {
            if (!first) {
                // A PDF (a file or a CUPS job) takes every page in its own size; the preview keeps
                // the layout it began with once it is painting.
                if (canChangeLayout)
                    printer.setPageLayout(layoutFor(page));
                if (!printer.newPage())
                    throw ReportError("Falha ao iniciar nova página na impressão");
            }
            first = false;
            paintPage(painter, page);
        }
    if (!painter.end())
        throw ReportError("Falha ao concluir a impressão");
    if (printer.printerState() == QPrinter::Error)
        throw ReportError("A impressora recusou o trabalho de impressão");
}

bool printPages(const std::vector<PreparedPage> &pages, const PrintOptions &options)
{
    requirePages(pages);
    QPrinter printer(QPrinter::HighResolution);
    selectPrinter(printer, options);
    int copies = options.copies;
    if (options.showDialog) {
        printer.setCopyCount(std::max(1, copies));
        QPrintDialog dialog(&printer);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        copies = printer.copyCount();
    }
    paintPages(printer, pages, copies);
    return true;
}

void exportPdf(const std::vector<PreparedPage> &allPages, const std::string &fileName, const PdfInfo &info)
{
    requirePages(allPages);
    std::vector<PreparedPage> cut;
    if (anyTooTallForPdf(allPages))
        cut = pdfPages(allPages);
    const std::vector<PreparedPage> &pages = cut.empty() ? allPages : cut;
    QPdfWriter writer(QString::fromStdString(fileName));
    writer.setResolution(1200);
    writer.setTitle(QString::fromStdString(info.title));
    writer.setCreator(QString::fromStdString(info.creator));
    writer.setPageLayout(layoutFor(pages.front()));
    QPainter painter;
    if (!painter.begin(&writer))
        throw ReportError("Não foi possível gravar o PDF \"" + fileName + "\"");
    bool first = true;
    for (const PreparedPage &page : pages) {
        if (!first) {
            writer.setPageLayout(layoutFor(page));
            writer.newPage();
        }
        first = false;
        paintPage(painter, page);
    }
    if (!painter.end())
        throw ReportError("Não foi possível gravar o PDF \"" + fileName + "\"");
}

namespace
{

// The preview frames every page with a blank border of a 25th of the page's longer side, and its
// own fit to width takes that border in: a receipt a few metres long came out as a thin strip.
// While the preview is meant to fit the width (at first, and whenever the user asks for it
// again), the page's own width decides the zoom, with a small margin, and the view scrolls over
// the pages instead of over their borders. A zoom the user picks stays as picked.
class PageWidthFit : public QObject
{
public:
    PageWidthFit(QPrintPreviewWidget &preview, const QPrinter &printer)
        : QObject(&preview), m_preview(preview), m_printer(printer), m_view(preview.findChild<QGraphicsView *>())
    {
        if (!m_view)
            return;
        m_viewport = m_view->viewport();
        m_viewport->installEventFilter(this);
        connect(&m_preview, &QPrintPreviewWidget::previewChanged, this, [this] { previewChanged(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The view may be going away already (the preview closing): only its own pointer is
        // compared, nothing of it is called.
        if (event->type() == QEvent::Resize && m_fitting && watched == m_viewport.data())
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void previewChanged()
    {
        if (m_busy)
            return;
        if (m_preview.zoomMode() == QPrintPreviewWidget::FitToWidth)
            m_fitting = true;
        else if (m_preview.zoomMode() != QPrintPreviewWidget::CustomZoom || m_preview.zoomFactor() != m_zoom)
            m_fitting = false;
        if (m_fitting)
            fit();
    }

    void fit()
    {
        if (m_busy || !m_view || !m_view->scene())
            return;
        const qreal width = m_printer.pageLayout().fullRectPixels(m_printer.resolution()).width();
        const qreal margin = 3 / 25.4 * m_printer.resolution();
        QRectF pages;
        for (QGraphicsItem *item : m_view->scene()->items()) {
            if (item->parentItem())
                continue;
            const QRectF framed = item->sceneBoundingRect();
            const qreal border = std::max<qreal>(0, (framed.width() - width) / 2);
            pages |= framed.adjusted(border, border, -border, -border);
        }
        if (pages.isEmpty() || width <= 0)
            return;
        m_busy = true;
        const QRectF area = pages.adjusted(-margin, -margin, margin, margin);
        const bool first = m_view->sceneRect() != area;
        m_view->setSceneRect(area);
        const qreal scale = m_view->viewport()->width() / (width + 2 * margin);
        m_preview.setZoomFactor(scale * m_printer.logicalDpiX() / m_preview.logicalDpiX());
        m_zoom = m_preview.zoomFactor();
        if (first)
            m_view->ensureVisible(QRectF(area.topLeft(), QSizeF(1, 1)), 0, 0);
        m_busy = false;
    }

    QPrintPreviewWidget &m_preview;
    const QPrinter &m_printer;
    QPointer<QGraphicsView> m_view;
    QPointer<QWidget> m_viewport;
    bool m_fitting = true;
    bool m_busy = false;
    qreal m_zoom = 0;
};

} // namespace

QImage renderPage(const PreparedPage &page, double dpi)
{
    int width = static_cast<int>(std::lround(page.width * dpi / UnitsPerInch));
    int height = static_cast<int>(std::lround(page.height() * dpi / UnitsPerInch));
    QImage image(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    int dotsPerMeter = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, page);
    painter.end();
    return image;
}

void previewPages(const std::vector<PreparedPage> &pages, const PrintOptions &options,
                  const PreviewOptions &look, QWidget *parent)
{
    requirePages(pages);
    QPrinter printer(QPrinter::HighResolution);
    selectPrinter(printer, options);
    printer.setPageLayout(layoutFor(pages.front()));
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QString::fromStdString(options.jobName));
    Qt::WindowFlags flags = dialog.windowFlags() | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    flags.setFlag(Qt::WindowMinimizeButtonHint, look.minimizeButton);
    flags.setFlag(Qt::WindowMaximizeButtonHint, look.maximizeButton);
    dialog.setWindowFlags(flags);
    if (look.buttonCaptions)
        for (QToolBar *bar : dialog.findChildren<QToolBar *>())
            bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A receipt is a long narrow strip: shown whole it would be a thin line at a few percent.
    if (pages.front().continuous)
        if (auto *widget = dialog.findChild<QPrintPreviewWidget *>()) {
            widget->setZoomMode(QPrintPreviewWidget::FitToWidth);
            new PageWidthFit(*widget, printer);
        }
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&](QPrinter *target) {
        // No exception may cross Qt's event loop: a print from the preview that fails is shown
        // to the user, who can try again.
        try {
            paintPages(*target, pages, target->copyCount());
        } catch (const std::exception &e) {
            QMessageBox::warning(&dialog, QStringLiteral("Aviso"), QString::fromUtf8(e.what()));
        }
    });
    dialog.exec();
}

} // namespace platform::report
