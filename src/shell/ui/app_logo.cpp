/*
 * Draws the bundled SVG logo into a transparent square pixmap sized for the pixel ratio,
 * registering the library's resources on the first call.
 */
#include "shell/ui/app_logo.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// The resources of a static library are registered by hand.
static void initShellUiResources()
{
    Q_INIT_RESOURCE(shell_ui);
}

namespace kestrine {

QPixmap appLogo(int size, qreal devicePixelRatio)
{
    // The static initialiser registers the resources once, before the first load of the logo.
    static const bool registered = (initShellUiResources(), true);
    Q_UNUSED(registered);
    QSvgRenderer renderer(QStringLiteral(":/kestrine/logo.svg"));
    if (!renderer.isValid())
        return {};
    // For example, size 32 at ratio 1.5 gives a 48-pixel image, which setDevicePixelRatio then
    // lays out as 32 logical pixels.
    const int pixels = static_cast<int>(std::lround(size * devicePixelRatio));
    QPixmap logo(pixels, pixels);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    logo.setDevicePixelRatio(devicePixelRatio);
    return logo;
}

} // namespace kestrine
