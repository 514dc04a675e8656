#pragma once

#include "shell/shell_links.h"

#include "foundation/rx.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

// The services of other subsystems that start-up registers by type. Each interface holds what
// start-up and the shell use of it; the subsystem that owns the service registers its own
// implementation in its place.
namespace kestrine {

// --- Registered with the core services --------------------------------------------------------

enum class GameEventType { unitKilled, oneShotWeapon, oncePerBattleAbility, stratagem };

// One entry of a tracked game's battle log.
struct GameEvent
{
    QString id;
    GameEventType type = GameEventType::unitKilled;
    bool isOpponent = false;
    QString name;
    std::optional<QString> refId;
    int round = 0;
    int cost = 0;
};

// The game being tracked. The roster viewer's calls answer "no game" until game tracking
// implements them; writes are refused while a live game locks that side (the controller explains
// the lock to the user).
class GameTrackingController
{
public:
    virtual ~GameTrackingController() = default;
    // Reloads the active game from the key/value store; never fails.
    virtual QCoro::Task<> load() = 0;

    [[nodiscard]] virtual bool hasActiveGame() const { return false; }
    // The list the active game was started with.
    [[nodiscard]] virtual std::optional<QString> activeGameListId() const { return std::nullopt; }
    [[nodiscard]] virtual std::vector<GameEvent> battleLog() const { return {}; }
    // "advancedGameTracking" is on and the active game belongs to the list and opponent.
    [[nodiscard]] virtual bool advancedCaptureActiveFor(const std::optional<QString> &, const QString &) const
    {
        return false;
    }
    [[nodiscard]] virtual bool matches(const QString &, const QString &) const { return false; }
    [[nodiscard]] virtual int cpOf(bool) const { return 0; }
    [[nodiscard]] virtual GameEvent buildEvent(bool isOpponent, const QString &name, const QString &refId,
                                               GameEventType type) const
    {
        return GameEvent{QString(), type, isOpponent, name, refId};
    }
    virtual void logEvent(const GameEvent &) {}
    virtual void logUnitKilled(bool, const QString &, const QString &) {}
    virtual void logUnitsKilled(bool, const std::vector<std::pair<QString, QString>> &) {}
    virtual void unlogUnitKilled(bool, const QString &) {}
    virtual void unlogUnitsKilled(bool, const QStringList &) {}
    virtual void removeLatestEventWhere(bool, const QString &, GameEventType) {}
    // Logs the use and spends its cost; false when the change was refused.
    virtual bool recordStratagemUse(int, bool, const QString &, const QString &) { return false; }
};

// The REST and socket client of live games.
class LiveGameApiService
{
public:
    virtual ~LiveGameApiService() = default;
};

// The live game tied to the tracked one.
class LiveGameService : public LiveGameLink
{
public:
    // Re-establishes a stored live link of the active game; never fails.
    virtual QCoro::Task<> restore() = 0;
    // A live game is linked to the tracked one.
    [[nodiscard]] virtual bool isLinked() const { return false; }
};

// Incoming links: a list text or live-game code staged for the screens that take it.
class DeepLinkService
{
public:
    virtual ~DeepLinkService() = default;
    [[nodiscard]] virtual const Rx<std::optional<QString>> &pendingImportText() const = 0;
    // The staged text, or list name, once; cleared by the call.
    virtual std::optional<QString> consumePendingImportText() = 0;
    virtual std::optional<QString> consumePendingImportListName() = 0;
};

// Intake of opened homebrew pack files.
class HomebrewFileIntakeService
{
public:
    virtual ~HomebrewFileIntakeService() = default;
    [[nodiscard]] virtual bool isBusy() const = 0;
};

// --- Registered by the network step -----------------------------------------------------------

// Clients of the maker's API server and the stores that sync through them.
// Whether a user name is free on the profile server.
struct UsernameAvailability
{
    bool available = false;
};

class PublicProfileApiService
{
public:
    virtual ~PublicProfileApiService() = default;
    // Throws when the server cannot tell.
    virtual QCoro::Task<UsernameAvailability> checkUsername(QString name)
    {
        Q_UNUSED(name);
        throw std::runtime_error("Username check is not available");
        co_return UsernameAvailability{};
    }
    // Throws when the server refused the change.
    virtual QCoro::Task<> updateUsername(QString name)
    {
        Q_UNUSED(name);
        throw std::runtime_error("Username update is not available");
        co_return;
    }
};
class ListSyncApiService
{
public:
    virtual ~ListSyncApiService() = default;
};
class MatchHistoryApiService
{
public:
    virtual ~MatchHistoryApiService() = default;
};
class MatchHistoryService
{
public:
    virtual ~MatchHistoryService() = default;
    // Empties the signed-in account's records on this device.
    virtual QCoro::Task<> clearLocalStore() { co_return; }
};
class MatchEventApiService
{
public:
    virtual ~MatchEventApiService() = default;
};
class MatchEventService
{
public:
    virtual ~MatchEventService() = default;
    // Empties the signed-in account's records on this device.
    virtual QCoro::Task<> clearLocalStore() { co_return; }
};
class TeamEventApiService
{
public:
    virtual ~TeamEventApiService() = default;
};
class TeamEventService
{
public:
    virtual ~TeamEventService() = default;
    // Empties the signed-in account's records on this device.
    virtual QCoro::Task<> clearLocalStore() { co_return; }
};
class PairingSuggestionService
{
public:
    virtual ~PairingSuggestionService() = default;
};
class HobbyCollectionApiService
{
public:
    virtual ~HobbyCollectionApiService() = default;
};
class PreferenceApiService
{
public:
    virtual ~PreferenceApiService() = default;
};
class PostAutoRepublishService
{
public:
    virtual ~PostAutoRepublishService() = default;
};

// The Quorvane account link and the services that follow it.
class QvAccountService
{
public:
    virtual ~QvAccountService() = default;
    // Drops the account link without a message.
    virtual QCoro::Task<> clearOnSignOut() { co_return; }
};
class QvMatchHistoryService
{
public:
    virtual ~QvMatchHistoryService() = default;
};
class QvListRecordService
{
public:
    virtual ~QvListRecordService() = default;
};

// The pictures of the installed Quorvane game data.
class QvArtService
{
public:
    virtual ~QvArtService() = default;
    // Starts, or asks to repeat, the background pass that keeps the pictures on the device.
    virtual void keepInstalled() = 0;
};

// --- Process-wide hooks -----------------------------------------------------------------------

// The game-data updaters call dataChanged after every change of installed data.
class QvArtDataHook final
{
public:
    static void set(std::function<void()> hook);
    static void dataChanged();
};

} // namespace kestrine
