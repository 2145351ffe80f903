#pragma once

#include "platform/report/PreparedPage.h"

#include <QImage>

#include <string>
#include <vector>

class QPrinter;
class QWidget;

// Output of prepared pages: printer, PDF file, image and the modal preview. Each one paints
// through paintPage, so they all show the same thing.
namespace platform::report
{

// The tallest page written into a PDF file (5 m; common PDF readers refuse pages taller than
// 200 inches). A longer receipt goes into the file as several pages, cut between bands, and a
// band taller than a page between the lines of its texts.
inline constexpr Unit MaxPdfPageHeight = 500000;

// The pages as a PDF file holds them: every continuous page taller than MaxPdfPageHeight cut
// into pages that fit; the others as they are.
std::vector<PreparedPage> pdfPages(const std::vector<PreparedPage> &pages);

struct PrintOptions {
    // A printer of the system by name (CUPS queue on Linux); empty for the default printer.
    // A name ending in ".pdf" (any case) prints to that PDF file instead.
    std::string printer;
    int copies = 1;
    // The job's name in the printer queue.
    std::string jobName = "Relatório";
    // Let the user confirm or change the printer and copies in the print dialog first.
    bool showDialog = false;
};

// How the preview window looks.
struct PreviewOptions {
    bool minimizeButton = true;
    bool maximizeButton = true;
    // Texts beside the icons of the preview's buttons.
    bool buttonCaptions = false;
};

// Sends the pages to the printer, each page on a sheet of its own size (an 80 mm receipt, an A4
// page); a roll printer gets a receipt as one continuous page, a PDF file as pdfPages gives it.
// False when the user cancels the print dialog. Raises ReportError for a printer that does not
// exist (never falls back to another), no default printer, an empty page list or a failed job.
bool printPages(const std::vector<PreparedPage> &pages, const PrintOptions &options);

struct PdfInfo {
    std::string title;
    std::string creator;
};

// Writes the pages to a PDF file with its title and creator. Raises ReportError when the file
// cannot be written or there are no pages.
void exportPdf(const std::vector<PreparedPage> &pages, const std::string &fileName, const PdfInfo &info);

// One page drawn on a white image at `dpi` dots per inch.
QImage renderPage(const PreparedPage &page, double dpi);

// Shows the pages in the modal print preview, from which the user may print them again (on the
// printer of `options` unless the user picks another). Returns when the user closes it. A
// receipt opens at the width of its page. Raises ReportError for a printer name that does not
// exist.
void previewPages(const std::vector<PreparedPage> &pages, const PrintOptions &options,
                  const PreviewOptions &look = {}, QWidget *parent = nullptr);

// Paints the pages on a printer that is already set up (used by the preview and by printPages);
// a printer that writes a PDF file gets pdfPages.
void paintPages(QPrinter &printer, const std::vector<PreparedPage> &pages, int copies = 1);

} // namespace platform::report
