/*
 * Classifies game-data files: ".gst" files by extension alone, and ".json" files by matching the
 * root marker near the start of the file.
 */
#include "gamedata/game_data_files.h"

#include "foundation/logging_service.h"

#include <QFile>
#include <QRegularExpression>

namespace kestrine {

bool jsonFileIsGameSystem(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LoggingService::warning(QStringLiteral("Failed to classify JSON file %1: %2").arg(path, file.errorString()));
        return false;
    }
    // A marker past the first 2048 bytes is not seen, so such a file counts as not a game system.
    const QString head = QString::fromUtf8(file.read(2048));
    static const QRegularExpression root(
        QStringLiteral("\"parentKey\"\\s*:\\s*\"gameSystem\"|\"gameSystem\"\\s*:\\s*\\{"));
    return root.match(head).hasMatch();
}

bool isGameSystemFile(const QString &path)
{
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".gst")))
        return true;
    return lower.endsWith(QLatin1String(".json")) && jsonFileIsGameSystem(path);
}

} // namespace kestrine
