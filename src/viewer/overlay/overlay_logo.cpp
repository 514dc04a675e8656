/*
 * Renders the bundled vector logo into a 256-pixel square PNG held in memory, throwing IoError
 * when the resource cannot be read or the PNG cannot be encoded.
 */
#include "viewer/overlay/overlay_logo.h"

#include "foundation/errors.h"
#include "viewer/overlay/overlay_resources.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace kestrine {

namespace {

constexpr int logoSize = 256;

} // namespace

QByteArray overlayLogoPng()
{
    ensureOverlayResources();
    QSvgRenderer renderer(QStringLiteral(":/kestrine/overlay/logo.svg"));
    if (!renderer.isValid())
        throw IoError(QStringLiteral("the logo image could not be read"));
    QImage image(logoSize, logoSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The renderer scales the SVG to fill the whole image.
        renderer.render(&painter);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw IoError(QStringLiteral("the logo image could not be encoded"));
    return png;
}

} // namespace kestrine
