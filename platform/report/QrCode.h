#pragma once

#include <QImage>

#include <string>

namespace platform::report
{

// The QR code of a text (UTF-8, byte mode, error correction L) as a picture of one pixel per
// module with a quiet zone of one white module around it: a symbol of N × N modules gives an
// image of (N + 2) × (N + 2) pixels, black on white. Draw it without smoothing.
// Raises ReportError for an empty text or one that does not fit in a QR code.
QImage qrCodeImage(const std::string &text);

} // namespace platform::report
