#pragma once

#include "data_updates/data_update_gate.h"
#include "foundation/json.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kestrine {

// What the game-data download needs of other subsystems. Their owners register implementations
// in the service registry; a missing one is treated as stated at each use.

// The remote configuration's list of code-host access tokens. Never throws; empty on failure.
class GithubTokenSource
{
public:
    virtual ~GithubTokenSource() = default;
    virtual QCoro::Task<QStringList> getGithubTokens() = 0;
};

// The shared screen wake lock, held while a foreground download runs.
class ScreenAwakeLock
{
public:
    virtual ~ScreenAwakeLock() = default;
    virtual void acquire() = 0;
    virtual void release() = 0;
};

// The reference tables that belong to the two 40k editions.
class EditionReferenceRefresher
{
public:
    virtual ~EditionReferenceRefresher() = default;
    // Fetches and installs the 10th-edition tables afresh; throws when that fails.
    virtual QCoro::Task<std::shared_ptr<const Json>> fetchAndProcess10thEdition() = 0;
    // Refreshes the 11th-edition dump when a new one is announced; never throws.
    virtual QCoro::Task<bool> check11thEditionUpdate() = 0;
    // Refreshes the 10th-edition tables when the published version changed; never throws.
    virtual QCoro::Task<bool> check10thEditionVersion() = 0;
};

// Announces that installed game data of a system changed (reference caches, art indexes).
class GameDataChangeListener
{
public:
    virtual ~GameDataChangeListener() = default;
    virtual void gameDataChanged(const QString &systemDirectory) = 0;
};

// The caches other subsystems keep of the installed set (homebrew compile contexts, the catalogue
// reference providers of every system, the Quorvane art); emptied after a system was installed,
// deleted or cleaned up.
class InstalledSystemsListener
{
public:
    virtual ~InstalledSystemsListener() = default;
    virtual void installedSystemsChanged() = 0;
};

// The systems installed from the Quorvane listing, and their update check.
class ListingUpdater
{
public:
    virtual ~ListingUpdater() = default;
    // Directory names of the installed listing systems.
    virtual QCoro::Task<QStringList> downloadedSystems() = 0;
    // True when the system was updated.
    virtual QCoro::Task<bool> checkForUpdate(QString systemDirectory, QString system, QString branch,
                                             std::function<void(const QString &)> progress,
                                             SweepContext context) = 0;
};

} // namespace kestrine
