#pragma once

#include "shell/shell_links.h"

#include "foundation/rx.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The services of other subsystems that start-up registers by type. Each interface holds what
// start-up and the shell use of it; the subsystem that owns the service registers its own
// implementation in its place.
namespace kestrine {

// --- Registered with the core services --------------------------------------------------------

// The game being tracked.
class GameTrackingController
{
public:
    virtual ~GameTrackingController() = default;
    // Reloads the active game from the key/value store; never fails.
    virtual QCoro::Task<> load() = 0;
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
};

// The mission layout images.
class LayoutImageService
{
public:
    virtual ~LayoutImageService() = default;
    // Refreshes the listing and downloads changed images; never fails.
    virtual QCoro::Task<> checkForUpdate() = 0;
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
class PublicProfileApiService
{
public:
    virtual ~PublicProfileApiService() = default;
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
class HobbyCollectionService
{
public:
    virtual ~HobbyCollectionService() = default;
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
