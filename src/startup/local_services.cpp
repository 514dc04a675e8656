/*
 * Provides placeholder implementations for service interfaces whose real subsystems are absent,
 * and puts them in the Services registry in two phases. The core phase adds instances directly.
 * The network phase returns named entries, each pairing a check for an existing registration with
 * an action that creates one, for the network step to run. Every path tests Services::has first,
 * so an instance registered earlier is never replaced. The core phase also starts the tracked-game
 * reload and live-game restore as one background task, and points the reference data's version
 * check at the layout-image update check.
 */
#include "startup/local_services.h"

#include "app/account_service.h"
#include "app/app_services.h"
#include "cloud/cloud_registration.h"
#include "editor/hobby_collection_service.h"
#include "foundation/background_task.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "reference/layout_image_service.h"
#include "reference/reference_engines.h"
#include "shell/app_environment.h"
#include "shell/start_up_services.h"

namespace kestrine {

namespace {

// A stand-in for an interface that asks nothing of it.
template <typename Interface> class Inert final : public Interface
{
};

class LocalGameTracking final : public GameTrackingController
{
public:
    QCoro::Task<> load() override { co_return; }
};

class LocalLiveGames final : public LiveGameService
{
public:
    void onNetworkChanged() override {}
    [[nodiscard]] const Rx<std::optional<QString>> &pendingJoinCode() const override
    {
        // Returns the stored observable itself, so subscribers see every later stage or clear of
        // the code.
        return _code;
    }
    void clearPendingJoinCode() override { _code.setValue(std::nullopt); }
    void stagePendingJoinCode(const QString &code) override { _code.setValue(code); }
    // The code is ignored; a join attempt only logs a warning and leaves any pending code as it
    // was.
    void joinLiveGame(const QString &) override
    {
        LoggingService::warning(QStringLiteral("Live games are not available in this build"));
    }
    QCoro::Task<> restore() override { co_return; }

private:
    Rx<std::optional<QString>> _code;
};

class LocalDeepLinks final : public DeepLinkService
{
public:
    [[nodiscard]] const Rx<std::optional<QString>> &pendingImportText() const override
    {
        return _text;
    }
    // Reads and then clears the observable, so a second call straight after returns std::nullopt.
    std::optional<QString> consumePendingImportText() override
    {
        std::optional<QString> text = _text.value();
        _text.setValue(std::nullopt);
        return text;
    }
    std::optional<QString> consumePendingImportListName() override { return std::nullopt; }

private:
    Rx<std::optional<QString>> _text;
};

class LocalHomebrewIntake final : public HomebrewFileIntakeService
{
public:
    [[nodiscard]] bool isBusy() const override { return false; }
};

class LocalTournaments final : public TournamentApiService
{
public:
    QList<std::optional<QString>> submissionSourceListIds() override { return {}; }
    void removeSubmissionsForList(const QString &) override {}
    QCoro::Task<> notifyListDeleted(QString) override { co_return; }
};

class LocalForceSync final : public QvForceSyncService
{
public:
    QCoro::Task<> listDeleting(QString) override { co_return; }
};

// A hobby collection with no entries: nothing to back-fill, allocate or mark stale.
class LocalHobbyCollection final : public HobbyCollectionService
{
public:
    void backfillHobbyPointsFromList(const ArmyList &) override {}
    [[nodiscard]] std::optional<QStringList> knownUnitIds(const ArmyList &) override { return std::nullopt; }
    void updateStaleUnits(const QString &, const QString &, const QStringList &) override {}
    [[nodiscard]] HobbyUnitTotals unallocatedStageTotals(const ArmyList &) override { return {}; }
    // Unlike the other members, this returns real data: the built-in stage list, so callers get
    // stages even with an empty collection.
    [[nodiscard]] QList<HobbyStage> activeStages() override { return builtInHobbyStages(); }
    // Starts at zero, and nothing in this class changes it.
    Rx<int> &changeCount() override { return _changes; }

private:
    Rx<int> _changes{0};
};

class LocalPictures final : public QvArtService
{
public:
    void keepInstalled() override {}
};

// The shell's current-user look-up, answered by the account service.
class AccountUserSource final : public CurrentUserSource
{
public:
    QCoro::Task<std::optional<Json>> getCurrentUser() override
    {
        return accountService().getCurrentUser();
    }
    void cacheCurrentUser(const Json &user) override { accountService().cacheCurrentUser(user); }
};

// Creates a Local and registers it as Interface only when nothing is registered for Interface, so
// an earlier instance keeps its place.
template <typename Interface, typename Local> void addUnlessRegistered()
{
    if (!Services::has<Interface>())
        Services::add<Interface>(std::make_shared<Local>());
}

// Builds a network-step entry of three parts: the name as a QString, a test that is true once
// Interface is registered, and an action that registers a new Local. The lambdas capture nothing,
// so the two types alone pick the service.
template <typename Interface, typename Local> NetworkRegistration conditional(const char *name)
{
    return {QString::fromLatin1(name), [] { return Services::has<Interface>(); },
            [] { Services::add<Interface>(std::make_shared<Local>()); }};
}

// The picture service of this run; the data hook follows the instance it was set for.
void registerPictures()
{
    auto pictures = std::make_shared<LocalPictures>();
    Services::add<QvArtService>(pictures);
    // The hook captures a weak pointer and holds no ownership; once this instance is gone, lock
    // yields null and the call is skipped.
    QvArtDataHook::set([weak = std::weak_ptr<QvArtService>(pictures)] {
        if (auto alive = weak.lock())
            alive->keepInstalled();
    });
}

// A failed load is logged and swallowed so that the live-game restore still runs after it; an
// exception from restore is not caught here and reaches the task.
QCoro::Task<> reloadTrackedGame(GameTrackingController *tracking, LiveGameService *liveGames)
{
    try {
        co_await tracking->load();
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("GameTracking: load failed: "), error);
    }
    co_await liveGames->restore();
}

QCoro::Task<> checkLayoutImages(LayoutImageService *images)
{
    co_await images->checkForUpdate();
}

void refreshLayoutImages()
{
    // Does nothing when no layout-image service is registered; otherwise the update check runs as
    // a named background task.
    if (auto *images = Services::tryFind<LayoutImageService>())
        startInBackground(checkLayoutImages(images), QStringLiteral("LayoutImageService"));
}

MakerApiSettings makerApiSettings()
{
    MakerApiSettings maker;
    // Only a set KESTRINE_API_BASE overrides apiBase; otherwise the settings keep their defaults.
    // The same function feeds both the layout images and the reference engines.
    if (AppEnvironment::contains(QStringLiteral("KESTRINE_API_BASE")))
        maker.apiBase = QUrl(AppEnvironment::value(QStringLiteral("KESTRINE_API_BASE")));
    return maker;
}

// The two reference table engines, as providers and as the sweep's refresher; the addresses come
// from the configuration when it names them.
void registerReferenceEngines()
{
    // The guard tests ReferenceProviders only: when that is registered, EditionReferenceRefresher
    // is not added here either.
    if (Services::has<ReferenceProviders>())
        return;
    OstrelSettings ostrel;
    if (AppEnvironment::contains(QStringLiteral("OSTREL_SITE_BASE")))
        ostrel.siteBase = QUrl(AppEnvironment::value(QStringLiteral("OSTREL_SITE_BASE")));
    // One engines object is registered under both interfaces, so the providers and the refresher
    // share its state.
    auto engines = std::make_shared<ReferenceEngines>(std::move(ostrel), makerApiSettings());
    Services::add<ReferenceProviders>(engines);
    Services::add<EditionReferenceRefresher>(engines);
}

} // namespace

