/*
 * Works out which installed system directories are synced from their direct hosts, then runs those
 * syncs one system at a time. plan reads the application data directory and the links file's
 * entries, and planFor matches them against the folders below the root, the repository records and
 * each folder's state file, building _targets and _served. sweep, checkAvailable and install each
 * create a DirectSourceSync per system; the sync's swap runs through GateApply inside the gate's
 * apply phase of the caller's sweep context. Syncs that change data announce it through
 * dataChanged to any registered GameDataChangeListener.
 */
#include "data_updates/direct_source_updater.h"

#include "data_updates/data_update_services.h"
#include "data_updates/direct_source_sync.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "foundation/ssl_overrides.h"
#include "foundation/storage_core.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

namespace kestrine {

namespace {

// Runs the swap in the gate's apply phase of the given sweep.
struct GateApply
{
    SweepContext context;
    QCoro::Task<> operator()(std::function<QCoro::Task<>()> operation) const
    {
        return DataUpdateGate::applyPhase<void>(std::move(operation), context);
    }
};

// Adapts the caller's progress callback to one system, so a sync's text "x" is shown as "Updating
// <system>: x"; a null callback makes it do nothing.
struct SystemProgress
{
    std::function<void(const QString &)> progress;
    QString system;
    void operator()(const QString &text) const
    {
        if (progress)
            progress(QStringLiteral("Updating ") + system + QStringLiteral(": ") + text);
    }
};

// "[DirectSource] <system> check skipped: <reason>".
struct SkippedCheck
{
    QString system;
    QString reason;
    QString operator()() const { return QStringLiteral("[DirectSource] %1 check skipped: %2").arg(system, reason); }
};

} // namespace

// The entries stay none when no DirectEntrySource is registered or its fetch fails, which makes
// planFor fall back to the folders' own state files.
QCoro::Task<std::shared_ptr<DirectSourceUpdater>> DirectSourceUpdater::plan(QList<RepositoryInfo> records)
{
    const QString dataDirectory = co_await getAppDataDirectory();
    const QString root = dataDirectory + QStringLiteral("/BSData");
    std::optional<QList<DirectSourceEntry>> entries;
    if (auto *source = Services::tryFind<DirectEntrySource>())
        entries = co_await source->fetchDirectEntries();
    std::shared_ptr<DirectSourceUpdater> updater = planFor(root, entries, records);
    // Every planned target's host is passed to WindowsSslOverrides::trustHost here, before any
    // sync of the plan contacts it.
    for (const DirectTarget &target : updater->_targets)
        WindowsSslOverrides::trustHost(QUrl(target.entry.url).host());
    co_return updater;
}

std::shared_ptr<DirectSourceUpdater> DirectSourceUpdater::planFor(
    const QString &root, const std::optional<QList<DirectSourceEntry>> &entries,
    const QList<RepositoryInfo> &records)
{
    auto updater = std::make_shared<DirectSourceUpdater>();
    updater->_root = root;
    // Without a root directory the plan has no targets and serves no repositories.
    if (!QFileInfo(root).isDir())
        return updater;
    // QHash::insert replaces, so when two entries share a system the later one wins.
    QHash<QString, DirectSourceEntry> bySystem;
    if (entries) {
        for (const DirectSourceEntry &entry : *entries)
            bySystem.insert(entry.system, entry);
    }
    QSet<QString> claimed;
    QHash<QString, QStringList> bsdataUrls;
    // A record URL splits on '/' as "scheme:", empty, host, then path parts, so index 4 is the
    // repository name and index 3 the part before it. A URL ending in "/x/abc.git" on branch
    // "main" gives the system "abc_main".
    for (const RepositoryInfo &record : records) {
        const QStringList parts = record.url.split(QLatin1Char('/'));
        if (parts.size() < 5)
            continue;
        QString name = parts.at(4);
        if (name.endsWith(QLatin1String(".git")))
            name.chop(4);
        const QString system = name + QLatin1Char('_') + record.branch;
        claimed.insert(system);
        // Only records whose index-3 part is "bsdata", in any letter case, are remembered as
        // repositories a direct host can take over; every record still claims its system.
        if (parts.at(3).toLower() == QLatin1String("bsdata"))
            bsdataUrls[system].append(record.url);
    }
    // Folders are read in name order, so targets and served pairs come out in that order.
    const QStringList directories = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &directory : directories) {
        if (directory.endsWith(QLatin1String("_temp")))
            continue;
        const QString path = QDir(root).filePath(directory);
        const std::optional<DirectSourceState> state = DirectSourceState::read(path);
        const auto entry = bySystem.constFind(directory);
        const QStringList urls = bsdataUrls.value(directory);
        bool serve = false;
        // A folder with no state file becomes a switching target only when the links file lists it
        // and it has a matching "bsdata" record, a ".r2version" file, or no record claiming it at
        // all.
        if (!state) {
            if (entry == bySystem.constEnd())
                continue;
            if (!urls.isEmpty() || QFileInfo::exists(QDir(path).filePath(QStringLiteral(".r2version")))
                || !claimed.contains(directory)) {
                updater->_targets.append({*entry, true});
                serve = true;
            }
        } else {
            // With a state file and no links file at all, the target is rebuilt from the state's
            // url and index. When the links file was read but does not list the folder, no target
            // is added, yet its URLs are still counted as served.
            if (entry == bySystem.constEnd() && !entries) {
                DirectSourceEntry fromState;
                fromState.name = directory;
                fromState.system = directory;
                fromState.url = state->url;
                fromState.index = state->index;
                updater->_targets.append({fromState, false});
            } else if (entry != bySystem.constEnd()) {
                updater->_targets.append({*entry, false});
            }
            serve = true;
        }
        // Each served pair is (repository URL, folder name), taken only from the matching "bsdata"
        // records.
        if (serve) {
            for (const QString &url : urls)
                updater->_served.append({url, directory});
        }
    }
    return updater;
}

