#include "export/ui/export_file_save.h"

#include "foundation/platform_service.h"
#include "foundation/storage_core.h"

#include <QDir>
#include <QFile>

namespace kestrine {

QCoro::Task<> saveThroughTemporaryFile(PlatformService *platform, QString fileName, QByteArray bytes,
                                       QString extension)
{
    const QString directory = co_await getExistingTemporaryDirectory();
    const QString path = QDir(directory).filePath(fileName);
    co_await writeBytesAtomic(path, bytes);
    const QStringList files{path};
    co_await platform->shareFiles(files, extension);
    QFile::remove(path);
}

} // namespace kestrine
