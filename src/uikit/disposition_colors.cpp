/*
 * Looks disposition names up in a fixed table of five colours, built once on the first call.
 */
#include "uikit/disposition_colors.h"

#include <QHash>

namespace kestrine {

std::optional<QColor> DispositionColors::of(const QString &name)
{
    static const QHash<QString, QRgb> colors{
        {QStringLiteral("take and hold"), 0xFF1EA931},
        {QStringLiteral("disruption"), 0xFF3899DC},
        {QStringLiteral("purge the foe"), 0xFFEB4037},
        {QStringLiteral("priority assets"), 0xFFBA8F21},
        {QStringLiteral("reconnaissance"), 0xFF1EA5A9},
    };
    // Normalising first makes "  Take  and Hold " match "take and hold". An unknown name gives no
    // colour.
    const auto found = colors.constFind(name.simplified().toLower());
    if (found == colors.constEnd())
        return std::nullopt;
    return QColor::fromRgba(*found);
}

} // namespace kestrine
