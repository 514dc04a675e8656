#pragma once

#include <QDir>
#include <QFile>
#include <QString>

namespace kestrine::test {

// Copies the files of <shared data>/<edition>/ into <BSData root>/<system id>/, as a download
// would leave them; false when a file could not be copied.
inline bool installSharedEdition(const QString &edition, const QString &bsdataRoot, const QString &systemId)
{
    const QDir source(QStringLiteral(KESTRINE_SHARED_DATA_DIR "/") + edition);
    const QString target = QDir(bsdataRoot).filePath(systemId);
    if (!QDir().mkpath(target))
        return false;
    for (const QString &name : source.entryList(QDir::Files)) {
        const QString copy = QDir(target).filePath(name);
        QFile::remove(copy);
        if (!QFile::copy(source.filePath(name), copy))
            return false;
    }
    return true;
}

} // namespace kestrine::test
