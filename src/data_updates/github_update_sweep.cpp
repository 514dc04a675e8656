/*
 * Runs one full update pass over installed game data and trims stored repository records.
 * checkAndUpdateRepositories works from one snapshot of the stored records and hands each to
 * updateRecord, which shares the pass's result, processed keys, removed URLs and changed editions
 * through pointers. It then refreshes edition reference data once per edition. The optional
 * direct-host plan and listing updater each run their own sweep after that; each stage catches its
 * own failures, logs them and lets the pass go on.
 */
#include "data_updates/data_update_services.h"
#include "data_updates/direct_host_plan.h"
#include "data_updates/github_service.h"
#include "data_updates/repository_store.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "foundation/storage_core.h"

#include <QDir>
#include <QFileInfo>

namespace kestrine {

namespace {

const QString k10th = QStringLiteral("wh40k-10e");
const QString k11th = QStringLiteral("wh40k-11e");

void debugLog(QString text)
{
    LoggingService::debug([text = std::move(text)] { return text; });
}

// Forwards a download's progress as "Updating <key>: <text>".
struct ForwardProgress
{
    ProgressCallback progress;
    QString key;
    void operator()(const QString &text) const
    {
        if (progress)
            progress(QStringLiteral("Updating ") + key + QStringLiteral(": ") + text);
    }
};

// With no callback the download gets an empty one, not a wrapper that would discard every message.
ProgressCallback forwardTo(const ProgressCallback &progress, const QString &key)
{
    if (!progress)
        return {};
    return ForwardProgress{progress, key};
}

// A substring test, so a URL ending in "/wh40k-11e-extra" also counts as containing "/wh40k-11e".
bool anyUrlContains(const QList<RepositoryInfo> &records, const QString &part)
{
    for (const RepositoryInfo &record : records) {
        if (record.url.contains(part))
            return true;
    }
    return false;
}

bool anyContains(const QStringList &names, const QString &part)
{
    for (const QString &name : names) {
        if (name.contains(part))
            return true;
    }
    return false;
}

// Deletes a gone branch's directory; runs inside an apply phase.
struct DeleteDirectory
{
    QString path;
    QCoro::Task<> operator()() const { return remove(path); }
    static QCoro::Task<> remove(QString path)
    {
        // A path that is already gone is not an error; only a failed recursive removal throws.
        if (QFileInfo(path).isDir() && !QDir(path).removeRecursively())
            throw IoError(QStringLiteral("Cannot delete ") + path);
        co_return;
    }
};

// Does nothing when no refresher is registered; its failures are logged as warnings and swallowed.
QCoro::Task<> check10thVersion()
{
    try {
        if (auto *refresher = Services::tryFind<EditionReferenceRefresher>())
            co_await refresher->check10thEditionVersion();
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("[GitHubService] ostrel version check failed (non-fatal): ")
                                + errorText(error));
    }
}

// Same as the 10th-edition check, except that the caller chooses the warning text.
QCoro::Task<> check11th(QString warningPrefix)
{
    try {
        if (auto *refresher = Services::tryFind<EditionReferenceRefresher>())
            co_await refresher->check11thEditionUpdate();
    } catch (const std::exception &error) {
        LoggingService::warning(warningPrefix + errorText(error));
    }
}

} // namespace

QCoro::Task<> GitHubService::removeStoredRepositories(QStringList urls)
{
    const QList<RepositoryInfo> before = co_await RepositoryStore::getStoredRepositories();
    co_await RepositoryStore::removeUrls(urls);
    const QList<RepositoryInfo> after = co_await RepositoryStore::getStoredRepositories();
    // Counts are compared before and after, so URLs that had no stored record produce no log line.
    if (before.size() > after.size()) {
        LoggingService::info(QStringLiteral("[GitHubService] Dropped %1 repository record(s) now served by a direct host")
                                 .arg(before.size() - after.size()));
    }
}

