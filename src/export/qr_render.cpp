/*
 * Encodes text as a QR code with libqrencode and paints its modules as black squares onto a fixed
 * white square image, then returns that image as PNG bytes.
 */
#include "export/qr_render.h"

#include "foundation/errors.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace kestrine {

namespace {

constexpr int kSide = 800;

struct QrFree
{
    void operator()(QRcode *code) const { QRcode_free(code); }
};

} // namespace

QByteArray renderQrPng(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // The unique_ptr frees the code on every exit, including the throws below; version 0 lets the
    // library choose the smallest fitting version.
    std::unique_ptr<QRcode, QrFree> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_M));
    if (!code)
        throw StateError(QStringLiteral("Failed to generate QR code image"));
    const int modules = code->width;
    // Four quiet-zone modules on each side make the grid modules + 8 wide: 25 modules gives 800 /
    // 33, about 24.24 pixels per module.
    const double module = double(kSide) / (modules + 8);
    QImage image(kSide, kSide, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own scope so that painting ends before the image is saved.
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.translate(4 * module, 4 * module);
        for (int y = 0; y < modules; ++y) {
            for (int x = 0; x < modules; ++x) {
                // Only the low bit of each byte marks a dark module.
                if (code->data[y * modules + x] & 1)
                    painter.drawRect(QRectF(x * module, y * module, module, module));
            }
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty())
        throw StateError(QStringLiteral("Failed to generate QR code image"));
    return png;
}

} // namespace kestrine
