/*
 * Maps list ids to roster file paths and builds the index of saved lists by parsing only the
 * metadata of each roster file in a directory. Any file that cannot be opened or parsed, or whose
 * id fails the checks, is added to the invalid names. The scan then moves on to the next file.
 */
#include "gamedata/roster_files.h"

#include "gamedata/roster_xml.h"

#include "foundation/storage_core.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrine::roster_files {

std::optional<QString> armyListPath(const QString &dataDir, const QString &listId)
{
    if (!isSafePathSegment(listId))
        return std::nullopt;
    const QString root = dataDir + QLatin1Char('/') + QLatin1StringView(kDirectory);
    const QString path = root + QLatin1Char('/') + listId + QStringLiteral(".xml");
    // This second check runs after the segment test: the built path must still lie inside the
    // roster folder.
    if (!isPathInside(root, path))
        return std::nullopt;
    return path;
}

MetadataScan scanMetadata(const QString &directory)
{
    MetadataScan scan;
    // Only regular files are listed, sorted by name, so the row order stays the same between
    // scans.
    const QFileInfoList files =
        QDir(directory).entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    scan.rows.reserve(files.size());
    for (const QFileInfo &info : files) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            scan.invalid.append(info.fileName());
            continue;
        }
        try {
            ArmyListMetadata row =
                ArmyListParser::parseMetadataOnly(QString::fromUtf8(file.readAll()));
            // A blank id, or one that could not name a file, is rejected here, since armyListPath
            // would refuse it later.
            if (row.id.trimmed().isEmpty() || !isSafePathSegment(row.id)) {
                scan.invalid.append(info.fileName());
                continue;
            }
            // The row's time comes from the file system, converted to UTC, not from the roster
            // content.
            row.lastModified = Timestamp::fromDateTime(info.lastModified().toUTC());
            scan.rows.push_back(std::move(row));
        } catch (const std::exception &) {
            scan.invalid.append(info.fileName());
        }
    }
    return scan;
}

} // namespace kestrine::roster_files
