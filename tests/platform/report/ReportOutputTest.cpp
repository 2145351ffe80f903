#include "ReportTestSupport.h"

#include "platform/report/QrCode.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportOutput.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

// The UTF-8 form of the reader's results (inline in the header; no effect on the library).
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

#include <charconv>
#include <map>

using namespace reporttest;

namespace
{

const std::string QrText =
    "https://www.sefaz.example/nfce/qrcode?p=35240112345678000195650010000001231000001234|2|1|1|"
    "ABCDEF0123456789";

std::string run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return "<" + program.toStdString() + " failed: " + process.readAllStandardError().toStdString() + ">";
    return process.readAllStandardOutput().toStdString();
}

std::string pdfInfo(const std::string &file, int page = 0)
{
    QStringList args;
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    return run("pdfinfo", args << QString::fromStdString(file));
}

// The "W x H" in points of pdfinfo's page-size line (Qt writes whole points).
std::pair<double, double> pageSize(const std::string &info)
{
    auto at = info.find("size:");
    if (at == std::string::npos)
        return {0, 0};
    const char *p = info.data() + at + 5;
    const char *end = info.data() + info.size();
    while (p < end && *p == ' ')
        ++p;
    double w = 0, h = 0;
    p = std::from_chars(p, end, w).ptr;
    while (p < end && (*p == ' ' || *p == 'x'))
        ++p;
    std::from_chars(p, end, h);
    return {w, h};
}

constexpr double PointsPerMm = 72 / 25.4;

std::string pdfText(const std::string &file)
{
    return run("pdftotext", {QString::fromStdString(file), "-"});
}

// The receipt with 3 items, a status line and the QR code painted by the before-print hook, as
// the DANFE does.
Report preparedReceipt(Datasets &data)
{
    Report report;
    report.loadFromFile(dataPath("receipt.fr3"));
    data.fill(3, "NFe sem Valor Fiscal - HOMOLOGAÇÃO");
    data.bind(report);
    report.setOnBeforePrint([](ReportObject &sender) {
        if (sender.name == "ImgQrCode" && sender.kind == ObjectKind::Picture)
            sender.picture = qrCodeImage(QrText);
    });
    report.prepare();
    return report;
}

const std::string A4Template =
    R"({"format": "pdv-report", "version": 1, "page": {"width": 210, "height": 297},
  "bands": [{"type": "data", "name": "Linhas", "dataset": "DadosProdutos", "height": 6,
    "objects": [{"type": "text", "name": "Linha", "width": 190, "height": 6,
                 "text": "[DadosProdutos.CProd] [DadosProdutos.XProd] R$ [DadosProdutos.VUnCom|#,##0.00]"},
                {"type": "rect", "name": "Caixa", "width": 190, "height": 6, "lineWidth": 0.1}]}]})";

// Opens a preview through `open`, and once it shows its pages (brought to `size` first, when
// given) lets `read` look at it, then closes it.
void readPreview(const std::function<void()> &open,
                 const std::function<void(QWidget &dialog, QPrintPreviewWidget &preview)> &read, QSize size = {})
{
    int attempts = 0;
    bool resized = !size.isValid();
    std::function<void()> poll = [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        auto *preview = dialog ? dialog->findChild<QPrintPreviewWidget *>() : nullptr;
        if (preview && preview->pageCount() > 0 && !resized) {
            dialog->resize(size);
            resized = true;
            QTimer::singleShot(20, poll);
        } else if (preview && preview->pageCount() > 0) {
            read(*dialog, *preview);
            dialog->close();
        } else if (++attempts < 200) {
            QTimer::singleShot(20, poll);
        } else if (dialog) {
            dialog->close();
        }
    };
    QTimer::singleShot(20, poll);
    open();
}

// What the preview showed of a report: its zoom mode and factor, and how much of the view's width
// the page took.
struct PreviewLook {
    QPrintPreviewWidget::ZoomMode mode = QPrintPreviewWidget::CustomZoom;
    double zoom = -1;
    double widthShare = -1;
};

