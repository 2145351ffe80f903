#include "platform/report/QrCode.h"

#include "platform/report/ReportError.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <exception>

namespace platform::report
{

QImage qrCodeImage(const std::string &text)
{
    if (text.empty())
        throw ReportError("Não foi possível gerar o QR Code: texto vazio");
    ZXing::BitMatrix matrix;
    try {
        // Level 1 of the writer's 0-8 scale is the QR code's level L.
        ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
        writer.setEncoding(ZXing::CharacterSet::UTF8).setMargin(1).setEccLevel(1);
        // A size of 0 asks for one pixel per module.
        matrix = writer.encode(text, 0, 0);
    } catch (const std::exception &e) {
        throw ReportError(std::string("Não foi possível gerar o QR Code: ") + e.what());
    }
    // Two colours, one bit a pixel: the PDF keeps it that small however far it is blown up.
    QImage image(matrix.width(), matrix.height(), QImage::Format_Mono);
    image.setColorCount(2);
    image.setColor(0, 0xFF000000u);
    image.setColor(1, 0xFFFFFFFFu);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            image.setPixel(x, y, matrix.get(x, y) ? 0 : 1);
    return image;
}

} // namespace platform::report