QStringList DirectSourceUpdater::targetSystems() const
{
    QStringList systems;
    for (const DirectTarget &target : _targets)
        systems.append(target.entry.system);
    return systems;
}

void DirectSourceUpdater::dataChanged(const QString &systemDirectory)
{
    if (auto *listener = Services::tryFind<GameDataChangeListener>())
        listener->gameDataChanged(systemDirectory);
}

QCoro::Task<> DirectSourceUpdater::install(DirectSourceEntry entry, std::function<void(const QString &)> progress,
                                           SweepContext context)
{
    // A foreground install first takes over from a running sweep, unless it is itself running
    // inside a background sweep.
    if (!DataUpdateGate::inBackgroundSweep(context))
        co_await DataUpdateGate::takeOver(context);
    const QString dataDirectory = co_await getAppDataDirectory();
    DirectSourceSync sync(entry, dataDirectory + QStringLiteral("/BSData"));
    const ApplyOperation apply = GateApply{context};
    // The forced sync goes to the host even when the copy looks current. Both updated and upToDate
    // count as success and still send the change notification.
    const DirectSyncResult result = co_await sync.sync(apply, progress, true);
    switch (result.outcome) {
    case DirectSyncOutcome::updated:
    case DirectSyncOutcome::upToDate:
        dataChanged(entry.system);
        co_return;
    case DirectSyncOutcome::deferred:
        throw DirectSourceException(
            QStringLiteral("This game data is being updated right now. Please try again in a few minutes."));
    // unavailable leaves the switch and reaches the throw below.
    case DirectSyncOutcome::unavailable:
        break;
    }
    throw DirectSourceException(QStringLiteral(
        "This game data could not be downloaded right now. Please check your connection and try again later."));
}

QCoro::Task<DirectSweepResult> DirectSourceUpdater::sweep(std::function<void(const QString &)> progress,
                                                         SweepContext context)
{
    DirectSweepResult result;
    // The coroutine keeps its own copies of the targets and root, so the loop does not read the
    // members again between suspensions.
    const QList<DirectTarget> targets = _targets;
    const QString root = _root;
    for (const DirectTarget &target : targets) {
        const QString system = target.entry.system;
        try {
            DirectSourceSync sync(target.entry, root);
            const ApplyOperation apply = GateApply{context};
            const std::function<void(const QString &)> onProgress = SystemProgress{progress, system};
            // One system's failure is caught below and logged, and the sweep goes on with the next
            // target.
            const DirectSyncResult outcome = co_await sync.sync(apply, onProgress);
            if (outcome.outcome == DirectSyncOutcome::updated) {
                result.updated.append(system);
                dataChanged(system);
            } else if (outcome.outcome == DirectSyncOutcome::upToDate) {
                result.upToDate.append(system);
            }
            // Only updated and upToDate systems are settled; deferred and unavailable systems
            // appear in no list.
            if (outcome.outcome == DirectSyncOutcome::updated || outcome.outcome == DirectSyncOutcome::upToDate) {
                result.settled.insert(system);
                if (target.switching)
                    LoggingService::info(QStringLiteral("[DirectSource] %1 now updates from its direct host").arg(system));
            }
        } catch (const std::exception &error) {
            LoggingService::warning(QStringLiteral("[DirectSource] update of %1 failed (non-fatal): %2")
                                        .arg(system, errorText(error)));
        }
    }
    co_return result;
}

QCoro::Task<QMap<QString, QString>> DirectSourceUpdater::checkAvailable()
{
    QMap<QString, QString> available;
    const QList<DirectTarget> targets = _targets;
    const QString root = _root;
    for (const DirectTarget &target : targets) {
        DirectSourceSync sync(target.entry, root);
        // check is declared never to throw, so one unreachable host cannot end the loop. Systems
        // with no news and no reason are dropped without logging.
        const DirectCheck check = co_await sync.check();
        if (check.available)
            available.insert(target.entry.system, check.version);
        else if (check.reason)
            LoggingService::debug(SkippedCheck{target.entry.system, *check.reason});
    }
    co_return available;
}

QCoro::Task<std::shared_ptr<DirectHostPlan>> DirectSourcePlanner::plan(QList<RepositoryInfo> records)
{
    // The co_await turns the updater into the base DirectHostPlan pointer the interface returns.
    std::shared_ptr<DirectHostPlan> planned = co_await DirectSourceUpdater::plan(records);
    co_return planned;
}

} // namespace kestrine
