#pragma once

#include "data_updates/direct_host_plan.h"
#include "data_updates/direct_source.h"
#include "data_updates/repository_info.h"
#include "foundation/errors.h"

#include <QList>
#include <QPair>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

// The direct-host entries of the links file; none when the file could not be fetched.
class DirectEntrySource
{
public:
    virtual ~DirectEntrySource() = default;
    virtual QCoro::Task<std::optional<QList<DirectSourceEntry>>> fetchDirectEntries() = 0;
};

// A direct-host install that failed, with a message meant for the user.
class DirectSourceException final : public KestrineError
{
public:
    using KestrineError::KestrineError;
};

struct DirectTarget
{
    DirectSourceEntry entry;
    // The directory has no state file yet: this sync moves it to its direct host.
    bool switching = false;
};

// Which installed systems direct hosts serve in one pass, and their sync one after another.
class DirectSourceUpdater final : public DirectHostPlan
{
public:
    // Plans below "BSData" of the application data directory with the links file's entries.
    static QCoro::Task<std::shared_ptr<DirectSourceUpdater>> plan(QList<RepositoryInfo> records);
    static std::shared_ptr<DirectSourceUpdater> planFor(const QString &root,
                                                        const std::optional<QList<DirectSourceEntry>> &entries,
                                                        const QList<RepositoryInfo> &records);

    [[nodiscard]] const QList<DirectTarget> &targets() const { return _targets; }
    [[nodiscard]] QList<QPair<QString, QString>> servedRepositories() const override { return _served; }
    [[nodiscard]] QStringList targetSystems() const override;
    QCoro::Task<DirectSweepResult> sweep(std::function<void(const QString &)> progress,
                                         SweepContext context) override;
    QCoro::Task<QMap<QString, QString>> checkAvailable() override;

    // The foreground install of one system below "BSData": takes over a running sweep, then a
    // forced sync whose swap is an apply phase. Throws DirectSourceException when the host's data
    // is changing or cannot be had; the installed data then stays as it was.
    static QCoro::Task<> install(DirectSourceEntry entry, std::function<void(const QString &)> progress,
                                 SweepContext context = {});

    // The notifications after a system's installed data changed.
    static void dataChanged(const QString &systemDirectory);

private:
    QString _root;
    QList<DirectTarget> _targets;
    QList<QPair<QString, QString>> _served;
};

// Plans through DirectSourceUpdater; registered for the update pass.
class DirectSourcePlanner final : public DirectHostPlanner
{
public:
    QCoro::Task<std::shared_ptr<DirectHostPlan>> plan(QList<RepositoryInfo> records) override;
};

} // namespace kestrine