PreviewLook previewOf(const Report &report, QSize size = {})
{
    PreviewLook look;
    QTemporaryDir dir;
    readPreview([&] { previewPages(report.preparedPages(), {dir.filePath("preview.pdf").toStdString()}); },
                [&](QWidget &, QPrintPreviewWidget &preview) {
                    look.mode = preview.zoomMode();
                    look.zoom = preview.zoomFactor();
                    const double pageInches = report.preparedPages().front().width / 2540.0;
                    auto *view = preview.findChild<QAbstractScrollArea *>();
                    look.widthShare = look.zoom * pageInches * preview.logicalDpiX() / view->viewport()->width();
                },
                size);
    return look;
}

} // namespace

TEST(ReportOutput, PdfHasThePageSizesMetadataAndLines)
{
    QTemporaryDir dir;
    Datasets data;
    Report receipt = preparedReceipt(data);
    const std::string receiptPdf = dir.filePath("receipt.pdf").toStdString();
    exportPdf(receipt.preparedPages(), receiptPdf, {"Nota Fiscal Eletrônica", "PDV Loja"});
    std::string info = pdfInfo(receiptPdf);
    EXPECT_NE(info.find("Title:           Nota Fiscal Eletrônica"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         PDV Loja"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    // 80 mm wide; as tall as the receipt's content and margins.
    const PreparedPage &page = receipt.preparedPages()[0];
    auto [w, h] = pageSize(info);
    EXPECT_NEAR(w, 80 * PointsPerMm, 0.5) << info;
    EXPECT_NEAR(h, page.height() / 100.0 * PointsPerMm, 0.5) << info;
    std::string text = pdfText(receiptPdf);
    for (const char *line :
         {"LOJA DO TESTE", "Mercado Boa Vista Ltda - CNPJ 12.345.678/0001-95", "Produto número 3",
          "Qtde. total de itens 3", "NFe sem Valor Fiscal - HOMOLOGAÇÃO"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    Report a4;
    a4.loadFromText(A4Template);
    data.fill(60);
    data.bind(a4);
    a4.prepare();
    const std::string a4Pdf = dir.filePath("a4.pdf").toStdString();
    exportPdf(a4.preparedPages(), a4Pdf, {"Lista", "PDV"});
    info = pdfInfo(a4Pdf);
    EXPECT_NE(info.find(" pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    text = pdfText(a4Pdf);
    EXPECT_NE(text.find("P60 Produto número 60 R$ 2,50"), std::string::npos) << text;
}

TEST(ReportOutput, PrinterNameEndingInPdfWritesThatFileWithEachPageItsSize)
{
    QTemporaryDir dir;
    Datasets data;
    Report report = preparedReceipt(data);
    // A receipt and an A4 page in one set of pages, printed twice.
    report.loadFromText(A4Template);
    data.fill(2);
    report.prepare(false);
    ASSERT_EQ(report.pageCount(), 2);
    const std::string file = dir.filePath("Saida.PDF").toStdString();
    printPages(report.preparedPages(), {file, 2, "DANFE"});
    EXPECT_NE(pdfInfo(file).find("Pages:           4"), std::string::npos) << pdfInfo(file);
    for (int p : {1, 3}) {
        auto [w, h] = pageSize(pdfInfo(file, p));
        EXPECT_NEAR(w, 80 * PointsPerMm, 0.5) << p;
        EXPECT_NEAR(h, report.preparedPages()[0].height() / 100.0 * PointsPerMm, 0.5) << p;
    }
    for (int p : {2, 4})
        EXPECT_NE(pdfInfo(file, p).find(" pts (A4)"), std::string::npos) << pdfInfo(file, p);
}

TEST(ReportOutput, UnknownPrinterIsAClearErrorNeverAnotherPrinter)
{
    Datasets data;
    Report report = preparedReceipt(data);
    for (auto action :
         {+[](const std::vector<PreparedPage> &pages) { printPages(pages, {"Impressora Inexistente"}); },
          +[](const std::vector<PreparedPage> &pages) { previewPages(pages, {"Impressora Inexistente"}); }}) {
        try {
            action(report.preparedPages());
            ADD_FAILURE() << "no error";
        } catch (const ReportError &e) {
            EXPECT_STREQ(e.what(), "Impressora \"Impressora Inexistente\" não encontrada");
        }
    }
    EXPECT_THROW(printPages({}, {"x.pdf"}), ReportError);
}

TEST(ReportOutput, QrCodeImageHasOnePixelPerModuleAndAQuietZone)
{
    // 20 bytes need a version 2 symbol (25 × 25 modules) at level L.
    QImage image = qrCodeImage("12345678901234567890abc");
    ASSERT_EQ(image.width(), 27);
    ASSERT_EQ(image.height(), 27);
    for (int i = 0; i < 27; ++i) {
        EXPECT_EQ(image.pixel(i, 0), 0xFFFFFFFFu);
        EXPECT_EQ(image.pixel(i, 26), 0xFFFFFFFFu);
        EXPECT_EQ(image.pixel(0, i), 0xFFFFFFFFu);
        EXPECT_EQ(image.pixel(26, i), 0xFFFFFFFFu);
    }
    // The finder pattern's corner module sits right inside the quiet zone.
    EXPECT_EQ(image.pixel(1, 1), 0xFF000000u);
}

TEST(ReportOutput, QrCodeOnAPageDecodesBackToItsText)
{
    Datasets data;
    Report report = preparedReceipt(data);
    for (double dpi : {203.0, 300.0}) {
        QImage page = renderPage(report.preparedPages()[0], dpi).convertToFormat(QImage::Format_Grayscale8);
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        ZXing::ImageView view(page.constBits(), page.width(), page.height(), ZXing::ImageFormat::Lum,
                              static_cast<int>(page.bytesPerLine()));
        ZXing::Result result = ZXing::ReadBarcode(view, hints);
        ASSERT_TRUE(result.isValid()) << dpi;
        EXPECT_EQ(result.text(), QrText) << dpi;
        EXPECT_EQ(result.ecLevel(), "L");
    }
}

TEST(ReportOutput, QrCodeInThePdfStaysSharpEnoughToDecode)
{
    // What a PDF viewer or a printer gets: the PDF rasterised at a thermal printer's resolution.
    QTemporaryDir dir;
    Datasets data;
    Report report = preparedReceipt(data);
    const QString pdf = dir.filePath("qr.pdf");
    exportPdf(report.preparedPages(), pdf.toStdString(), {"QR", "PDV"});
    ASSERT_EQ(run("pdftoppm", {"-r", "203", "-gray", "-png", "-singlefile", pdf, dir.filePath("qr")}), "");
    QImage page(dir.filePath("qr.png"));
    ASSERT_FALSE(page.isNull());
    page = page.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    ZXing::Result result =
        ZXing::ReadBarcode(ZXing::ImageView(page.constBits(), page.width(), page.height(),
                                            ZXing::ImageFormat::Lum, static_cast<int>(page.bytesPerLine())),
                           hints);
    ASSERT_TRUE(result.isValid());
    EXPECT_EQ(result.text(), QrText);
}

TEST(ReportOutput, QrCodeOfUnusualTexts)
{
    // Accented text goes in as UTF-8 and comes back unchanged.
    QImage accented = qrCodeImage("Ação São João");
    QImage gray = accented.scaled(accented.width() * 4, accented.height() * 4)
                      .convertToFormat(QImage::Format_Grayscale8);
    ZXing::Result result =
        ZXing::ReadBarcode(ZXing::ImageView(gray.constBits(), gray.width(), gray.height(),
                                            ZXing::ImageFormat::Lum, static_cast<int>(gray.bytesPerLine())));
    ASSERT_TRUE(result.isValid());
    EXPECT_EQ(result.text(), "Ação São João");
    // Longer than any QR code holds: a clear error, not a crash.
    EXPECT_THROW(qrCodeImage(std::string(5000, 'x')), ReportError);
    try {
        qrCodeImage("");
        ADD_FAILURE();
    } catch (const ReportError &e) {
        EXPECT_STREQ(e.what(), "Não foi possível gerar o QR Code: texto vazio");
    }
}

TEST(ReportOutput, RenderedImageFollowsTheMargins)
{
    Datasets data;
    Report report = preparedReceipt(data);
    PreparedPage page = report.preparedPages()[0];
    auto firstInkRow = [](const QImage &image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    return y;
        return -1;
    };
    const double dpi = 254; // 0.1 mm per pixel
    int before = firstInkRow(renderPage(page, dpi));
    page.marginTop += 500;
    int after = firstInkRow(renderPage(page, dpi));
    ASSERT_GE(before, 0);
    EXPECT_NEAR(after - before, 50, 1);
}

TEST(ReportOutput, PreviewIsModalPaintsEveryPageAndCloses)
{
    Datasets data;
    Report report;
    report.loadFromText(A4Template);
    data.fill(100);
    data.bind(report);
    report.prepare();
    ASSERT_EQ(report.pageCount(), 3);
    QTemporaryDir dir;
    int shownPages = -1;
    bool wasModal = false, minimize = true, captions = false;
    readPreview(
        [&] {
            previewPages(report.preparedPages(), {dir.filePath("preview.pdf").toStdString()}, {false, true, true});
        },
        [&](QWidget &dialog, QPrintPreviewWidget &preview) {
            wasModal = dialog.isModal();
            shownPages = preview.pageCount();
            minimize = dialog.windowFlags().testFlag(Qt::WindowMinimizeButtonHint);
            for (QToolBar *bar : dialog.findChildren<QToolBar *>())
                captions = bar->toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
        });
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(shownPages, 3);
    EXPECT_FALSE(minimize);
    EXPECT_TRUE(captions);
    // Only the preview: nothing was printed.
    EXPECT_FALSE(QFile::exists(dir.filePath("preview.pdf")));
}

TEST(ReportOutput, CancellingThePrintDialogPrintsNothing)
{
    Datasets data;
    Report report = preparedReceipt(data);
    QTemporaryDir dir;
    const QString file = dir.filePath("cancelado.pdf");
    bool sawDialog = false;
    int attempts = 0;
    std::function<void()> poll = [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            sawDialog = true;
            dialog->reject();
        } else if (++attempts < 100) {
            QTimer::singleShot(50, poll);
        }
    };
    QTimer::singleShot(50, poll);
    EXPECT_FALSE(printPages(report.preparedPages(), {file.toStdString(), 1, "DANFE", true}));
    EXPECT_TRUE(sawDialog);
    EXPECT_FALSE(QFile::exists(file));
}

// A receipt longer than a PDF reader accepts goes into the file as several pages of its own
// width, cut between bands; nothing is lost, nothing is repeated, the items stay in order.
TEST(ReportOutput, TallReceiptIsCutIntoPdfPagesBetweenBands)
{
    Datasets data;
    Report report;
    report.loadFromFile(dataPath("receipt.fr3"));
    data.fill(1500);
    data.bind(report);
    report.prepare();
    ASSERT_EQ(report.pageCount(), 1);
    const PreparedPage &receipt = report.preparedPages()[0];
    ASSERT_GT(receipt.height(), MaxPdfPageHeight);

    const std::vector<PreparedPage> pieces = pdfPages(report.preparedPages());
    ASSERT_GE(pieces.size(), 2u);
    Unit content = 0;
    std::size_t items = 0;
    for (const PreparedPage &piece : pieces) {
        EXPECT_EQ(piece.width, receipt.width);
        EXPECT_LE(piece.height(), MaxPdfPageHeight);
        EXPECT_EQ(piece.marginTop, receipt.marginTop);
        // Every piece starts where a band starts: no row is split across two pages.
        ASSERT_FALSE(piece.bandTops.empty());
        EXPECT_EQ(piece.bandTops.front(), 0);
        for (const PreparedItem &item : piece.items) {
            EXPECT_GE(item.top, 0);
            EXPECT_LE(item.top + item.height, piece.contentHeight);
        }
        content += piece.contentHeight;
        items += piece.items.size();
    }
    EXPECT_EQ(content, receipt.contentHeight);
    EXPECT_EQ(items, receipt.items.size());

    // Short pages and fixed pages are never cut.
    data.fill(3);
    report.prepare();
    EXPECT_EQ(pdfPages(report.preparedPages()).size(), 1u);
    report.loadFromText(A4Template);
    data.fill(100);
    report.prepare();
    EXPECT_EQ(pdfPages(report.preparedPages()).size(), 3u);

    // The file: exported, and printed on a printer whose name ends in ".pdf".
    report.loadFromFile(dataPath("receipt.fr3"));
    data.fill(1500);
    report.prepare();
    QTemporaryDir dir;
    const std::string exported = dir.filePath("exportado.pdf").toStdString();
    const std::string printed = dir.filePath("impresso.pdf").toStdString();
    exportPdf(report.preparedPages(), exported, {"Recibo", "PDV"});
    ASSERT_TRUE(printPages(report.preparedPages(), {printed}));
    for (const std::string &file : {exported, printed}) {
        SCOPED_TRACE(file);
        const std::string info = pdfInfo(file);
        EXPECT_NE(info.find("Pages:           " + std::to_string(pieces.size())), std::string::npos) << info;
        for (int page = 1; page <= static_cast<int>(pieces.size()); ++page) {
            const auto [w, h] = pageSize(pdfInfo(file, page));
            EXPECT_NEAR(w, 80 * PointsPerMm, 1);
            EXPECT_LE(h, MaxPdfPageHeight / 100.0 * PointsPerMm + 1);
        }
        const std::string text = pdfText(file);
        std::size_t at = 0;
        for (int i = 1; i <= 1500; ++i) {
            const std::string line = "Produto número " + std::to_string(i) + "\n";
            const std::size_t found = text.find(line, at);
            ASSERT_NE(found, std::string::npos) << line;
            at = found + line.size();
        }
    }
}

namespace
{

// "Linha 1" to "Linha <count>", one a line, as a JSON string's content.
std::string numberedLines(const std::string &prefix, int count)
{
    std::string out;
    for (int i = 1; i <= count; ++i)
        out += (i > 1 ? "\\n" : "") + prefix + std::to_string(i);
    return out;
}

// A receipt whose middle band holds text taller than a PDF page: `objects` are that band's.
std::string tallTextReceipt(const std::string &objects)
{
    return R"({"format": "pdv-report", "version": 1,
  "page": {"width": 80, "continuous": true, "margins": {"left": 2, "top": 3, "right": 2, "bottom": 3}},
  "bands": [
    {"type": "title", "name": "Titulo", "height": 5, "objects": [
      {"type": "text", "name": "Cabecalho", "width": 76, "height": 5, "text": "INÍCIO"}]},
    {"type": "data", "name": "Observacoes", "height": 5, "objects": )" +
           objects + R"(},
    {"type": "summary", "name": "Resumo", "height": 5, "objects": [
      {"type": "text", "name": "Fim", "width": 76, "height": 5, "text": "FIM"}]}]})";
}

} // namespace

// A text taller than a PDF page (a long observation stretched over metres of receipt) goes into
// the file split between pages at its lines: every line on exactly one page, whole, in order.
TEST(ReportOutput, TextTallerThanAPdfPageIsSplitAtItsLines)
{
    const struct {
        const char *what;
        std::string objects;
    } cases[] = {
        {"one column of about 7 m with a text pushed below it",
         R"([{"type": "text", "name": "Obs", "width": 76, "height": 5, "stretch": true, "text": ")" +
             numberedLines("Linha ", 2200) + R"("},
             {"type": "text", "name": "Depois", "top": 6, "width": 76, "height": 4, "text": "DEPOIS"}])"},
        // Side by side in different sizes, their lines never end at the same height.
        {"two columns whose lines do not line up",
         R"([{"type": "text", "name": "Esquerda", "width": 38, "height": 5, "stretch": true, "text": ")" +
             numberedLines("E", 2200) + R"("},
             {"type": "text", "name": "Direita", "left": 38, "width": 38, "height": 5, "stretch": true,
              "font": {"size": 11}, "text": ")" +
             numberedLines("D", 1500) + R"("}])"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Report report;
        report.loadFromText(tallTextReceipt(c.objects), c.what);
        report.prepare();
        ASSERT_EQ(report.pageCount(), 1);
        const PreparedPage &receipt = report.preparedPages()[0];
        ASSERT_GT(receipt.height(), MaxPdfPageHeight + 100000);

        std::map<std::string, std::vector<std::string>> expected, printed;
        for (const PreparedItem &i : receipt.items)
            for (const TextLine &line : i.lines)
                expected[i.name].push_back(line.text);
        const std::vector<PreparedPage> pieces = pdfPages(report.preparedPages());
        ASSERT_GE(pieces.size(), 2u);
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            const PreparedPage &piece = pieces[p];
            EXPECT_LE(piece.height(), MaxPdfPageHeight) << p;
            for (const PreparedItem &i : piece.items) {
                // Drawn inside the page, each line inside its own item.
                EXPECT_GE(i.top, 0) << i.name << " on page " << p;
                EXPECT_LE(i.top + i.height, piece.contentHeight) << i.name << " on page " << p;
                for (const TextLine &line : i.lines) {
                    EXPECT_GT(line.baseline, 0) << line.text;
                    EXPECT_LE(line.baseline, i.height) << line.text;
                    printed[i.name].push_back(line.text);
                }
            }
        }
        EXPECT_EQ(printed, expected);
    }

    // And in the file itself, the one column reads whole and in order.
    Report report;
    report.loadFromText(tallTextReceipt(cases[0].objects));
    report.prepare();
    QTemporaryDir dir;
    const std::string file = dir.filePath("observacao.pdf").toStdString();
    exportPdf(report.preparedPages(), file, {"Recibo", "PDV"});
    const std::string text = pdfText(file);
    std::size_t at = 0;
    for (const std::string &line : [] {
             std::vector<std::string> all{"INÍCIO"};
             for (int i = 1; i <= 2200; ++i)
                 all.push_back("Linha " + std::to_string(i));
             all.insert(all.end(), {"DEPOIS", "FIM"});
             return all;
         }()) {
        const std::size_t found = text.find(line + "\n", at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found + line.size() + 1;
    }
}

