/*
 * Shows a text's QR code in a fixed square widget. render turns the text into PNG bytes, loads
 * them into a pixmap and schedules a repaint, and paintEvent scales that pixmap to the widget's
 * rectangle.
 */
#include "export/ui/qr_code_image.h"

#include "export/qr_render.h"

#include "foundation/logging_service.h"

#include <QPainter>

namespace kestrine {

QrCodeImage::QrCodeImage(QString text, int side, QWidget *parent)
    : QWidget(parent)
    , _text(std::move(text))
    , _side(side)
{
    setFixedSize(side, side);
    render();
}

void QrCodeImage::setText(const QString &text)
{
    // Equal text skips rendering, so renderCount grows only when the text changes.
    if (text == _text)
        return;
    _text = text;
    render();
}

void QrCodeImage::render()
{
    ++_renders;
    try {
        QPixmap pixmap;
        // If the PNG fails to load without throwing, the previous pixmap stays; only a throw
        // clears it.
        if (pixmap.loadFromData(renderQrPng(_text), "PNG"))
            _pixmap = pixmap;
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("QR code rendering failed: ") + QString::fromUtf8(error.what()));
        _pixmap = QPixmap();
    }
    update();
}

void QrCodeImage::paintEvent(QPaintEvent *)
{
    if (_pixmap.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), _pixmap);
}

} // namespace kestrine
