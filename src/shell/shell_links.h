#pragma once

#include "foundation/json.h"
#include "foundation/rx.h"

#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

// What the shell needs of other subsystems. Their owners register implementations in the service
// registry; a missing one is treated as stated at each use.

// The application controller, as the shell sees it.
class AppControllerLink
{
public:
    virtual ~AppControllerLink() = default;
    // True once the controller's data is ready; the controller sets it within 3 seconds of its
    // start.
    [[nodiscard]] virtual const Rx<bool> &isDataReady() const = 0;
    // The name of the roster being edited when it has a non-empty id and name, else none.
    [[nodiscard]] virtual std::optional<QString> validArmyListName() const = 0;
    // Makes the roster (route arguments of "/edit-roster") the one being edited.
    virtual void loadArmyList(const QVariant &armyList) = 0;
    virtual void onConnectivityRestored() = 0;
};

// The open roster view screen, when there is one.
class RosterViewStatus
{
public:
    virtual ~RosterViewStatus() = default;
    [[nodiscard]] virtual bool isOpen() const = 0;
    [[nodiscard]] virtual bool isLocked() const = 0;
};

// The list sync's activity.
class ListSyncActivity
{
public:
    virtual ~ListSyncActivity() = default;
    [[nodiscard]] virtual bool isSyncing() const = 0;
};

// The live game service: its reaction to the network, and the join code a deep link staged.
class LiveGameLink
{
public:
    virtual ~LiveGameLink() = default;
    virtual void onNetworkChanged() = 0;
    [[nodiscard]] virtual const Rx<std::optional<QString>> &pendingJoinCode() const = 0;
    virtual void clearPendingJoinCode() = 0;
    // Stages the code of a live link for the tab shell.
    virtual void stagePendingJoinCode(const QString &code) = 0;
    // Asks to join the game with the open roster view's list, if any, after a confirmation.
    virtual void joinLiveGame(const QString &code) = 0;
};

// The account service's current-user look-up, warmed at start-up.
class CurrentUserSource
{
public:
    virtual ~CurrentUserSource() = default;
    // The signed-in user's record, or none when nobody is signed in; throws on failure.
    virtual QCoro::Task<std::optional<Json>> getCurrentUser() = 0;
    virtual void cacheCurrentUser(const Json &user) = 0;
};

// The application's own update check and its dialog.
class AppUpdateCheck
{
public:
    virtual ~AppUpdateCheck() = default;
    // True when an update is available.
    virtual QCoro::Task<bool> checkForUpdates() = 0;
    virtual void showUpdateDialog() = 0;
    // Tells the user once that a self-update moved the installation; nothing where installs never move.
    virtual void showMovedNoticeIfNeeded() = 0;
};

} // namespace kestrine
