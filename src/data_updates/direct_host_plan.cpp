/*
 * Default and shared helpers of a direct-host plan: both lookups scan servedRepositories, matching
 * a URL, or mapping settled system directories back to their URLs with each URL listed once.
 */
#include "data_updates/direct_host_plan.h"

namespace kestrine {

// Reports nothing available unless a subclass overrides it.
QCoro::Task<QMap<QString, QString>> DirectHostPlan::checkAvailable()
{
    co_return QMap<QString, QString>();
}

bool DirectHostPlan::serves(const QString &url) const
{
    for (const auto &served : servedRepositories()) {
        if (served.first == url)
            return true;
    }
    return false;
}

QStringList DirectHostPlan::settledRepoUrls(const DirectSweepResult &result) const
{
    QStringList urls;
    for (const auto &served : servedRepositories()) {
        if (result.settled.contains(served.second) && !urls.contains(served.first))
            urls.append(served.first);
    }
    return urls;
}

} // namespace kestrine
