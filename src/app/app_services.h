#pragma once

#include "app/auth_session_state.h"
#include "rules/reference_records.h"

#include "gamedata/roster_controller.h"
#include "gamedata/shared_army_list.h"

#include "foundation/json.h"
#include "foundation/rx.h"
#include "foundation/timestamp.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// What the application controller needs of the account, list sync, tournament, Quorvane and
// reference services. Their owners register implementations in the service registry; the
// controller treats a missing one as stated at each use.
namespace kestrine {

class SecureStorageService;

// The account service.
class FirebaseRestService
{
public:
    virtual ~FirebaseRestService() = default;
    // The signed-in user's record ("isAnonymous" and the rest), or none.
    virtual QCoro::Task<std::optional<Json>> getCurrentUser() = 0;
    // A new id token, or none.
    virtual QCoro::Task<std::optional<QString>> refreshIdToken() = 0;
    virtual void resetOfflineFlag() = 0;
    // A shared list with its roster XML, or none when the share does not exist; throws on failure,
    // the error's text ending in the HTTP status when the server answered with one.
    virtual QCoro::Task<std::optional<SharedArmyList>> getSharedList(QString shareId) = 0;
    // Keeps the record as the short-lived user cache; a service without a cache ignores it.
    virtual void cacheCurrentUser(const Json &user) { Q_UNUSED(user); }
    // A usable id token of the signed-in user, or none.
    virtual QCoro::Task<std::optional<QString>> getIdToken() { co_return std::nullopt; }
    // The signed-in user's id, read from the id token, or none.
    virtual QCoro::Task<std::optional<QString>> getCurrentUserId() { co_return std::nullopt; }
};

// Which export targets are shown.
// The outside list tools' remote switches: each tool's `visible` and `11th` fields, false until
// first read and after a failed read.
struct ExportToolSwitches
{
    Rx<bool> armyAssistVisible{false};
    Rx<bool> armyAssistEleventh{false};
    Rx<bool> war40kVisible{false};
    Rx<bool> war40kEleventh{false};
    Rx<bool> auspexArrayVisible{false};
    Rx<bool> auspexArrayEleventh{false};
    Rx<bool> adeptusMinimusVisible{false};
    Rx<bool> adeptusMinimusEleventh{false};
    Rx<bool> daimonUnitCrunchVisible{false};
    Rx<bool> daimonUnitCrunchEleventh{false};
    Rx<bool> gameDatacardsVisible{false};
    Rx<bool> gameDatacardsEleventh{false};
    Rx<bool> findMyListVisible{false};
    Rx<bool> findMyListEleventh{false};
};

class IntegrationVisibilityService
{
public:
    virtual ~IntegrationVisibilityService() = default;
    // Kept current by refreshExportVisibility.
    [[nodiscard]] virtual ExportToolSwitches &exportToolSwitches() { return _exportToolSwitches; }
    virtual QCoro::Task<> checkArmyAssistConfig() = 0;
    virtual QCoro::Task<> checkWar40kConfig() = 0;
    virtual QCoro::Task<> checkAuspexArrayConfig() = 0;
    virtual QCoro::Task<> checkAdeptusMinimusConfig() = 0;
    virtual QCoro::Task<> checkDaimonUnitCrunchConfig() = 0;
    virtual QCoro::Task<> checkQuillbrookConfig() = 0;
    virtual QCoro::Task<> checkOrbitDeskConfig() = 0;
    virtual QCoro::Task<> refreshExportVisibility() = 0;
    virtual Rx<bool> &quillbrookVisible() = 0;

private:
    ExportToolSwitches _exportToolSwitches;
};

// The cloud list sync of the signed-in user.
class ListSyncService : public ListSyncFolders
{
public:
    virtual QCoro::Task<> init() = 0;
    virtual void startSyncTimer() = 0;
    virtual void stopSyncTimer() = 0;
    virtual QCoro::Task<> syncAll() = 0;
    virtual Rx<bool> &isSyncing() = 0;
    virtual Rx<QSet<QString>> &pendingSyncs() = 0;
    virtual Rx<QSet<QString>> &deletedLists() = 0;
    virtual Rx<QMap<QString, Timestamp>> &lastModifiedTimes() = 0;
    virtual QCoro::Task<> markListModified(QString listId, std::optional<Timestamp> time,
                                           bool isNewList) = 0;
    virtual QCoro::Task<> markListDeleted(QString listId) = 0;
    virtual QCoro::Task<> recoverCorruptLists(QStringList listIds) = 0;
};

// Makes the list sync service of a signed-in user.
class ListSyncServiceFactory
{
public:
    virtual ~ListSyncServiceFactory() = default;
    virtual std::shared_ptr<ListSyncService> create(FirebaseRestService &account,
                                                    SecureStorageService *secureStorage) = 0;
};

// The push-then-pull cycle of account preferences.
class PreferenceSyncService
{
public:
    virtual ~PreferenceSyncService() = default;
    virtual QCoro::Task<> sync() = 0;
};

// The tournament endpoints: the user's submissions and the notice of a deleted source list.
class TournamentApiService
{
public:
    virtual ~TournamentApiService() = default;
    // Ids of the source lists of the user's submissions, in the server's order (none for a
    // submission without one).
    virtual QList<std::optional<QString>> submissionSourceListIds() = 0;
    virtual void removeSubmissionsForList(const QString &listId) = 0;
    virtual QCoro::Task<> notifyListDeleted(QString listId) = 0;
};

// The Quorvane force sync: a list tied to a force has the force's deletion queued first.
class QvForceSyncService
{
public:
    virtual ~QvForceSyncService() = default;
    virtual QCoro::Task<> listDeleting(QString listId) = 0;
};

// The navigation service's check that the open screen still has its data.
class NavigationSafety
{
public:
    virtual ~NavigationSafety() = default;
    virtual void checkNavigationSafety() = 0;
};

// The reference tab's and the play tab's game picks and the reference search cache.
class ReferenceGameSelection
{
public:
    virtual ~ReferenceGameSelection() = default;
    virtual void restore(const Json &value) = 0;
    virtual void clear() = 0;
    // The system id the reference tab shows instead of the active system; empty to follow it.
    [[nodiscard]] virtual const Rx<QString> &picked() const
    {
        static const Rx<QString> none;
        return none;
    }
    virtual void pick(const QString &systemId) { Q_UNUSED(systemId); }
};

class PlayGameSelection
{
public:
    virtual ~PlayGameSelection() = default;
    virtual void restore(const Json &value) = 0;
};

class ReferenceSearchService
{
public:
    virtual ~ReferenceSearchService() = default;
    virtual void clearCache() = 0;
};

// The reference data providers by edition id ("wh40k-10e", "wh40k-11e").
class ReferenceProviders
{
public:
    virtual ~ReferenceProviders() = default;
    // Null when the edition has no reference data.
    virtual std::shared_ptr<ReferenceDataProvider> providerFor(const QString &editionId) = 0;
};

} // namespace kestrine