QCoro::Task<> GitHubService::updateRecord(RepositoryInfo record, QString root, ProgressCallback progress,
                                          SweepContext context, UpdateSweepResult *result,
                                          QSet<QString> *processed, QStringList *removedUrls,
                                          QSet<QString> *changedEditions)
{
    const QStringList parts = record.url.split(QLatin1Char('/'));
    if (parts.size() < 5) {
        LoggingService::error(QStringLiteral("[GitHubService] Invalid repository URL: ") + record.url);
        co_return;
    }
    const QString owner = parts.at(3);
    const QString name = parts.at(4);
    const QString branch = record.branch;
    debugLog(QStringLiteral("[GitHubService] Parsed repository info - Owner: %1, Repo: %2, Branch: %3")
                 .arg(owner, name, branch));
    const QString directoryName = name + QLatin1Char('_') + branch;
    // Only main is reported by bare name: repo on dev gives key "repo_dev", on main key "repo",
    // while the directory is "repo_main" in both cases.
    const QString key = branch == QLatin1String("main") ? name : directoryName;
    const QString live = root + QLatin1Char('/') + directoryName;
    // A directory name that fails isSafePathSegment, or a directory that is absent, is treated as
    // an uninstalled branch: it is reported as removed and its record dropped, with no network
    // request.
    if (!isSafePathSegment(directoryName) || !QFileInfo(live).isDir()) {
        LoggingService::info(QStringLiteral("[GitHubService] Local directory does not exist for: ") + key);
        result->removedBranches.append(key);
        removedUrls->append(record.url);
        // The whole accumulated list is passed, so URLs removed earlier in this pass are sent
        // again.
        co_await RepositoryStore::removeUrls(*removedUrls);
        co_return;
    }
    // The duplicate check comes after the directory check, so only installed keys are marked
    // processed; a later record with the same key is skipped.
    if (processed->contains(key)) {
        debugLog(QStringLiteral("[GitHubService] Skipping already processed repo: ") + key);
        co_return;
    }
    processed->insert(key);

    LatestCommit latest;
    bool missing = false;
    try {
        const QString storedEtag = record.commitEtag.value_or(QString());
        latest = co_await getLatestCommitConditional(owner, name, branch, storedEtag);
    } catch (const std::exception &error) {
        // Only a 404 on a non-main branch is handled here; any other error, or a 404 on main, goes
        // up to the sweep, which logs it for this record.
        if (!errorText(error).contains(QLatin1String("404")) || branch == QLatin1String("main"))
            throw;
        missing = true;
    }
    if (missing) {
        // A 404 for the branch alone does not prove it was deleted; the directory is removed only
        // when the repository itself is confirmed, otherwise it is kept for a later pass.
        const bool exists = co_await repositoryExists(owner, name);
        if (exists) {
            LoggingService::info(QStringLiteral("[GitHubService] Branch no longer exists: ") + directoryName);
            result->removedBranches.append(directoryName);
            std::function<QCoro::Task<>()> deletion = DeleteDirectory{live};
            // The deletion runs as an apply phase of the gate under the sweep's context instead of
            // directly.
            co_await DataUpdateGate::applyPhase<void>(std::move(deletion), context);
            removedUrls->append(record.url);
            co_await RepositoryStore::removeUrls(*removedUrls);
        } else {
            LoggingService::warning(QStringLiteral("[GitHubService] %1/%2 not confirmed to exist; keeping %3")
                                        .arg(owner, name, directoryName));
        }
        co_return;
    }
    if (latest.notModified) {
        debugLog(QStringLiteral("No update needed for %1 (%2) - 304 Not Modified").arg(name, branch));
        result->alreadyUpToDate.append(key);
        co_return;
    }
    const QString latestSha = latest.sha.value_or(QString());
    debugLog(QStringLiteral("Checking updates for owner: %1, repo: %2, branch: %3").arg(owner, name, branch));
    debugLog(QStringLiteral("Stored commit SHA: %1, latest: %2").arg(record.lastCommitSha, latestSha));
    // When the sha matches but the etag changed, the new etag is stored so the next conditional
    // request can be answered with 304.
    if (latest.sha && latestSha == record.lastCommitSha) {
        debugLog(QStringLiteral("No update needed for %1 (%2) - commits match").arg(name, branch));
        result->alreadyUpToDate.append(key);
        if (latest.etag && latest.etag != record.commitEtag) {
            RepositoryInfo updated = record;
            updated.commitEtag = latest.etag;
            co_await RepositoryStore::saveRepositoryInfo(updated);
        }
        co_return;
    }
    LoggingService::info(QStringLiteral("Update needed for %1 (%2) - commits don't match").arg(name, branch));
    const ProgressCallback forwarded = forwardTo(progress, key);
    // Passes false for updateSpecialRepository so reference data is refreshed after the loop, once
    // per edition in changedEditions, instead of once per record.
    co_await downloadAndCacheRepository(owner, name, forwarded, branch, false, context);
    RepositoryInfo saved;
    saved.url = record.url;
    saved.lastDownloaded = Timestamp::now();
    // The sha comes from the request made before the download; with no sha it is stored as an
    // empty string.
    saved.lastCommitSha = latestSha;
    saved.branch = branch;
    saved.commitEtag = latest.etag;
    co_await RepositoryStore::saveRepositoryInfo(saved);
    result->updated.append(key);
    // 10th edition needs an exact name match; 11th edition takes any name containing "wh40k-11e".
    if (name == k10th)
        changedEditions->insert(k10th);
    if (name.contains(k11th))
        changedEditions->insert(k11th);
}

