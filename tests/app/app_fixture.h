/*
 * Shared test scaffolding for AppController: fakes that count or record each call instead of doing
 * real account or sync work, a presenter that keeps every message bar shown, and a fixture that
 * registers them with the other services a controller needs. Each test makes its controller
 * through makeController or makeLoadedController. It may then use the helpers to write list files,
 * save the test roster, wait for background saves or read metadata rows. Member order matters: the
 * service scope is built first and destroyed last, and the controller is destroyed first.
 */
#pragma once

#include "app/app_controller.h"
#include "app/quiet_list_sync.h"

#include "support/memory_secure_store.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"
#include "support/test_files.h"

#include "gamedata/roster_xml.h"

#include "foundation/app_snackbar.h"
#include "foundation/platform_service.h"
#include "foundation/preference_store.h"
#include "foundation/secure_storage_service.h"
#include "foundation/services.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace kestrine::test {

// Catalogue and game-system ids used by the loaded-controller helpers and by tests that build
// plain lists.
inline const QString kSpaceMarines = QStringLiteral("Imperium - Space Marines");
inline const QString kTenthMain = QStringLiteral("wh40k-10e_main");

// Account fake: user lookups and token refreshes return whatever user and token hold and bump a
// counter; user starts empty, so a fresh fixture is signed out.
class FakeAccount final : public FirebaseRestService
{
public:
    QCoro::Task<std::optional<Json>> getCurrentUser() override
    {
        ++userLookups;
        std::optional<Json> record = user;
        co_return record;
    }
    QCoro::Task<std::optional<QString>> refreshIdToken() override
    {
        ++tokenRefreshes;
        std::optional<QString> result = token;
        co_return result;
    }
    void resetOfflineFlag() override { ++offlineResets; }
    // Returns a share only for ids put into shares, carrying that roster text; any other id gives
    // no value.
    QCoro::Task<std::optional<SharedArmyList>> getSharedList(QString shareId) override
    {
        std::optional<SharedArmyList> share;
        if (shares.contains(shareId)) {
            share.emplace();
            share->id = shareId;
            share->rosterData = shares.value(shareId);
        }
        co_return share;
    }

    void signIn() { user = Json{{"email", "a@b.c"}, {"isAnonymous", false}}; }
    void signInAnonymously() { user = Json{{"isAnonymous", true}}; }

    std::optional<Json> user;
    std::optional<QString> token = QStringLiteral("token");
    QMap<QString, QString> shares;
    int userLookups = 0;
    int tokenRefreshes = 0;
    int offlineResets = 0;
};

class FakeListSync final : public QuietListSync
{
public:
    void triggerFolderSync() override { ++folderSyncs; }
    QCoro::Task<> init() override
    {
        ++inits;
        co_return;
    }
    void startSyncTimer() override { ++timerStarts; }
    void stopSyncTimer() override { ++timerStops; }
    QCoro::Task<> syncAll() override
    {
        ++fullSyncs;
        co_return;
    }
    // Records each id and its new-list flag in call order, and stores the given time, or the
    // current UTC time when none is given.
    QCoro::Task<> markListModified(QString listId, std::optional<Timestamp> time, bool isNewList) override
    {
        modified.append(listId);
        newLists.append(isNewList);
        // Reads, changes and writes back the whole map so earlier ids keep their times.
        QMap<QString, Timestamp> times = _times.value();
        times.insert(listId, time.value_or(Timestamp::now(Timestamp::Zone::Utc)));
        _times.setValue(times);
        co_return;
    }
    QCoro::Task<> markListDeleted(QString listId) override
    {
        deletedIds.append(listId);
        co_return;
    }
    QCoro::Task<> recoverCorruptLists(QStringList listIds) override
    {
        recoveries.append(listIds);
        co_return;
    }

    int folderSyncs = 0, inits = 0, timerStarts = 0, timerStops = 0, fullSyncs = 0;
    QStringList modified, deletedIds;
    QList<bool> newLists;
    QList<QStringList> recoveries;
};

class FakeListSyncFactory final : public ListSyncServiceFactory
{
public:
    // Each call makes a new fake and keeps it in last, so a test can inspect the sync of the
    // controller it made most recently.
    std::shared_ptr<ListSyncService> create(FirebaseRestService &, SecureStorageService *) override
    {
        ++created;
        last = std::make_shared<FakeListSync>();
        return last;
    }
    int created = 0;
    std::shared_ptr<FakeListSync> last;
};

// Collects the message bars shown.
class RecordingPresenter final : public MessageBarPresenter
{
public:
    void present(const MessageBar &bar) override { bars.push_back(bar); }
    [[nodiscard]] QStringList titles() const
    {
        QStringList result;
        for (const auto &bar : bars)
            result << bar.title;
        return result;
    }
    std::vector<MessageBar> bars;
};

