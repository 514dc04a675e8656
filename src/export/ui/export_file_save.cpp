#include "export/ui/export_file_save.h"

#include "foundation/errors.h"
#include "foundation/platform_service.h"
#include "foundation/storage_core.h"

#include <QDir>
#include <QTemporaryDir>

namespace kestrine {

QCoro::Task<> saveThroughTemporaryFile(PlatformService *platform, QString fileName, QByteArray bytes,
                                       QString extension)
{
    const QString directory = co_await getExistingTemporaryDirectory();
    // A folder of this export's own: two exports of one file name, from this or another running
    // instance, never read each other's file.
    QTemporaryDir folder(QDir(directory).filePath(QStringLiteral("kestrine-export-XXXXXX")));
    if (!folder.isValid())
        throw IoError(QStringLiteral("Cannot create a temporary folder in %1").arg(directory));
    const QString path = folder.filePath(fileName);
    co_await writeBytesAtomic(path, bytes);
    const QStringList files{path};
    co_await platform->shareFiles(files, extension);
}

} // namespace kestrine
