/*
 * Builds and maintains the library of saved army lists: it scans the lists directory for `.xml`
 * rosters, turns each one into a metadata row, and publishes the rows together with the ids of
 * files that failed checks. `loadArmyLists` repeats `loadArmyListsInner` passes until one
 * publishes. A pass is discarded when `_libraryChanges` moved during it, unless it is the last
 * pass. `refreshArmyListMetadata` is a throttled rescan. Both scans reuse a row when the file's
 * modification time matches `_listFileTimestamps`. Saves go through `saveArmyList`, which hands
 * `saveArmyListInner` to `DataUpdateGate`; the inner save counts in-flight saves per id in
 * `_savesInFlight`, bumps `_libraryChanges` on every real write, and restamps the row's
 * `lastModified`.
 */
#include "app/app_controller.h"

#include "app/app_log.h"
#include "app/game_system_ids.h"

#include "gamedata/roster_files.h"
#include "gamedata/roster_xml.h"

#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/pending_writes.h"
#include "foundation/storage_core.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace kestrine {

namespace {

// Bytes requested per read while streaming a list file, 64 KiB.
constexpr qint64 kReadChunk = 64 * 1024;
// Decoded characters carried between chunks, so that a closing tag split across two reads is still
// found. At most 8 of the 9 tag characters can sit in the earlier chunk, and the window holds 16.
constexpr qsizetype kTailWindow = 16;
// A file whose text never contains this tag is treated by `loadArmyListsInner` as truncated and
// marked corrupt.
const QString kClosingTag = QStringLiteral("</roster>");

// Top-level selection names that `removeOrphanDaemonToggles` strips. The function-local static is
// built once, on first use.
const QStringList &daemonToggleNames()
{
    static const QStringList names{
        QStringLiteral("Show Khorne Daemons"),        QStringLiteral("Show Nurgle Daemons"),
        QStringLiteral("Show Slaanesh Daemons"),      QStringLiteral("Show Tzeentch Daemons"),
        QStringLiteral("Khorne Daemons are visible"), QStringLiteral("Nurgle Daemons are visible"),
        QStringLiteral("Slaanesh Daemons are visible"), QStringLiteral("Tzeentch Daemons are visible"),
    };
    return names;
}

// Joins with a forward slash, which `QDir` and `QFile` accept as a separator on every platform.
QString listsDirectory(const QString &dataDir)
{
    return dataDir + QLatin1Char('/') + QLatin1StringView(roster_files::kDirectory);
}

// Returns nullopt when the file is missing or its time is invalid. Otherwise it converts
// milliseconds to microseconds, so 1,500 ms since the epoch becomes 1,500,000.
std::optional<Micros> fileModified(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return std::nullopt;
    return Micros(modified.toMSecsSinceEpoch() * 1000);
}

// What reading a list file up to its closing tag gave.
struct StreamedFile
{
    // Text decoded so far. It may stop partway through the file, right after the chunk that held
    // the closing tag.
    QString text;
    // True only when the tag was seen. An empty or cut-off file leaves it false.
    bool complete = false;
};

// Reads UTF-8 chunks until the closing tag has been seen; throws IoError when the file cannot
// be opened or read.
StreamedFile readUntilClosingTag(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(file.errorString());
    // A stateful decoder keeps a multi-byte UTF-8 sequence that straddles two chunks and finishes
    // it on the next decode, so no character is mangled at a chunk boundary.
    QStringDecoder decoder(QStringDecoder::Utf8);
    StreamedFile result;
    QString tail;
    while (true) {
        const QByteArray bytes = file.read(kReadChunk);
        // An empty read means either end of file or a failed read, and `error()` tells the two
        // apart. End of file without the tag returns with `complete` still false.
        if (bytes.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                throw IoError(file.errorString());
            break;
        }
        const QString chunk = decoder.decode(bytes);
        result.text += chunk;
        // Searching only the tail keeps each check proportional to the chunk size plus the window,
        // rather than to everything read so far.
        tail += chunk;
        if (tail.contains(kClosingTag)) {
            result.complete = true;
            break;
        }
        if (tail.size() > kTailWindow)
            tail = tail.right(kTailWindow);
    }
    return result;
}

// Reads the entire file as UTF-8. It throws `IoError` only when the file cannot be opened.
QString readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(file.errorString());
    return QString::fromUtf8(file.readAll());
}

