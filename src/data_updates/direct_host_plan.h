#pragma once

#include "data_updates/data_update_gate.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kestrine {

struct RepositoryInfo;

// What one direct-host sweep did.
struct DirectSweepResult
{
    QStringList updated;
    QStringList upToDate;
    QSet<QString> settled;
};

// The systems that direct hosts serve in one update pass, planned from the stored records.
class DirectHostPlan
{
public:
    virtual ~DirectHostPlan() = default;
    // Stored repository URLs whose systems a direct host serves, with the system directory.
    [[nodiscard]] virtual QList<QPair<QString, QString>> servedRepositories() const = 0;
    // The system directory names of the targets.
    [[nodiscard]] virtual QStringList targetSystems() const = 0;
    virtual QCoro::Task<DirectSweepResult> sweep(std::function<void(const QString &)> progress,
                                                 SweepContext context) = 0;
    // System id to the version a host offers, for the targets with newer data; changes nothing.
    virtual QCoro::Task<QMap<QString, QString>> checkAvailable();

    [[nodiscard]] bool serves(const QString &url) const;
    [[nodiscard]] QStringList settledRepoUrls(const DirectSweepResult &result) const;
};

// Makes the plan of a pass; registered by the direct-host updater.
class DirectHostPlanner
{
public:
    virtual ~DirectHostPlanner() = default;
    virtual QCoro::Task<std::shared_ptr<DirectHostPlan>> plan(QList<RepositoryInfo> records) = 0;
};

} // namespace kestrine
