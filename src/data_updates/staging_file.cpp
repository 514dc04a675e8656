/*
 * Writes a whole file in one step after making sure its folder exists.
 */
#include "data_updates/staging_file.h"

#include "foundation/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrine {

void writeStagingFile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw IoError(QStringLiteral("Cannot create the directory of ") + path);
    QFile file(path);
    // A short write or a failed flush also counts as a failure; the QFile closes when it leaves
    // scope.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush())
        throw IoError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace kestrine