// Linear search by id. The returned pointer points into `rows` and is only valid while that vector
// is left unchanged.
const ArmyListMetadata *findRow(const std::vector<ArmyListMetadata> &rows, const QString &id)
{
    for (const auto &row : rows) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

// Text made only of whitespace counts as blank, so a name of "   " is rejected like an empty one.
bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// Callable that forwards to `saveArmyListInner`, so that `saveArmyList` can pass the save to
// `DataUpdateGate` as a `std::function`. It holds its own copies of the controller pointer, the
// list pointer and the options.
struct SaveBody
{
    AppController *controller;
    ArmyListPtr list;
    SaveOptions options;
    QCoro::Task<bool> operator()() const;
};

} // namespace

// Returns the sync service's last-modified time for the id, converted to UTC. It returns nullopt
// when there is no sync service or the service has no entry for the id.
std::optional<Timestamp> AppController::syncTimeOf(const QString &listId) const
{
    if (!_listSyncService)
        return std::nullopt;
    const auto &times = _listSyncService->lastModifiedTimes().value();
    const auto found = times.constFind(listId);
    if (found == times.constEnd())
        return std::nullopt;
    return found->toUtc();
}

// Returns nullopt when `armyListPath` gives no path for the id or the file has no usable
// modification time.
std::optional<Timestamp> AppController::listFileTimestamp(const QString &dataDir, const QString &listId) const
{
    const std::optional<QString> path = roster_files::armyListPath(dataDir, listId);
    if (!path)
        return std::nullopt;
    const std::optional<Micros> modified = fileModified(*path);
    if (!modified)
        return std::nullopt;
    return Timestamp::utc(*modified);
}

// Picks the `lastModified` for a row just created or copied: the sync time first, else the file
// time, but never earlier than now. For example, a file time of 10:00 at 10:05 gives 10:05, while
// a sync time of 10:07 stays 10:07.
Timestamp AppController::newRowLastModified(const QString &dataDir, const QString &listId) const
{
    const Timestamp now = Timestamp::now(Timestamp::Zone::Utc);
    std::optional<Timestamp> time = syncTimeOf(listId);
    if (!time)
        time = listFileTimestamp(dataDir, listId);
    if (!time || *time < now)
        return now;
    return *time;
}

// Updates the row with the same id in a copy of the published rows, or appends it if none matches.
// It then publishes the copy and refreshes at once, so observers see the row immediately.
void AppController::storeRow(ArmyListMetadata row)
{
    std::vector<ArmyListMetadata> rows = _armyListMetadata.value();
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&row](const ArmyListMetadata &existing) { return existing.id == row.id; });
    if (found != rows.end())
        *found = std::move(row);
    else
        rows.push_back(std::move(row));
    _armyListMetadata.setValue(std::move(rows));
    _armyListMetadata.refresh();
}

// Stopping before starting means a burst of calls yields a single refresh, `kMetadataDebounce`
// after the last call.
void AppController::debouncedMetadataRefresh()
{
    _metadataRefreshTimer.stop();
    _metadataRefreshTimer.start(kMetadataDebounce, this, [this] { _armyListMetadata.refresh(); });
}

// Rebuilds the matching row from the in-memory list but keeps the old `lastModified`, since the
// list itself carries no file or sync time. If no row has the id, nothing is published.
void AppController::refreshListMetadataFor(const ArmyList &list)
{
    std::vector<ArmyListMetadata> rows = _armyListMetadata.value();
    for (auto &row : rows) {
        if (row.id != list.id)
            continue;
        ArmyListMetadata fresh = ArmyListMetadata::fromArmyList(list);
        fresh.lastModified = row.lastModified;
        row = std::move(fresh);
        _armyListMetadata.setValue(std::move(rows));
        _armyListMetadata.refresh();
        return;
    }
}