namespace
{

// A continuous page of one band, `contentHeight` tall, with nothing on it yet.
PreparedPage oneBand(Unit contentHeight)
{
    PreparedPage band;
    band.width = 8000;
    band.continuous = true;
    band.contentHeight = contentHeight;
    band.bandTops = {0};
    return band;
}

} // namespace

// In a band taller than a PDF page, a picture or a frame that fits a page is never cut by the
// page's end: it moves whole to the next page. One taller than any page stays where it starts.
TEST(ReportOutput, ItemThatFitsAPdfPageIsNeverCutByItsEnd)
{
    PreparedPage band = oneBand(800000);
    const auto add = [&](const char *name, PreparedItem::Kind kind, Unit top, Unit height) {
        PreparedItem i;
        i.name = name;
        i.kind = kind;
        i.top = top;
        i.width = 1000;
        i.height = height;
        band.items.push_back(i);
    };
    add("Moldura", PreparedItem::Kind::Rect, 0, 800000);
    add("Traco", PreparedItem::Kind::Line, 300000, 0);
    add("Selo", PreparedItem::Kind::Rect, 499000, 3000);
    add("Subida", PreparedItem::Kind::Line, 700000, -201000);

    const std::vector<PreparedPage> pieces = band.cutToHeight(MaxPdfPageHeight);
    ASSERT_EQ(pieces.size(), 2u);
    std::vector<std::pair<std::string, Unit>> placed[2];
    for (std::size_t p = 0; p < 2; ++p) {
        EXPECT_LE(pieces[p].height(), MaxPdfPageHeight);
        for (const PreparedItem &i : pieces[p].items)
            placed[p].emplace_back(i.name, i.top);
    }
    EXPECT_EQ(placed[0], (std::vector<std::pair<std::string, Unit>>{{"Moldura", 0}, {"Traco", 300000}}));
    EXPECT_EQ(placed[1], (std::vector<std::pair<std::string, Unit>>{{"Selo", 0}, {"Subida", 201000}}));
    EXPECT_EQ(pieces[1].contentHeight, 800000 - 499000);
}

