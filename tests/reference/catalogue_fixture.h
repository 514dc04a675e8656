#pragma once

#include "reference_fixture.h"

#include <QDirIterator>

namespace kestrine::test {

// The catalogue-derived fixture system of tests/data/reference/catalogue_system, installed as
// BSData/<systemId> of the data directory.
inline QString installCatalogueSystem(const TempDataDir &dir, const QString &systemId = QStringLiteral("quorvane"))
{
    const QString source = referenceFixture(QStringLiteral("catalogue_system"));
    const QString target = dir.filePath(QStringLiteral("BSData/") + systemId);
    QDirIterator files(source, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        writeFileBytes(target + u'/' + QDir(source).relativeFilePath(file), readFileBytes(file));
    }
    return target;
}

} // namespace kestrine::test