// A call made while a load is running returns at once without loading anything. Passes repeat
// until one publishes. The pass whose number reaches `kLibraryPasses` is flagged as last, so the
// loop always ends.
QCoro::Task<> AppController::loadArmyLists(bool isReload)
{
    if (isLoadingArmyLists)
        co_return;
    isLoadingArmyLists = true;
    try {
        int pass = 1;
        bool published = false;
        while (!published) {
            published = co_await loadArmyListsInner(isReload, pass >= kLibraryPasses);
            ++pass;
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error loading army list metadata: ") + errorText(error));
        _errorMessage.setValue(QStringLiteral("Failed to load army lists: ") + errorText(error));
    }
    // Runs after both success and a caught failure. This releases the overlap guard, marks the
    // library as loaded, and gives `refreshArmyListMetadata` its throttle start.
    _lastMetadataRefresh = clock().now();
    isLoadingArmyLists = false;
    armyListsLoaded.setValue(true);
}

// Runs one scan of the lists directory. It returns true when it published, or when there is no
// directory. It returns false, publishing nothing, when `_libraryChanges` moved during a pass that
// is not the last.
QCoro::Task<bool> AppController::loadArmyListsInner(bool isReload, bool lastPass)
{
    const QString dataDir = co_await getAppDataDirectory();
    const QString directory = listsDirectory(dataDir);
    _listsFolder = directory;
    // A missing directory counts as done without publishing, so any rows already shown stay as
    // they were.
    if (!QFileInfo(directory).isDir()) {
        LoggingService::warning(QStringLiteral("Army lists directory does not exist: ") + directory);
        co_return true;
    }
    // Snapshots taken so that a discarded pass can be detected and its cache updates undone.
    const quint64 changesAtStart = _libraryChanges;
    const QHash<QString, Micros> timestampsAtStart = _listFileTimestamps;
    const QFileInfoList files = QDir(directory).entryInfoList(QDir::Files, QDir::Name);
    // Ids the sync service has marked as deleted. Their files are removed here instead of being
    // listed.
    const QSet<QString> deleted = _listSyncService ? _listSyncService->deletedLists().value() : QSet<QString>();
    const std::vector<ArmyListMetadata> previous = _armyListMetadata.value();

    std::vector<ArmyListMetadata> rows;
    QSet<QString> corrupt;
    int processed = 0, valid = 0, parseErrors = 0, deletedSkipped = 0, deletedRemoved = 0;
    int emptyName = 0, emptyId = 0, invalidRoster = 0;

    // Files arrive sorted by name, and only `.xml` files count. The id is the file name minus its
    // 4-character suffix, so "abc.xml" gives "abc".
    for (const QFileInfo &info : files) {
        const QString path = info.filePath();
        if (!path.endsWith(QStringLiteral(".xml")))
            continue;
        ++processed;
        const QString id = info.fileName().chopped(4);

        // The file is skipped even when removing it fails, so a list marked deleted never
        // reappears. `deletedSkipped` counts every such file, `deletedRemoved` only successful
        // removals.
        if (deleted.contains(id)) {
            QFile file(path);
            if (file.remove())
                ++deletedRemoved;
            else
                LoggingService::warning(QStringLiteral("Failed to remove deleted list file: %1 - %2")
                                            .arg(id, file.errorString()));
            ++deletedSkipped;
            continue;
        }

        const std::optional<Micros> modified = fileModified(path);
        const ArmyListMetadata *existing = findRow(previous, id);
        // Fast path: the modification time matches the one cached when the file was last parsed,
        // and a previous row exists. The old row is reused without reading the file, and only
        // `lastModified` is recomputed.
        if (modified && _listFileTimestamps.contains(id) && _listFileTimestamps.value(id) == *modified &&
            existing) {
            ArmyListMetadata row = *existing;
            const std::optional<Timestamp> synced = syncTimeOf(id);
            row.lastModified = synced ? *synced : Timestamp::utc(*modified);
            rows.push_back(std::move(row));
            ++valid;
            continue;
        }

        StreamedFile streamed;
        try {
            // A read failure is treated as temporary. The list keeps its previous row if it had
            // one, and the id is not marked corrupt.
            streamed = readUntilClosingTag(path);
        } catch (const IoError &error) {
            LoggingService::warning(QStringLiteral("Skipping unreadable list file this load: %1 - %2")
                                        .arg(path, error.message()));
            if (existing) {
                rows.push_back(*existing);
                ++valid;
            }
            continue;
        }
        // No closing tag means the file ended early. It is counted both as a parse error and as an
        // invalid roster.
        if (!streamed.complete) {
            corrupt.insert(id);
            ++parseErrors;
            ++invalidRoster;
            continue;
        }

        ArmyListMetadata parsed;
        try {
            // Only the metadata is parsed from the streamed text here; the full roster is loaded
            // only when a repair is needed below.
            parsed = ArmyListParser::parseMetadataOnly(streamed.text);
        } catch (const std::exception &error) {
            LoggingService::error(QStringLiteral("Failed to parse metadata for file: %1. Error: %2")
                                      .arg(path, errorText(error)));
            corrupt.insert(id);
            ++parseErrors;
            continue;
        }
        if (isBlank(parsed.name)) {
            corrupt.insert(id);
            ++emptyName;
            ++parseErrors;
            continue;
        }
        // The id from inside the file must also be a safe path segment, because later loads and
        // saves build file paths from it.
        if (isBlank(parsed.id) || !isSafePathSegment(parsed.id)) {
            corrupt.insert(id);
            ++emptyId;
            ++parseErrors;
            continue;
        }

        const QString normalized = normalizeGameSystemName(parsed.gameSystemName);
        const std::optional<Micros> modifiedNow = fileModified(path);
        if (!modifiedNow)
            logDebug(QStringLiteral("Could not get file modification time for %1: file time unknown").arg(parsed.id));
        const std::optional<Timestamp> synced = syncTimeOf(parsed.id);
        ArmyListMetadata row = parsed;
        row.gameSystemName = normalized;
        // Prefers the sync time, then the file time read after parsing, and otherwise leaves
        // `lastModified` empty.
        row.lastModified = synced ? synced : (modifiedNow ? std::optional<Timestamp>(Timestamp::utc(*modifiedNow))
                                                          : std::nullopt);
        // When normalizing changes the game system name, the full list is re-saved with the new
        // name; a failure is only logged. A successful write bumps `_libraryChanges`, so unless
        // this is the last pass the scan repeats and then reads the repaired file.
        if (normalized != parsed.gameSystemName) {
            try {
                ArmyListPtr full = co_await loadFullArmyList(parsed.id);
                full->gameSystemName = normalized;
                const SaveOptions repairSave{isReload, true, {}};
                co_await saveArmyList(full, repairSave);
            } catch (const std::exception &error) {
                LoggingService::error(QStringLiteral("Failed to update army list file: ") + errorText(error));
            }
        }
        rows.push_back(std::move(row));
        // Caches the time read before parsing, and only when the file name matches the id inside
        // the file. A file whose name and inner id differ is therefore reparsed on every load.
        if (modified && parsed.id == id)
            _listFileTimestamps.insert(id, *modified);
        ++valid;
    }

    if (!lastPass && _libraryChanges != changesAtStart) {
        // A list was written or deleted while this pass read the library, so the pass may miss it
        // or show it as it was: read again.
        _listFileTimestamps = timestampsAtStart;
        co_return false;
    }
    LoggingService::info(QStringLiteral("Army lists loaded: processed=%1, valid=%2, parseErrors=%3, "
                                        "deletedSkipped=%4, deletedRemoved=%5, emptyName=%6, emptyId=%7, "
                                        "invalidRoster=%8")
                             .arg(processed)
                             .arg(valid)
                             .arg(parseErrors)
                             .arg(deletedSkipped)
                             .arg(deletedRemoved)
                             .arg(emptyName)
                             .arg(emptyId)
                             .arg(invalidRoster));
    // Replaces the whole row set, so rows for files that are gone or now corrupt drop out here.
    _armyListMetadata.setValue(std::move(rows));
    _armyListMetadata.refresh();
    corruptListIds.setValue(corrupt);
    // Ids are sorted so the log line is stable. Recovery runs in the background, and only when a
    // sync service exists.
    if (!corrupt.isEmpty()) {
        QStringList ids = corrupt.values();
        ids.sort();
        LoggingService::warning(QStringLiteral("Found %1 corrupt list file(s); attempting recovery: %2")
                                    .arg(ids.size())
                                    .arg(ids.join(QStringLiteral(", "))));
        if (_listSyncService)
            startInBackground(_listSyncService->recoverCorruptLists(ids), QStringLiteral("AppController"));
    }
    // The disposition backfill starts after every pass that publishes.
    startInBackground(backfillMetadataDispositions(), QStringLiteral("AppController"));
    co_return true;
}

// Returns without scanning when the last load or refresh was less than `kRescanThrottle` ago.
// Unlike a load, it parses full rosters, leaves files of deleted lists in place, and does not
// repeat when writes happen during the scan.
QCoro::Task<> AppController::refreshArmyListMetadata()
{
    const Micros now = clock().now();
    if (_lastMetadataRefresh && now - *_lastMetadataRefresh < kRescanThrottle)
        co_return;
    logDebug(QStringLiteral("Refreshing army list metadata"));
    try {
        const QString dataDir = co_await getAppDataDirectory();
        const QString directory = listsDirectory(dataDir);
        _listsFolder = directory;
        const std::vector<ArmyListMetadata> previous = _armyListMetadata.value();
        std::vector<ArmyListMetadata> rows;
        QSet<QString> corrupt;
        // Every id with an `.xml` file in this scan, used afterwards to prune cache entries for
        // files that disappeared.
        QSet<QString> seen;
        int onDisk = 0;
        if (QFileInfo(directory).isDir()) {
            for (const QFileInfo &info : QDir(directory).entryInfoList(QDir::Files, QDir::Name)) {
                const QString path = info.filePath();
                if (!path.endsWith(QStringLiteral(".xml")))
                    continue;
                const QString id = info.fileName().chopped(4);
                seen.insert(id);
                ++onDisk;
                const std::optional<Micros> modified = fileModified(path);
                // On an unchanged time, the previous row is reused, or the id stays corrupt if it
                // was corrupt before, without rereading the file. If neither applies, the file is
                // parsed anyway.
                if (modified && _listFileTimestamps.contains(id) && _listFileTimestamps.value(id) == *modified) {
                    if (const ArmyListMetadata *existing = findRow(previous, id)) {
                        rows.push_back(*existing);
                        continue;
                    }
                    if (corruptListIds.value().contains(id)) {
                        corrupt.insert(id);
                        continue;
                    }
                }
                try {
                    const ArmyList list = ArmyListParser::parseArmyList(readWholeFile(path));
                    // The time is cached before validation. An unchanged file that then fails the
                    // checks below is kept corrupt through `corruptListIds` on the next refresh
                    // instead of being reparsed. A file that throws while parsing gets no cache
                    // entry and is parsed again each time.
                    if (modified)
                        _listFileTimestamps.insert(id, *modified);
                    ArmyListMetadata row = ArmyListMetadata::fromArmyList(list);
                    if (isBlank(row.name) || isBlank(row.id) || !isSafePathSegment(row.id)) {
                        corrupt.insert(id);
                        continue;
                    }
                    // The precedence differs from a load: the previous row's value comes first,
                    // then the sync time, then the file time. When none exists, the parsed value
                    // stands.
                    std::optional<Timestamp> lastModified;
                    if (const ArmyListMetadata *existing = findRow(previous, row.id))
                        lastModified = existing->lastModified;
                    if (!lastModified)
                        lastModified = syncTimeOf(row.id);
                    if (!lastModified)
                        lastModified = listFileTimestamp(dataDir, row.id);
                    if (lastModified)
                        row.lastModified = lastModified;
                    rows.push_back(std::move(row));
                } catch (const IoError &error) {
                    LoggingService::warning(QStringLiteral("Skipping unreadable list file this refresh: %1 - %2")
                                                .arg(path, error.message()));
                    if (const ArmyListMetadata *existing = findRow(previous, id))
                        rows.push_back(*existing);
                } catch (const std::exception &error) {
                    LoggingService::error(QStringLiteral("Error parsing list metadata for file %1: %2")
                                              .arg(path, errorText(error)));
                    corrupt.insert(id);
                }
            }
        }
        // Removes cache entries whose file no longer exists, so a recreated file with the same id
        // is parsed fresh.
        for (auto it = _listFileTimestamps.begin(); it != _listFileTimestamps.end();) {
            if (seen.contains(it.key()))
                ++it;
            else
                it = _listFileTimestamps.erase(it);
        }
        const auto rowCount = static_cast<int>(rows.size());
        _armyListMetadata.setValue(std::move(rows));
        // The rows are set without an immediate refresh; the debounced timer notifies observers
        // shortly afterwards.
        debouncedMetadataRefresh();
        _lastMetadataRefresh = clock().now();
        // Every file without a row is reported as a parse error. For example, 10 files and 8 rows
        // give ", parse errors: 2", which includes unreadable files that had no earlier row.
        const QString suffix = onDisk - rowCount >= 1
                                   ? QStringLiteral(", parse errors: %1").arg(onDisk - rowCount)
                                   : QString();
        LoggingService::info(QStringLiteral("Refreshed %1 army lists (on disk: %2%3)")
                                 .arg(rowCount)
                                 .arg(onDisk)
                                 .arg(suffix));
        corruptListIds.setValue(corrupt);
        if (!corrupt.isEmpty()) {
            QStringList ids = corrupt.values();
            ids.sort();
            LoggingService::warning(QStringLiteral("Found %1 corrupt list file(s); attempting recovery: %2")
                                        .arg(ids.size())
                                        .arg(ids.join(QStringLiteral(", "))));
            if (_listSyncService)
                startInBackground(_listSyncService->recoverCorruptLists(ids), QStringLiteral("AppController"));
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error refreshing army list metadata: ") + errorText(error));
        AppSnackbar::show(QStringLiteral("Error"), QStringLiteral("Failed to refresh army lists"));
    }
}

// Rejects an unsafe id with `StateError` before touching the disk, and rethrows any read or parse
// failure as `StateError`. As a side effect it sets `currentPoints` to the total cost of the
// loaded list.
QCoro::Task<ArmyListPtr> AppController::loadFullArmyList(QString listId)
{
    if (!isSafePathSegment(listId))
        throw StateError(QStringLiteral("Failed to load army list: invalid list id"));
    try {
        const QString dataDir = co_await getAppDataDirectory();
        // The dereference relies on `armyListPath` giving a path for any id that passed the safety
        // check above.
        const QString path = *roster_files::armyListPath(dataDir, listId);
        const QString text = readWholeFile(path);
        logDebug(QStringLiteral("Loading army list XML content length: %1").arg(text.size()));
        auto list = std::make_shared<ArmyList>(ArmyListParser::parseArmyList(text));
        removeOrphanDaemonToggles(*list);
        // Sums `calculateSelectionCost` over the top-level selections of every force.
        qint64 points = 0;
        for (const auto &force : list->forces()) {
            for (const auto &selection : force->selections)
                points += calculateSelectionCost(*selection);
        }
        currentPoints.setValue(points);
        co_return list;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error loading full army list: ") + errorText(error));
        throw StateError(QStringLiteral("Failed to load army list: ") + errorText(error));
    }
}

// Acts only on lists of the eleventh edition and leaves unknown or other editions untouched. Only
// top-level selections whose name is in `daemonToggleNames` are removed; nested selections are not
// examined.
void AppController::removeOrphanDaemonToggles(ArmyList &list)
{
    const Edition edition = EditionUtils::editionFor(list.gameSystemId);
    if (edition.isUnknown || edition.id != Edition::eleventh().id)
        return;
    for (const auto &force : list.forces()) {
        const auto before = force->selections.size();
        std::erase_if(force->selections,
                      [](const SelectionPtr &selection) { return daemonToggleNames().contains(selection->name); });
        const auto removed = before - force->selections.size();
        if (removed > 0)
            LoggingService::info(QStringLiteral("Removed %1 orphan top-level daemon visibility toggle(s) from %2 (11e heal)")
                                     .arg(removed)
                                     .arg(list.name));
    }
}

// Cleans the list, makes it current, and switches the active game system to the list's. The
// disposition backfill then runs in the background.
void AppController::loadArmyList(const ArmyListPtr &list)
{
    removeOrphanDaemonToggles(*list);
    _armyList.setValue(list);
    setActiveGameSystem(list->gameSystemId);
    LoggingService::info(QStringLiteral("Loaded ArmyList: ") + list->name);
    startInBackground(backfillDispositionOnLoad(list), QStringLiteral("AppController"));
}

namespace {

QCoro::Task<bool> SaveBody::operator()() const
{
    return controller->saveArmyListInner(list, options);
}

} // namespace

// Any exception from the gate or the save becomes a logged false, so callers only ever see a
// boolean.
QCoro::Task<bool> AppController::saveArmyList(ArmyListPtr list, SaveOptions options)
{
    try {
        std::function<QCoro::Task<bool>()> body = SaveBody{this, list, options};
        const bool saved = co_await DataUpdateGate::consumer<bool>(std::move(body), options.context);
        co_return saved;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error saving army list: ") + errorText(error));
        co_return false;
    }
}

// Makes up to 3 attempts. After a failure it waits 100 ms, then 200 ms (100 × 2^attempt), and the
// third failure is rethrown to the caller.
QCoro::Task<> AppController::writeWithRetries(QString path, QString xml, QString listId)
{
    constexpr int kTries = 3;
    for (int attempt = 0;; ++attempt) {
        std::optional<QString> failure;
        try {
            co_await _writeFile(path, xml);
            co_return;
        } catch (const std::exception &error) {
            if (attempt + 1 >= kTries)
                throw;
            // The message is kept and the wait happens after the handler, because `co_await` is
            // not allowed inside a catch block.
            failure = errorText(error);
        }
        const std::chrono::milliseconds wait{100 * (1 << attempt)};
        LoggingService::warning(QStringLiteral("File save retry %1 for %2 after %3, waiting %4ms")
                                    .arg(attempt + 1)
                                    .arg(listId, *failure)
                                    .arg(wait.count()));
        co_await clock().sleep(wait);
    }
}

// Decrements the per-id count and removes the entry at zero, so that `renameArmyList`'s wait sees
// zero. A missing entry reads as 0 and is removed.
void AppController::finishSave(const QString &listId)
{
    const int count = _savesInFlight.value(listId) - 1;
    if (count <= 0)
        _savesInFlight.remove(listId);
    else
        _savesInFlight.insert(listId, count);
}

QCoro::Task<bool> AppController::saveArmyListInner(ArmyListPtr list, SaveOptions options)
{
    const QString id = list->id;
    logDebug(QStringLiteral("saveArmyList: %1 (%2 forces)").arg(list->name).arg(list->forces().size()));
    // Blank or unsafe ids are refused before any in-flight count is taken, and the call returns
    // false. The snackbar appears only for saves that are not reloads.
    std::optional<QString> refusal;
    if (isBlank(id) || isBlank(list->name)) {
        LoggingService::error(QStringLiteral("saveArmyList: refusing to save roster with blank id/name (id=\"%1\")").arg(id));
        refusal = QStringLiteral("blank id or name");
    } else if (!isSafePathSegment(id)) {
        LoggingService::error(QStringLiteral("saveArmyList: refusing to save roster with unsafe id (id=\"%1\")").arg(id));
        refusal = QStringLiteral("unsafe id");
    }
    if (refusal) {
        if (!options.isReload)
            AppSnackbar::error(QStringLiteral("Error"), QStringLiteral("Failed to save army list: ") + *refusal);
        co_return false;
    }

    const PendingWrite write;
    // Counts this save as in flight. Because the body catches every `std::exception`, `finishSave`
    // below runs on success and failure alike.
    _savesInFlight.insert(id, _savesInFlight.value(id) + 1);
    bool saved = false;
    try {
        const QString dataDir = co_await getAppDataDirectory();
        QDir().mkpath(listsDirectory(dataDir));
        const QString path = *roster_files::armyListPath(dataDir, id);
        logDebug(QStringLiteral("Saving army list with notes: ") +
                 (list->notes ? QStringLiteral("%1 notes").arg(list->notes->size()) : QStringLiteral("none")));
        const QString xml = ArmyListParser::generateXml(*list);
        bool skip = false;
        // The write is skipped only for a non-reload save when it is the sole in-flight save of
        // this id and the file already holds the same XML. With another save of the id running,
        // the file may be about to change, so it always writes. A failed comparison read also
        // means write.
        if (!options.isReload && _savesInFlight.value(id) == 1) {
            try {
                skip = QFileInfo::exists(path) && readWholeFile(path) == xml;
            } catch (...) {
                skip = false;
            }
        }
        if (!skip) {
            co_await writeWithRetries(path, xml, id);
            // Each real write bumps `_libraryChanges`, so a running load pass repeats and sees the
            // new contents.
            ++_libraryChanges;
        }
        // Reload saves and skipped writes neither notify the sync service nor restamp the row.
        if (!options.isReload && !skip) {
            const std::optional<Micros> modified = fileModified(path);
            if (!modified)
                logDebug(QStringLiteral("Could not get file modification time after save: file time unknown"));
            const std::optional<Timestamp> fileTime =
                modified ? std::optional<Timestamp>(Timestamp::utc(*modified)) : std::nullopt;
            if (_listSyncService) {
                // A list with no sync time yet is reported to the sync service as new.
                const bool isNewList = !syncTimeOf(id).has_value();
                co_await _listSyncService->markListModified(id, fileTime, isNewList);
            }
            const Timestamp now = Timestamp::now(Timestamp::Zone::Utc);
            // The sync time is read after `markListModified`, so it reflects that update when the
            // service records one.
            std::optional<Timestamp> time = syncTimeOf(id);
            if (!time)
                time = fileTime;
            // Same rule as `newRowLastModified`: the later of now and the sync or file time.
            const Timestamp stamp = (!time || *time < now) ? now : *time;
            std::vector<ArmyListMetadata> rows = _armyListMetadata.value();
            for (auto &row : rows) {
                if (row.id == id) {
                    row.lastModified = stamp;
                    // Only the row with this id changes, and the rows are set without a refresh.
                    // If no row has the id, nothing is published.
                    _armyListMetadata.setValue(std::move(rows));
                    break;
                }
            }
        }
        if (!options.isReload && !options.skipFolderSync)
            folderRepo().ensureFolderSync();
        saved = true;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error saving army list: ") + errorText(error));
        _errorMessage.setValue(QStringLiteral("Failed to save army list: ") + errorText(error));
        if (!options.isReload)
            AppSnackbar::error(QStringLiteral("Error"), QStringLiteral("Failed to save army list: ") + errorText(error));
    }
    finishSave(id);
    co_return saved;
}

} // namespace kestrine
