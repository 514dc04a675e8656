/*
 * Reads the first QR code in an image with zxing-cpp; a null image, no valid result or empty
 * decoded text gives none.
 */
#include "export/qr_decode.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

namespace kestrine {

std::optional<QString> decodeQrImage(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view points into the grayscale copy's bits, and the row stride is passed because rows
    // may be padded.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    if (!result.isValid() || result.text().empty())
        return std::nullopt;
    return QString::fromStdString(result.text());
}

} // namespace kestrine