// A controller over a fresh data directory whose BSData holds the real 10th-edition data, an
// in-memory preference store, a memory secure store and fake account and sync services.
class AppFixture : public ::testing::Test
{
protected:
    // presenter is declared before presented, so it is constructed first and the scope can hold
    // it.
    AppFixture()
        : presented(presenter)
    {
        QDir().mkpath(dataDir.filePath(QStringLiteral("BSData")));
        // A link makes the shared game data visible under the fresh directory without copying it.
        QFile::link(QStringLiteral(KESTRINE_SHARED_DATA_DIR "/wh40k-10e"),
                    dataDir.filePath(QStringLiteral("BSData/") + kTenthMain));
        Services::add<PreferenceStore>(PreferenceStore::memory());
        Services::add(std::make_shared<PlatformService>(nullptr));
        // Clears the downloaded-system state, which is static and so outlives a single test.
        GameSystemService::invalidateDownloadedGameSystems();
        Services::add<GameSystemService>(std::make_shared<GameSystemService>(std::make_shared<GitHubService>()));
        account = std::make_shared<FakeAccount>();
        Services::add<FirebaseRestService>(account);
        syncFactory = std::make_shared<FakeListSyncFactory>();
        Services::add<ListSyncServiceFactory>(syncFactory);
        secureStore = std::make_shared<MemorySecureStore>();
        auto storage = std::make_shared<SecureStorageService>();
        // The storage is initialised on the memory store before it is registered, so a controller
        // never finds it uninitialised.
        runTask(storage->init(secureStore));
        Services::add<SecureStorageService>(storage);
    }

    AppController &makeController(AppController::Dependencies dependencies = {})
    {
        // The old controller is destroyed before the new one is built, so two never exist at once.
        controller.reset();
        controller = std::make_unique<AppController>(std::move(dependencies));
        return *controller;
    }

    // The controller with the Space Marines catalogue loaded and its index built.
    AppController &makeLoadedController(AppController::Dependencies dependencies = {})
    {
        AppController &app = makeController(std::move(dependencies));
        runTask(app.loadGameSystem(kTenthMain));
        runTask(app.loadCatalogue(kTenthMain, kSpaceMarines));
        app.populateSharedSelectionEntries(true);
        return app;
    }

    // The 2,000-point Space Marines roster of the test data, saved as a new list of the library and
    // loaded back (not yet recalculated).
    ArmyListPtr saveSpaceMarines2000(AppController &app, const QString &name)
    {
        // Takes the last force entry named "Army Roster"; with none, army stays empty.
        Shared<ForceEntry> army;
        for (const auto &entry : app.gameSystem().value()->forceEntries) {
            if (entry->name == u"Army Roster")
                army = entry;
        }
        const ArmyListPtr created = runTask(app.createRoster(name, kTenthMain, kSpaceMarines, army));
        ArmyList full = ArmyListParser::parseArmyList(
            QString::fromUtf8(readFileBytes(QStringLiteral(KESTRINE_TEST_DATA_DIR "/rules/space_marines_2000.ros"))));
        // The parsed roster takes the created list's id, so its file replaces the created one and
        // loads back as that list.
        full.id = created->id;
        writeListFile(created->id, ArmyListParser::generateXml(full));
        return runTask(app.loadFullArmyList(created->id));
    }

    // Lets the saves of a list that run in the background finish.
    void waitForSaves(const QString &listId)
    {
        QElapsedTimer timer;
        timer.start();
        // Polls in 10 ms event rounds for at most 5 seconds; if saves are still running then, the
        // expectation below fails the test.
        while (controller->savesInFlight(listId) > 0 && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(controller->savesInFlight(listId), 0);
    }

    [[nodiscard]] QString listPath(const QString &id) const
    {
        return dataDir.filePath(QStringLiteral("army_lists/") + id + QStringLiteral(".xml"));
    }

    [[nodiscard]] ArmyListPtr fixtureList(const QString &file) const
    {
        return std::make_shared<ArmyList>(
            ArmyListParser::parseArmyList(QString::fromUtf8(readFileBytes(QStringLiteral(KESTRINE_TEST_DATA_DIR "/") + file))));
    }

    static ArmyListPtr plainList(const QString &id, const QString &name, const QString &gameSystemId = kTenthMain)
    {
        ArmyList::Fields fields;
        fields.id = id;
        fields.name = name;
        fields.gameSystemId = gameSystemId;
        fields.gameSystemName = gameSystemId;
        fields.catalogue = kSpaceMarines;
        return std::make_shared<ArmyList>(std::move(fields));
    }

    void writeListFile(const QString &id, const QString &text)
    {
        QDir().mkpath(dataDir.filePath(QStringLiteral("army_lists")));
        writeFileBytes(listPath(id), text.toUtf8());
    }

    // Finds the metadata row with this id, or null when none matches.
    [[nodiscard]] const ArmyListMetadata *row(const QString &id) const
    {
        for (const auto &candidate : controller->armyListMetadata().value()) {
            if (candidate.id == id)
                return &candidate;
        }
        return nullptr;
    }

    // Members are destroyed in reverse order: the controller goes first and the service scope
    // last.
    ScopedServices services;
    TempDataDir dataDir;
    RecordingPresenter presenter;
    ScopedMessageBarPresenter presented;
    std::shared_ptr<FakeAccount> account;
    std::shared_ptr<FakeListSyncFactory> syncFactory;
    std::shared_ptr<MemorySecureStore> secureStore;
    std::unique_ptr<AppController> controller;
};

} // namespace kestrine::test