QCoro::Task<UpdateSweepResult> GitHubService::checkAndUpdateRepositories(ProgressCallback progress,
                                                                         SweepContext context)
{
    const QList<RepositoryInfo> snapshot = co_await RepositoryStore::getStoredRepositories();
    UpdateSweepResult result;
    QSet<QString> processed;
    QStringList removedUrls;
    QSet<QString> changedEditions;

    std::shared_ptr<DirectHostPlan> plan;
    if (auto *planner = Services::tryFind<DirectHostPlanner>())
        plan = co_await planner->plan(snapshot);

    const QString dataDirectory = co_await getAppDataDirectory();
    const QString root = dataDirectory + QStringLiteral("/BSData");
    const QString tenthUrl = QStringLiteral("/wh40k-10e");
    const QString eleventhUrl = QStringLiteral("/wh40k-11e");
    const QString eleventhCheckFailed = QStringLiteral("[GitHubService] 11th-edition reference version check failed (non-fatal): ");
    for (const RepositoryInfo &record : snapshot) {
        debugLog(QStringLiteral("[GitHubService] Processing repository: ") + record.url);
        if (plan && plan->serves(record.url)) {
            // Still reported as removed when its directory is gone.
            const QStringList parts = record.url.split(QLatin1Char('/'));
            // The directory test rebuilds "<repo>_<branch>" from the same URL part that
            // updateRecord uses.
            if (parts.size() >= 5 && QFileInfo(root + QLatin1Char('/') + parts.at(4) + QLatin1Char('_') + record.branch).isDir())
                continue;
        }
        try {
            co_await updateRecord(record, root, progress, context, &result, &processed, &removedUrls,
                                  &changedEditions);
        } catch (const std::exception &error) {
            const QString text = errorText(error);
            // An error whose text contains "404" is logged as a missing repository; the loop goes
            // on either way.
            if (text.contains(QLatin1String("404")))
                LoggingService::error(QStringLiteral("Repository not found: ") + record.url);
            else
                LoggingService::error(QStringLiteral("Error updating %1: %2").arg(record.url, text));
        }
    }

    // Each edition gets at most one of the two: a full refresh when one of its records was
    // downloaded in this pass, otherwise a version check when any stored URL names it.
    if (changedEditions.contains(k10th))
        co_await handleSpecialRepository(k10th);
    else if (anyUrlContains(snapshot, tenthUrl))
        co_await check10thVersion();
    if (changedEditions.contains(k11th))
        co_await handleSpecialRepository(k11th);
    else if (anyUrlContains(snapshot, eleventhUrl))
        co_await check11th(eleventhCheckFailed);

    if (plan) {
        try {
            // Direct-host counts join the same result lists; a failure anywhere in this block,
            // including dropping settled records, is logged without undoing the repository loop's
            // work.
            const DirectSweepResult direct = co_await plan->sweep(progress, context);
            result.updated += direct.updated;
            result.alreadyUpToDate += direct.upToDate;
            const QStringList settled = plan->settledRepoUrls(direct);
            if (!settled.isEmpty())
                co_await removeStoredRepositories(settled);
            const QStringList targets = plan->targetSystems();
            // The direct host's edition handling runs only when neither a download in the loop nor
            // a stored URL already covered that edition, so the edition is not handled twice.
            if (anyContains(targets, k10th) && !changedEditions.contains(k10th)
                && !anyUrlContains(snapshot, tenthUrl)) {
                if (anyContains(direct.updated, k10th))
                    co_await handleSpecialRepository(k10th);
                else
                    co_await check10thVersion();
            }
            if (anyContains(targets, k11th) && !changedEditions.contains(k11th)
                && !anyUrlContains(snapshot, eleventhUrl))
                co_await check11th(eleventhCheckFailed);
        } catch (const std::exception &error) {
            LoggingService::warning(QStringLiteral("[GitHubService] direct-host refresh failed (non-fatal): ")
                                    + errorText(error));
        }
    }

    if (auto *listing = Services::tryFind<ListingUpdater>()) {
        try {
            bool eleventh = false;
            const QStringList directories = co_await listing->downloadedSystems();
            for (const QString &directory : directories) {
                // Remembers whether any listed directory belongs to 11th edition, for the check
                // after the loop.
                eleventh = eleventh || directory.contains(k11th);
                // Splits at the first underscore: "wh40k-10e_dev" gives system "wh40k-10e" and
                // branch "dev"; a name with no underscore is on main.
                const qsizetype split = directory.indexOf(QLatin1Char('_'));
                const QString system = split < 0 ? directory : directory.left(split);
                const QString branch = split < 0 ? QStringLiteral("main") : directory.mid(split + 1);
                const ProgressCallback forwarded = forwardTo(progress, directory);
                const bool updated = co_await listing->checkForUpdate(directory, system, branch,
                                                                      forwarded, context);
                // A false from checkForUpdate is counted as already up to date.
                if (updated)
                    result.updated.append(directory);
                else
                    result.alreadyUpToDate.append(directory);
            }
            // Runs the 11th-edition check only when neither a download in the loop nor a stored
            // URL has already covered that edition.
            if (eleventh && !changedEditions.contains(k11th)
                && !anyUrlContains(snapshot, eleventhUrl)) {
                const QString warning = QStringLiteral("[GitHubService] 11e reference version check failed (non-fatal): ");
                co_await check11th(warning);
            }
        } catch (const std::exception &error) {
            LoggingService::warning(QStringLiteral("[GitHubService] BSData R2 refresh failed (non-fatal): ")
                                    + errorText(error));
        }
    }
    co_return result;
}

} // namespace kestrine
