/*
 * Keeps track of the game systems installed as directories under the app data directory's BSData
 * folder: listing them, naming their catalogues, reporting when each was last downloaded, deleting
 * them, and clearing out staging folders and duplicate copies. The listing is scanned once and
 * then served from a thread-local cache. Every step that changes the folder (deletion, clean-up,
 * each kind of download) calls invalidateDownloadedGameSystems, which drops that cache and
 * notifies a registered listener. Directories ending in "_temp" are staging areas: the listing
 * skips them, clean-up removes them, and deletion refuses them. Downloads hand the transfer to
 * other services and invalidate the cache only after the transfer returns.
 */
#include "data_updates/game_system_service.h"

#include "data_updates/data_update_services.h"
#include "data_updates/direct_source_updater.h"
#include "data_updates/repository_store.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "foundation/storage_core.h"
#include "gamedata/game_data_files.h"
#include "gamedata/homebrew_catalogues.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <optional>

namespace kestrine {

namespace {

// The installed-system cache of this thread; unset until the first successful listing.
std::optional<QStringList> &installedCache()
{
    // Because the cache is thread_local, each thread holds its own copy. An invalidation run on
    // one thread leaves another thread's cached list in place.
    thread_local std::optional<QStringList> cache;
    return cache;
}

void logDebug(QString text)
{
    // The text is moved into a lambda captured by value, so the logging service receives a
    // callable that produces the message rather than the string itself.
    LoggingService::debug([text] { return text; });
}

QCoro::Task<QString> bsdataDirectory()
{
    // The app data directory is awaited again on every call. Nothing is cached here, so each
    // caller pays for this lookup.
    QString directory = co_await getAppDataDirectory() + QStringLiteral("/BSData");
    co_return directory;
}

// One system written in several ways shares a key: the name without "_main" or "_master".
QString duplicateKey(const QString &name)
{
    // Only the last underscore counts. For example, "sys_main" and "sys_master" both give "sys",
    // while "sys_dev" keeps its full name. A name with no underscore (cut -1), or whose only
    // underscore is its first character (cut 0), is its own key.
    const qsizetype cut = name.lastIndexOf(QLatin1Char('_'));
    if (cut <= 0)
        return name;
    // The suffix is lowercased before the comparison, so "_Main" and "_MASTER" fold into the same
    // key as well.
    const QString suffix = name.mid(cut + 1).toLower();
    if (suffix == u"main" || suffix == u"master")
        return name.left(cut);
    return name;
}

QString formatDownloadTime(const QDateTime &time)
{
    // The C locale keeps month abbreviations the same whatever the user's locale is. The stored
    // time is converted to local time before formatting.
    return QLocale::c().toString(time.toLocalTime(), QStringLiteral("d MMM yyyy HH:mm"));
}

bool newerFirst(const QFileInfo &a, const QFileInfo &b)
{
    const QDateTime left = a.lastModified();
    const QDateTime right = b.lastModified();
    // If either timestamp is invalid, the pair compares as equal and neither directory is placed
    // ahead of the other.
    if (!left.isValid() || !right.isValid())
        return false;
    return left > right;
}

} // namespace

GameSystemService::GameSystemService(std::shared_ptr<GitHubService> gitHubService)
    : _gitHubService(std::move(gitHubService))
{
}

QCoro::Task<QStringList> GameSystemService::getDownloadedGameSystems()
{
    // A cache hit returns a copy without touching the disk. This holds even when the cached list
    // is empty.
    if (installedCache()) {
        QStringList cached = *installedCache();
        co_return cached;
    }
    try {
        const QString directory = co_await bsdataDirectory();
        logDebug(QStringLiteral("Checking game systems directory"));
        QStringList systems;
        // A missing BSData folder is cached as an empty list. Later calls do not look at the disk
        // again until the cache is invalidated.
        if (!QFileInfo(directory).isDir()) {
            logDebug(QStringLiteral("Game systems directory does not exist"));
            installedCache() = systems;
            co_return systems;
        }
        // Only directories are listed, sorted by name, without "." and "..". Plain files in BSData
        // are ignored.
        for (const QString &name : QDir(directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (name.endsWith(u"_temp")) {
                logDebug(QStringLiteral("Skipping temporary directory: ") + name);
                continue;
            }
            systems.append(name);
            logDebug(QStringLiteral("Found game system directory: ") + name);
        }
        logDebug(QStringLiteral("Retrieved game systems: ") + systems.join(QStringLiteral(", ")));
        installedCache() = systems;
        co_return systems;
    } catch (const std::exception &error) {
        // When an exception occurs, nothing is cached, so the next call scans again. The caller
        // receives an empty list instead of the error.
        LoggingService::error(QStringLiteral("Error getting downloaded game systems: ") + errorText(error));
    }
    QStringList none;
    co_return none;
}

void GameSystemService::invalidateDownloadedGameSystems()
{
    // The cache is reset before the listener is told, so a listener that re-reads the list during
    // its callback gets a fresh scan.
    installedCache().reset();
    // The listener is optional. Without one, only the cache is dropped.
    if (auto *listener = Services::tryFind<InstalledSystemsListener>())
        listener->installedSystemsChanged();
}

QCoro::Task<> GameSystemService::cleanupDuplicateGameSystems()
{
    try {
        const QString directory = co_await bsdataDirectory();
        // When BSData is absent the method returns at once, and the cache is not invalidated.
        if (!QFileInfo(directory).isDir())
            co_return;
        QHash<QString, QList<QFileInfo>> groups;
        // keys records the order in which each key first appears, which follows the name order of
        // the listing. This keeps duplicate handling deterministic, which iterating the QHash
        // would not.
        QStringList keys;
        for (const QFileInfo &entry :
             QDir(directory).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
            const QString name = entry.fileName();
            if (name.endsWith(u"_temp")) {
                LoggingService::info(QStringLiteral("Cleaning up temporary directory: ") + name);
                // A failed removal is only logged as a warning, and the loop goes on to the next
                // entry.
                if (!QDir(entry.filePath()).removeRecursively())
                    LoggingService::warning(QStringLiteral("Failed to delete temporary directory %1: %2")
                                                .arg(name, QStringLiteral("could not remove every file")));
                continue;
            }
            const QString key = duplicateKey(name);
            if (!groups.contains(key))
                keys.append(key);
            // For example, "sys", "sys_main" and "sys_master" all land in group "sys", in name
            // order.
            groups[key].append(entry);
        }
        for (const QString &key : keys) {
            QList<QFileInfo> copies = groups.value(key);
            // A key with a single directory is not a duplicate and is left alone.
            if (copies.size() < 2)
                continue;
            LoggingService::warning(QStringLiteral("Found %1 directories for system: %2").arg(copies.size()).arg(key));
            // The copies are sorted newest modification time first. Index 0 is kept and every
            // later copy is deleted. stable_sort keeps name order among entries that compare
            // equal.
            std::stable_sort(copies.begin(), copies.end(), newerFirst);
            for (qsizetype i = 1; i < copies.size(); ++i) {
                const QString name = copies.at(i).fileName();
                LoggingService::info(QStringLiteral("Removing duplicate directory: ") + name);
                if (!QDir(copies.at(i).filePath()).removeRecursively())
                    LoggingService::warning(QStringLiteral("Failed to delete duplicate directory %1: %2")
                                                .arg(name, QStringLiteral("could not remove every file")));
            }
        }
        // The cache is invalidated on both the success path and the error path, because
        // directories may already be gone before an exception is thrown.
        invalidateDownloadedGameSystems();
        LoggingService::info(QStringLiteral("Game system cleanup completed"));
    } catch (const std::exception &error) {
        invalidateDownloadedGameSystems();
        LoggingService::error(QStringLiteral("Error during game system cleanup: ") + errorText(error));
    }
}

QCoro::Task<QStringList> GameSystemService::getCataloguesForGameSystem(QString systemId, HomebrewPackStore *homebrew)
{
    QStringList names;
    const QString root = co_await bsdataDirectory();
    const QString directory = root + QLatin1Char('/') + systemId;
    logDebug(QStringLiteral("Searching for catalogues in: ") + directory);
    // The path is built before the check only for the log line above. An unsafe id or a missing
    // directory returns an empty list, and homebrew names are not added.
    if (!isSafePathSegment(systemId) || !QFileInfo(directory).isDir()) {
        logDebug(QStringLiteral("Game system directory does not exist: ") + directory);
        co_return names;
    }
    // AllEntries lists both files and subdirectories. Subdirectories are skipped below and never
    // searched.
    for (const QFileInfo &entry : QDir(directory).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
        logDebug(QStringLiteral("Found entity: ") + entry.filePath());
        if (!entry.isFile())
            continue;
        const QString suffix = entry.suffix().toLower();
        // A ".json" file counts only when isGameSystemFile rejects it. completeBaseName drops only
        // the last suffix, so "a.b.cat" gives "a.b".
        if (suffix == u"cat" || (suffix == u"json" && !isGameSystemFile(entry.filePath())))
            names.append(entry.completeBaseName());
    }
    // A store passed in explicitly wins. Otherwise the registered store is used, if there is one.
    // With neither, only the names found on disk are returned.
    if (!homebrew)
        homebrew = Services::tryFind<HomebrewPackStore>();
    if (homebrew)
        names.append(co_await homebrew->compiledCatalogueNames(systemId));
    logDebug(QStringLiteral("Found catalogues: ") + names.join(QStringLiteral(", ")));
    co_return names;
}

QCoro::Task<QString> GameSystemService::getLastDownloadedTime(QString systemId)
{
    try {
        const QList<RepositoryInfo> records = co_await RepositoryStore::getStoredRepositories();
        // The id is split on underscores: the first part is the repository and the second is the
        // branch, which defaults to "main". For example, "sys_dev" looks for a record whose URL
        // contains "/sys" and whose branch is "dev".
        const QStringList parts = systemId.split(QLatin1Char('_'));
        const QString repository = parts.first().toLower();
        const QString branch = systemId.contains(QLatin1Char('_')) ? parts.at(1).toLower() : QStringLiteral("main");
        for (const RepositoryInfo &record : records) {
            // Both sides are lowercased, and the URL test is a substring match. The first record
            // in stored order that passes both tests decides the result.
            if (record.url.toLower().contains(QLatin1Char('/') + repository) && record.branch.toLower() == branch) {
                QString text = formatDownloadTime(record.lastDownloaded.toDateTime());
                co_return text;
            }
        }
        // When no repository record matches, the direct-source state saved in the system's
        // directory is tried instead. An id without an underscore maps to its "_main" directory.
        const QString directoryName = systemId.contains(QLatin1Char('_')) ? systemId : systemId + QStringLiteral("_main");
        if (isSafePathSegment(directoryName)) {
            const QString root = co_await bsdataDirectory();
            const std::optional<DirectSourceState> state = DirectSourceState::read(root + QLatin1Char('/') + directoryName);
            if (state && state->updatedAt) {
                QString text = formatDownloadTime(state->updatedAt->toDateTime());
                co_return text;
            }
        }
        // If neither source has a time, the result is "Never". Only an exception produces
        // "Unknown".
        QString never = QStringLiteral("Never");
        co_return never;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error getting last downloaded time: ") + errorText(error));
    }
    QString unknown = QStringLiteral("Unknown");
    co_return unknown;
}

QCoro::Task<QString> GameSystemService::getGameSystemDirectory(QString systemId)
{
    // Only the path is built here; nothing checks that the directory exists.
    QString directory = co_await bsdataDirectory() + QLatin1Char('/') + systemId;
    co_return directory;
}

QCoro::Task<> GameSystemService::deleteGameSystem(QString systemId)
{
    // The id is refused if it is not one safe path segment or if it names a staging directory.
    if (!isSafePathSegment(systemId) || systemId.endsWith(u"_temp"))
        throw FormatError(QStringLiteral("Invalid game system id"));
    const QString root = co_await bsdataDirectory();
    const QString directory = root + QLatin1Char('/') + systemId;
    const QFileInfo info(directory);
    // A dangling link reports exists() as false but isSymLink() as true. It therefore reaches the
    // check below and is refused, rather than being treated as already absent.
    if (!info.exists() && !info.isSymLink()) {
        LoggingService::warning(QStringLiteral("Game system directory already absent: ") + systemId);
        co_return;
    }
    // Only a real directory directly inside BSData is deleted, never what a link points to.
    if (info.isSymLink() || !info.isDir() || !isPathInside(root, directory))
        throw FormatError(QStringLiteral("Invalid game system id"));
    // If removeRecursively fails, the directory may be partly deleted. The method throws before
    // the cache is invalidated.
    if (!QDir(directory).removeRecursively())
        throw IoError(QStringLiteral("Cannot delete ") + directory);
    invalidateDownloadedGameSystems();
    logDebug(QStringLiteral("Deleted game system: ") + systemId);
}

QCoro::Task<> GameSystemService::downloadGameSystem(QString repositoryPath, QString branch, ProgressCallback progress)
{
    // Only the first two segments are used, so "owner/repo/extra" downloads owner/repo.
    const QStringList parts = repositoryPath.split(QLatin1Char('/'));
    if (parts.size() < 2)
        throw FormatError(QStringLiteral("Invalid repository path: ") + repositoryPath);
    // If the download throws, the exception propagates and the cache is left as it was.
    co_await _gitHubService->downloadAndCacheRepository(parts.at(0), parts.at(1), progress, branch);
    invalidateDownloadedGameSystems();
}

QCoro::Task<> GameSystemService::downloadGameSystemFromR2(R2Sentinel sentinel, ProgressCallback progress)
{
    const QString directory = sentinel.systemDir();
    // The listing is built from the sentinel's system and branch using this instance's
    // listingSettings. The files go into the sentinel's system directory.
    co_await BsdataR2Service::download(progress, ListingSource::forSystem(sentinel.system, sentinel.branch, listingSettings),
                                       directory);
    invalidateDownloadedGameSystems();
    // Only a directory path containing "wh40k-11e" triggers the refresher check afterwards. A
    // failure there is logged and does not fail the install.
    if (!directory.contains(u"wh40k-11e"))
        co_return;
    try {
        if (auto *refresher = Services::tryFind<EditionReferenceRefresher>())
            co_await refresher->check11thEditionUpdate();
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("11th-edition reference refresh after R2 download failed (non-fatal): ")
                                + errorText(error));
    }
}

QCoro::Task<> GameSystemService::downloadGameSystemDirect(DirectSourceEntry entry, ProgressCallback progress)
{
    co_await DirectSourceUpdater::install(entry, progress);
    invalidateDownloadedGameSystems();
    // The name passed on is the part of the system id before its first underscore; for example,
    // "sys_main" gives "sys".
    co_await _gitHubService->handleSpecialRepository(entry.system.section(QLatin1Char('_'), 0, 0));
}

} // namespace kestrine
