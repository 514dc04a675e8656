/*
 * Holds a JSON object of settings in memory, loaded from a file in the application data directory
 * and written back in full after each change. load reads the file on the thread pool and falls
 * back to an empty object when the file is missing or unusable. setValue, remove and removeAll
 * edit the object and then await save, which writes the whole object with an atomic write.
 */
#include "foundation/plain_store.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/off_thread.h"
#include "foundation/storage_core.h"

#include <QFile>

namespace kestrine {

namespace {

// Null when the file is missing; IoError when it cannot be read.
std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

QCoro::Task<QString> storePath()
{
    co_return co_await getAppDataDirectory() + u'/' + QString::fromLatin1(PlainStore::kFileName);
}

} // namespace

QCoro::Task<> PlainStore::load()
{
    const QString path = co_await storePath();
    _path = path;
    const std::optional<QByteArray> contents = co_await runOffThread(readFile, path);
    // Reset before the checks, so a missing or unusable file leaves an empty store.
    _entries = Json::object();
    if (!contents)
        co_return;
    std::optional<Json> parsed = tryParseJson(*contents);
    if (parsed && parsed->is_object()) {
        _entries = std::move(*parsed);
        co_return;
    }
    LoggingService::warning(QStringLiteral("[PlainStore] Unreadable %1, keeping a copy as %1.corrupt")
                                .arg(path));
    // Only a copy is written; the unreadable file itself stays until the next save replaces it.
    co_await writeBytesAtomic(path + QStringLiteral(".corrupt"), *contents);
}

bool PlainStore::contains(const QString &key) const
{
    return _entries.contains(key.toStdString());
}

std::optional<Json> PlainStore::value(const QString &key) const
{
    const auto found = _entries.find(key.toStdString());
    if (found == _entries.end())
        return std::nullopt;
    return *found;
}

QString PlainStore::stringValue(const QString &key, const QString &fallback) const
{
    const auto found = _entries.find(key.toStdString());
    // A value of another JSON type is treated like a missing one and yields the fallback.
    if (found == _entries.end() || !found->is_string())
        return fallback;
    return QString::fromStdString(found->get<std::string>());
}

QStringList PlainStore::keys() const
{
    QStringList result;
    for (const auto &[key, value] : _entries.items())
        result.append(QString::fromStdString(key));
    return result;
}

QCoro::Task<> PlainStore::setValue(QString key, Json value)
{
    _entries[key.toStdString()] = std::move(value);
    co_await save();
}

QCoro::Task<> PlainStore::remove(QString key)
{
    // Nothing was removed, so no write is made.
    if (_entries.erase(key.toStdString()) == 0)
        co_return;
    co_await save();
}

QCoro::Task<> PlainStore::removeAll(QStringList keys)
{
    std::size_t removed = 0;
    for (const QString &key : keys)
        removed += _entries.erase(key.toStdString());
    if (removed == 0)
        co_return;
    co_await save();
}

QCoro::Task<> PlainStore::save()
{
    // The contents are taken now, so writes queued behind each other keep the order of changes.
    const QString contents = dumpIndented(_entries);
    // The path is resolved here when save runs before load has set it.
    if (!_path) {
        QString path = co_await storePath();
        _path = path;
    }
    const QString path = *_path;
    co_await writeStringAtomic(path, contents);
}

} // namespace kestrine
