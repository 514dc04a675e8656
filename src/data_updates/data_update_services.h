#pragma once

#include "foundation/json.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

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
    // Fetches and processes the 10th-edition tables afresh; throws when that fails.
    virtual QCoro::Task<Json> fetchAndProcess10thEdition() = 0;
    // Refreshes the 11th-edition dump when a new one is announced; never throws.
    virtual QCoro::Task<bool> check11thEditionUpdate() = 0;
};

// Announces that installed game data of a system changed (reference caches, art indexes).
class GameDataChangeListener
{
public:
    virtual ~GameDataChangeListener() = default;
    virtual void gameDataChanged(const QString &systemDirectory) = 0;
};

} // namespace kestrine
