/*
 * Reports which installed systems have newer data, without downloading or changing anything. Each
 * stored repository record not served by the direct-host plan gets a conditional latest-commit
 * request. The plan then adds its own results. A failure for one record is logged at debug level
 * and never ends the check.
 */
#include "data_updates/direct_host_plan.h"
#include "data_updates/github_service.h"
#include "data_updates/repository_store.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "foundation/storage_core.h"

#include <QFileInfo>
#include <QSet>

namespace kestrine {

namespace {

void debugLog(QString text)
{
    LoggingService::debug([text = std::move(text)] { return text; });
}

} // namespace

QCoro::Task<QMap<QString, QString>> GitHubService::checkForAvailableUpdates()
{
    const QList<RepositoryInfo> records = co_await RepositoryStore::getStoredRepositories();
    std::shared_ptr<DirectHostPlan> plan;
    if (auto *planner = Services::tryFind<DirectHostPlanner>())
        plan = co_await planner->plan(records);
    const QString dataDirectory = co_await getAppDataDirectory();
    const QString root = dataDirectory + QStringLiteral("/BSData");

    QMap<QString, QString> available;
    QSet<QString> handled;
    for (const RepositoryInfo &record : records) {
        if (plan && plan->serves(record.url))
            continue;
        try {
            const QStringList parts = record.url.split(QLatin1Char('/'));
            if (parts.size() < 5)
                continue;
            const QString owner = parts.at(3);
            const QString name = cleanRepositoryName(parts.at(4));
            // The key drops the branch only for main: repo on main gives "repo", on dev
            // "repo_dev"; the directory tested below always carries the branch, for example
            // "repo_main".
            const QString key = record.branch == u"main" ? name : name + QLatin1Char('_') + record.branch;
            if (handled.contains(key))
                continue;
            handled.insert(key);
            if (!QFileInfo(root + QLatin1Char('/') + name + QLatin1Char('_') + record.branch).isDir())
                continue;
            const LatestCommit commit =
                co_await getLatestCommitConditional(owner, name, record.branch, record.commitEtag.value_or(QString()));
            // No entry when the host answers 304, returns no sha, or returns the sha already
            // stored.
            if (commit.notModified || !commit.sha || *commit.sha == record.lastCommitSha)
                continue;
            available.insert(key, *commit.sha);
        } catch (const std::exception &error) {
            debugLog(QStringLiteral("[GitHubService] Update pre-check skipped %1: %2").arg(record.url, errorText(error)));
        }
    }
    if (plan) {
        const QMap<QString, QString> direct = co_await plan->checkAvailable();
        // Direct-host results replace any repository entry with the same key.
        available.insert(direct);
    }
    LoggingService::info(QStringLiteral("[GitHubService] Update pre-check: %1 system(s) with updates").arg(available.size()));
    co_return available;
}

} // namespace kestrine