namespace
{

// A continuous page of one band holding a single text of `count` lines, each `step` tall, the
// first starting at `first`.
PreparedPage tallText(int count, Unit step, Unit first)
{
    PreparedPage page = oneBand(first + count * step);
    PreparedItem text;
    text.name = "Obs";
    text.top = first;
    text.width = 7600;
    for (int i = 1; i <= count; ++i) {
        TextLine line;
        line.text = "Linha " + std::to_string(i);
        line.top = (i - 1) * step;
        line.height = step;
        line.baseline = line.top + step * 4 / 5;
        text.lines.push_back(line);
    }
    text.height = count * step;
    page.items.push_back(text);
    return page;
}

} // namespace

// However a tall text falls on the pages, its last line prints too: alone on the last page, or
// moved there whole because the page's end would cut it.
TEST(ReportOutput, TallTextPrintsItsLastLineAlone)
{
    const struct {
        const char *what;
        int count;
        Unit step;
        Unit first;
    } cases[] = {
        {"the last line starts the last page", 2501, 400, 0},
        {"the page's end would cut the last line", 2501, 400, 200},
        {"one line more than a page holds", 1251, 400, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const PreparedPage page = tallText(c.count, c.step, c.first);
        const std::vector<PreparedPage> pieces = page.cutToHeight(MaxPdfPageHeight);
        ASSERT_GE(pieces.size(), 2u);
        std::vector<std::string> printed;
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            EXPECT_LE(pieces[p].height(), MaxPdfPageHeight) << p;
            for (const PreparedItem &i : pieces[p].items)
                for (const TextLine &line : i.lines) {
                    // Whole on its page.
                    EXPECT_GE(i.top + line.top, 0) << line.text;
                    EXPECT_LE(i.top + line.top + line.height, pieces[p].contentHeight) << line.text;
                    printed.push_back(line.text);
                }
        }
        EXPECT_EQ(printed, page.textLines());
        ASSERT_FALSE(pieces.back().textLines().empty());
        EXPECT_EQ(pieces.back().textLines().back(), "Linha " + std::to_string(c.count));
    }
}