void registerLocalCoreServices()
{
    addUnlessRegistered<GameTrackingController, LocalGameTracking>();
    addUnlessRegistered<LiveGameApiService, Inert<LiveGameApiService>>();
    addUnlessRegistered<LiveGameService, LocalLiveGames>();
    // Must come after the LiveGameService registration, since the block looks that service up with
    // find.
    if (!Services::has<LiveGameLink>()) {
        // The shell's view of the live game service; the registration above owns the instance.
        LiveGameLink *link = &Services::find<LiveGameService>();
        // The aliasing constructor with an empty owner gives a pointer that counts no reference
        // and never deletes link. It stays valid only as long as the LiveGameService instance
        // does.
        Services::add<LiveGameLink>(std::shared_ptr<LiveGameLink>(std::shared_ptr<void>(), link));
    }
    // Both services are looked up after their registrations above and passed as raw pointers, so
    // the coroutine depends on those instances outliving it.
    startInBackground(reloadTrackedGame(&Services::find<GameTrackingController>(),
                                        &Services::find<LiveGameService>()),
                      QStringLiteral("GameTracking"));
    if (!Services::has<LayoutImageService>())
        Services::add<LayoutImageService>(std::make_shared<LayoutImageService>(makerApiSettings()));
    // Replaces whatever callback was set before; each version check of the reference data then
    // calls refreshLayoutImages.
    Dump40kReferenceService::onVersionCheck = refreshLayoutImages;
    registerReferenceEngines();
    addUnlessRegistered<DeepLinkService, LocalDeepLinks>();
    addUnlessRegistered<HomebrewFileIntakeService, LocalHomebrewIntake>();
}

