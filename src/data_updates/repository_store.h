#pragma once

#include "data_updates/repository_info.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace kestrine {

// The stored repository records, "repository_info.json" in the application data directory.
class RepositoryStore final
{
public:
    RepositoryStore() = delete;

    static QCoro::Task<QString> path();

    // All records in file order; any read failure gives none and is logged. Never throws.
    static QCoro::Task<QList<RepositoryInfo>> getStoredRepositories();

    // Inserts or replaces the record of the same repository name and branch (or the same url).
    // Readable records of the file are kept even when others in it are not. Throws on failure.
    static QCoro::Task<> saveRepositoryInfo(RepositoryInfo info);

    // Removes the records of a repository name and branch; throws on a failed write.
    static QCoro::Task<> removeRepositoryInfo(QString repositoryName, QString branch);

    // Removes the records whose url is in urls; throws on a failed write.
    static QCoro::Task<> removeUrls(QStringList urls);
};

} // namespace kestrine
