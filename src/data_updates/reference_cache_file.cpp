/*
 * Writes a reference cache file as compact JSON. The text is produced off the calling thread, and
 * the file is then written atomically.
 */
#include "data_updates/reference_cache_file.h"

#include "foundation/off_thread.h"
#include "foundation/storage_core.h"

namespace kestrine {

namespace {

QByteArray compactBytes(std::shared_ptr<const Json> tables)
{
    return dumpCompactUtf8(*tables);
}

} // namespace

QCoro::Task<> writeReferenceCacheFile(QString directoryName, std::shared_ptr<const Json> tables)
{
    const QString dataDirectory = co_await getAppDataDirectory();
    const QString path = dataDirectory + u'/' + directoryName + QStringLiteral("/processed_data.json");
    // The tables are moved into the worker call by shared pointer, so they are not copied.
    QByteArray bytes = co_await runOffThread(compactBytes, std::move(tables));
    co_await writeBytesAtomic(path, std::move(bytes));
}

} // namespace kestrine
