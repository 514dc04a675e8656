/*
 * Converts overlay colour texts to and from QRgb, checks port text, and gives the font list and
 * page sizes for the overlay pages. parseColor tries hex first and falls back to the rgb or rgba
 * forms. Every failure gives opaque white, and only a bad number inside a matched rgb or rgba text
 * is logged. colorToRgbaString writes the rgba form that parseColor reads back, and page sizes are
 * fixed at 1080p and doubled for 4K.
 */
#include "settings/overlay_values.h"

#include "foundation/logging_service.h"

#include <QRegularExpression>

#include <cmath>

namespace kestrine::overlay_values {

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;

// Clears ok when the digits don't parse but never sets it, so one bad channel fails the whole
// colour. The value keeps only its low eight bits.
int channel(const QString &digits, bool &ok)
{
    bool parsed = false;
    const qlonglong value = digits.toLongLong(&parsed);
    ok = ok && parsed;
    return static_cast<int>(value & 0xFF);
}

QRgb fromHex(const QString &text, bool &applied)
{
    QString digits = text;
    // Every # is removed, wherever it stands. Six digits get an opaque alpha, so "#FF8800" gives
    // 0xFFFF8800, and eight are read alpha first, as QRgb stores them.
    digits.remove(u'#');
    if (digits.size() != 6 && digits.size() != 8)
        return kWhite;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok)
        return kWhite;
    // applied is set only on success. Otherwise parseColor falls through and, since the text
    // starts with #, returns white.
    applied = true;
    return digits.size() == 6 ? (0xFF000000u | value) : value;
}

} // namespace

QRgb parseColor(const QString &text)
{
    bool applied = false;
    if (text.startsWith(u'#')) {
        const QRgb color = fromHex(text, applied);
        if (applied)
            return color;
    }
    static const QRegularExpression rgba(QStringLiteral(R"(rgba\((\d+),\s*(\d+),\s*(\d+),\s*([\d.]+)\))"));
    static const QRegularExpression rgb(QStringLiteral(R"(rgb\((\d+),\s*(\d+),\s*(\d+)\))"));
    // rgba is tested first because rgba text also starts with rgb.
    const bool isRgba = text.startsWith(QStringLiteral("rgba"));
    if (!isRgba && !text.startsWith(QStringLiteral("rgb")))
        return kWhite;
    const QRegularExpressionMatch match = (isRgba ? rgba : rgb).match(text);
    if (!match.hasMatch())
        return kWhite;
    bool ok = true;
    const int red = channel(match.captured(1), ok);
    const int green = channel(match.captured(2), ok);
    const int blue = channel(match.captured(3), ok);
    int alpha = 255;
    if (isRgba) {
        bool parsed = false;
        const double opacity = match.captured(4).toDouble(&parsed);
        ok = ok && parsed;
        // Opacity is scaled to 0–255 and rounded: 0.5 gives 127.5, rounded to 128.
        alpha = static_cast<int>(static_cast<long long>(std::round(opacity * 255)) & 0xFF);
    }
    if (!ok) {
        LoggingService::error(QStringLiteral("Error parsing color: %1 - invalid number").arg(text));
        return kWhite;
    }
    return qRgba(red, green, blue, alpha);
}

QString colorToRgbaString(QRgb color)
{
    // Alpha is written as a fraction with two decimals: 128 becomes 0.50, which parseColor turns
    // back into 128.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(qRed(color))
        .arg(qGreen(color))
        .arg(qBlue(color))
        .arg(QString::number(qAlpha(color) / 255.0, 'f', 2));
}

std::optional<int> parsePort(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Allowing at most six digits keeps toInt within int range before the range check. " 8080 "
    // gives 8080, while "80" and "70000" give none.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,6}$"));
    if (!digits.match(trimmed).hasMatch())
        return std::nullopt;
    const int port = trimmed.toInt();
    if (port < kMinPort || port > kMaxPort)
        return std::nullopt;
    return port;
}

const QStringList &fontFamilies()
{
    static const QStringList families{
        QStringLiteral("Roboto"),  QStringLiteral("Arial"),           QStringLiteral("Helvetica"),
        QStringLiteral("Verdana"), QStringLiteral("Tahoma"),          QStringLiteral("Georgia"),
        QStringLiteral("Times New Roman"), QStringLiteral("Courier New"), QStringLiteral("Teko")};
    return families;
}

namespace {
PageSize scaled(OverlayResolution resolution, int width, int height)
{
    // Only res4k doubles; every other resolution keeps the base size, so the 4K canvas is
    // 3840x2160.
    const int scale = resolution == OverlayResolution::res4k ? 2 : 1;
    return PageSize{width * scale, height * scale};
}
} // namespace

PageSize canvasSize(OverlayResolution resolution) { return scaled(resolution, 1920, 1080); }
PageSize titleSize(OverlayResolution resolution) { return scaled(resolution, 600, 180); }
PageSize rulesSize(OverlayResolution resolution) { return scaled(resolution, 800, 600); }
PageSize unitsSize(OverlayResolution resolution) { return scaled(resolution, 800, 960); }

} // namespace kestrine::overlay_values