QList<NetworkRegistration> networkServiceRegistrations()
{
    // The entries keep this order. The first has no local type: it counts as done once
    // FirebaseRestService is registered, and its action only calls accountService() and discards
    // the result.
    return {
        {QStringLiteral("FirebaseRestService"), [] { return Services::has<FirebaseRestService>(); },
         [] { static_cast<void>(accountService()); }},
        conditional<CurrentUserSource, AccountUserSource>("CurrentUserSource"),
        conditional<PublicProfileApiService, Inert<PublicProfileApiService>>(
            "PublicProfileApiService"),
        conditional<TournamentApiService, LocalTournaments>("TournamentApiService"),
        {QStringLiteral("ListSyncApiService"), [] { return Services::has<ListSyncApiService>(); },
         registerListSyncApi},
        conditional<MatchHistoryApiService, Inert<MatchHistoryApiService>>(
            "MatchHistoryApiService"),
        conditional<MatchHistoryService, Inert<MatchHistoryService>>("MatchHistoryService"),
        conditional<MatchEventApiService, Inert<MatchEventApiService>>("MatchEventApiService"),
        conditional<MatchEventService, Inert<MatchEventService>>("MatchEventService"),
        conditional<TeamEventApiService, Inert<TeamEventApiService>>("TeamEventApiService"),
        conditional<TeamEventService, Inert<TeamEventService>>("TeamEventService"),
        conditional<PairingSuggestionService, Inert<PairingSuggestionService>>(
            "PairingSuggestionService"),
        conditional<HobbyCollectionApiService, Inert<HobbyCollectionApiService>>(
            "HobbyCollectionApiService"),
        conditional<HobbyCollectionService, LocalHobbyCollection>(
            "HobbyCollectionService"),
        {QStringLiteral("PreferenceApiService"), [] { return Services::has<PreferenceApiService>(); },
         registerPreferenceApi},
        {QStringLiteral("PreferenceSyncService"), [] { return Services::has<PreferenceSyncService>(); },
         registerPreferenceSync},
        conditional<PostAutoRepublishService, Inert<PostAutoRepublishService>>(
            "PostAutoRepublishService"),
        conditional<QvAccountService, Inert<QvAccountService>>("QvAccountService"),
        {QStringLiteral("QvArtService"), [] { return Services::has<QvArtService>(); },
         registerPictures},
        conditional<QvMatchHistoryService, Inert<QvMatchHistoryService>>("QvMatchHistoryService"),
        conditional<QvForceSyncService, LocalForceSync>("QvForceSyncService"),
        conditional<QvListRecordService, Inert<QvListRecordService>>("QvListRecordService"),
    };
}

void keepPicturesInstalled()
{
    // Does nothing when no picture service is registered.
    if (auto *pictures = Services::tryFind<QvArtService>())
        pictures->keepInstalled();
}

} // namespace kestrine