// A line drawn upwards reaches as high as its end point: the page's end that would cut it is
// moved above that end, and on its page the whole line is drawn inside.
TEST(ReportOutput, LineDrawnUpwardsIsMeasuredFromItsHighestPoint)
{
    PreparedPage band = oneBand(800000);
    PreparedItem rising;
    rising.name = "Subida";
    rising.kind = PreparedItem::Kind::Line;
    rising.top = 520000;
    rising.width = 1000;
    rising.height = -30000; // up to 490000, across the page's end at 500000
    band.items = {rising};

    const std::vector<PreparedPage> pieces = band.cutToHeight(MaxPdfPageHeight);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].contentHeight, 490000);
    EXPECT_EQ(pieces[1].contentHeight, 800000 - 490000);
    EXPECT_TRUE(pieces[0].items.empty());
    ASSERT_EQ(pieces[1].items.size(), 1u);
    const PreparedItem &moved = pieces[1].items[0];
    EXPECT_EQ(moved.name, "Subida");
    EXPECT_EQ(moved.top, 30000);
    EXPECT_EQ(moved.top + moved.height, 0);
    EXPECT_LE(moved.top, pieces[1].contentHeight);
}

// The preview opens a receipt at the width of its page, and an A4 report whole.
TEST(ReportOutput, PreviewOfAReceiptOpensAtPageWidth)
{
    Datasets data;
    Report receipt = preparedReceipt(data);
    const PreviewLook look = previewOf(receipt);
    EXPECT_GT(look.widthShare, 0.85);
    EXPECT_LE(look.widthShare, 1.0);

    Report a4;
    a4.loadFromText(A4Template);
    data.bind(a4);
    a4.prepare();
    EXPECT_EQ(previewOf(a4).mode, QPrintPreviewWidget::FitInView);
}

// However long the receipt, it opens at the same zoom in a dialog of the same size: a thousand
// items are as readable as one.
TEST(ReportOutput, ReceiptZoomDoesNotDependOnItsLength)
{
    const auto zoomFor = [](int items) {
        Datasets data;
        Report receipt;
        receipt.loadFromFile(dataPath("receipt.fr3"));
        data.fill(items);
        data.bind(receipt);
        receipt.prepare();
        return previewOf(receipt, QSize(692, 512)).zoom;
    };
    const double one = zoomFor(1);
    EXPECT_GT(one, 1.0);
    for (int items : {100, 1000, 3000})
        EXPECT_DOUBLE_EQ(zoomFor(items), one) << items << " items";
}
