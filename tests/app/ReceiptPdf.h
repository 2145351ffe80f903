#pragma once

#include "PreviewCloser.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <ZXing/ReadBarcode.h>
#include <ZXing/TextUtfEncoding.h>

#include <string>
#include <vector>

// What a printed receipt holds, read back from the PDF file it was printed into: its text and
// the QR codes found on its pages. Tests of the print road look at the receipt as a customer
// would, not at the report's insides.
struct ReceiptPdf {
    std::string text;
    int pages = 0;
    std::vector<std::string> qrCodes;

    static std::string run(const QString &program, const QStringList &args)
    {
        QProcess process;
        process.start(program, args);
        if (!process.waitForFinished(20000) || process.exitCode() != 0)
            return "<" + program.toStdString() + " failed: " + process.readAllStandardError().toStdString() + ">";
        return process.readAllStandardOutput().toStdString();
    }

    static ReceiptPdf read(const std::string &file)
    {
        ReceiptPdf receipt;
        const QString pdf = QString::fromStdString(file);
        receipt.text = run("pdftotext", {"-layout", pdf, "-"});
        // At a thermal printer's resolution, as the customer's phone would see the paper.
        QTemporaryDir dir;
        run("pdftoppm", {"-r", "203", "-gray", "-png", pdf, dir.filePath("page")});
        for (const QString &name : QDir(dir.path()).entryList({"page*.png"}, QDir::Files, QDir::Name)) {
            ++receipt.pages;
            QImage page = QImage(dir.filePath(name)).convertToFormat(QImage::Format_Grayscale8);
            ZXing::DecodeHints hints;
            hints.setFormats(ZXing::BarcodeFormat::QRCode);
            const auto results = ZXing::ReadBarcodes(
                ZXing::ImageView(page.constBits(), page.width(), page.height(), ZXing::ImageFormat::Lum,
                                 static_cast<int>(page.bytesPerLine())),
                hints);
            for (const auto &result : results)
                receipt.qrCodes.push_back(ZXing::TextUtfEncoding::ToUtf8(result.text()));
        }
        return receipt;
    }
};
